#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <filesystem>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "host/core/unique_fd.h"
#include "host/delete/deleter.h"
#include "host/delete/link_copies.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/reflink_volume.h"
#include "tests/fixtures/sandbox.h"

using namespace velarin::deletion;
using velarin::CopyGroup;
using velarin::ScannedFile;
using velarin::UniqueFd;
using velarin::testing::duBytes;
using velarin::testing::readFile;
using velarin::testing::RecordingContext;
using velarin::testing::ReflinkVolume;
using velarin::testing::Sandbox;

namespace {

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

ScannedFile scanned(const std::string& path) {
    const struct stat st = statOf(path);
    return {path, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec), velarin::identityOf(st)};
}

// Not one repeated byte: a comparison that stops early or reads the wrong offset shows.
std::string content(std::size_t size, char seed = 'a') {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 4096) % 23);
    return s;
}

void writeKeepingTimes(const std::string& path, const std::string& text) {
    const struct stat before = statOf(path);
    velarin::testing::write(path, text);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Three scanned copies of one content in one folder: "keep" stays, "b" and "c" are the copies to replace.
struct Copies {
    explicit Copies(const std::string& root, std::size_t size = 300'000) : folder(root + "/d") {
        std::filesystem::create_directories(folder);
        for (const char* name : {"keep", "b", "c"}) velarin::testing::write(folder + "/" + name, content(size));
        rescan();
    }
    void rescan() { group = {scanned(keep()), scanned(b()), scanned(c())}; }
    std::string keep() const { return folder + "/keep"; }
    std::string b() const { return folder + "/b"; }
    std::string c() const { return folder + "/c"; }

    std::string folder;
    CopyGroup group;
};

TEST(LinkCopies, HardLinksShareTheKeptCopyAndFreeWhatDuMeasures) {
    Sandbox box;
    Copies copies(box.root());
    const std::string text = readFile(copies.keep());
    const std::int64_t before = duBytes(copies.folder);
    RecordingContext context;

    const velarin::protocol::LinkAnswer out = linkCopies({copies.b(), copies.c()}, LinkKind::Hard, {copies.group}, context);

    EXPECT_EQ(out.linked, (std::vector<std::string>{copies.b(), copies.c()}));
    EXPECT_TRUE(out.failed.empty()) << out.error;
    for (const std::string& path : {copies.b(), copies.c()}) {
        EXPECT_EQ(statOf(path).st_ino, statOf(copies.keep()).st_ino) << path;
        EXPECT_EQ(readFile(path), text) << path;
    }
    EXPECT_EQ(statOf(copies.keep()).st_nlink, 3u);
    EXPECT_EQ(out.freed, before - duBytes(copies.folder));
    EXPECT_EQ(namesIn(copies.folder), (std::vector<std::string>{"b", "c", "keep"}));  // no temporary name left
}

TEST(LinkCopies, WhenEveryCopyIsAskedForTheFirstIsKept) {
    Sandbox box;
    Copies copies(box.root());
    RecordingContext context;

    const velarin::protocol::LinkAnswer out =
        linkCopies({copies.keep(), copies.b(), copies.c()}, LinkKind::Hard, {copies.group}, context);

    EXPECT_EQ(out.linked, (std::vector<std::string>{copies.b(), copies.c()}));
    EXPECT_EQ(out.failed, std::vector<std::string>{copies.keep()});
    EXPECT_NE(out.error.find("is kept"), std::string::npos) << out.error;
    EXPECT_EQ(statOf(copies.b()).st_ino, statOf(copies.keep()).st_ino);
}

// The copy not asked for is what every asked copy comes to share, whatever the order of the group and of
// the request: none is left sharing with a copy that was itself replaced afterwards.
TEST(LinkCopies, EveryAskedCopySharesTheOneNotAskedForInAnyOrder) {
    Sandbox box;
    Copies copies(box.root());
    const CopyGroup keptLast = {copies.group[1], copies.group[2], copies.group[0]};  // b, c, keep
    RecordingContext context;

    const velarin::protocol::LinkAnswer out = linkCopies({copies.c(), copies.b()}, LinkKind::Hard, {keptLast}, context);

    EXPECT_EQ(out.linked, (std::vector<std::string>{copies.c(), copies.b()})) << out.error;
    EXPECT_EQ(statOf(copies.b()).st_ino, statOf(copies.keep()).st_ino);
    EXPECT_EQ(statOf(copies.c()).st_ino, statOf(copies.keep()).st_ino);
    EXPECT_EQ(statOf(copies.keep()).st_nlink, 3u);
}

// Every case leaves the copy as it was (its file, its bytes) and the kept copy too, with no temporary
// name left behind, and says why.
TEST(LinkCopies, RefusesAndLeavesBothCopiesAsTheyWere) {
    struct Case {
        const char* name;
        // Changes the scene after the scan; answers the path to ask for (b by default).
        std::function<std::string(Copies&, Sandbox&, std::vector<UniqueFd>& held)> setUp;
        const char* says;
        LinkKind kind = LinkKind::Hard;
    };
    const std::vector<Case> cases = {
        {"the copy rewritten with its time put back",
         [](Copies& c, Sandbox&, auto&) { writeKeepingTimes(c.b(), content(300'000, 'b')); return c.b(); },
         "changed since it was scanned"},
        {"the only other copy rewritten",
         [](Copies& c, Sandbox&, auto&) {
             c.group.pop_back();  // keep and b only
             writeKeepingTimes(c.keep(), content(300'000, 'k'));
             return c.b();
         },
         "no other copy of its group"},
        {"the copy open for writing",
         [](Copies& c, Sandbox&, auto& held) {
             held.emplace_back(::open(c.b().c_str(), O_WRONLY | O_CLOEXEC));
             return c.b();
         },
         "open for writing"},
        {"the kept copy open for writing",
         [](Copies& c, Sandbox&, auto& held) {
             held.emplace_back(::open(c.keep().c_str(), O_RDWR | O_CLOEXEC));
             return c.b();
         },
         "open for writing"},
        {"a file of no group", [](Copies&, Sandbox& box, auto&) { return box.file("other", 300'000); },
         "is not a copy"},
        {"a copy sent without its identity",
         [](Copies& c, Sandbox&, auto&) {
             c.group[1].identity.reset();
             return c.b();
         },
         "without the identity"},
        {"a FIFO in place of the copy",
         [](Copies& c, Sandbox&, auto&) {
             ::unlink(c.b().c_str());
             ::mkfifo(c.b().c_str(), 0644);
             return c.b();
         },
         "no longer a regular file"},
        {"a link in place of the copy",
         [](Copies& c, Sandbox&, auto&) {
             ::unlink(c.b().c_str());
             std::filesystem::create_symlink(c.keep(), c.b());
             return c.b();
         },
         "no longer a regular file"},
        {"\"..\" after a link",
         [](Copies& c, Sandbox& box, auto&) { return box.symlink(c.folder, "via") + "/../d/b"; }, "“"},
        {"a scan that called different bytes the same",
         [](Copies& c, Sandbox&, auto&) {
             velarin::testing::write(c.b(), content(300'000, 'x'));
             c.rescan();
             return c.b();
         },
         "no longer has the same content"},
        {"another owner (a hard link would hand the copy to it)",
         [](Copies& c, Sandbox&, auto&) {
             // An ordinary user cannot give a file away; other permissions are refused the same way.
             if (::getuid() != 0 || ::chown(c.b().c_str(), 65534, 65534) != 0) ::chmod(c.b().c_str(), 0600);
             c.rescan();
             return c.b();
         },
         "another owner or other permissions"},
        {"a reflink where the file system has none",
         [](Copies& c, Sandbox&, auto&) { return c.b(); }, "cannot share data", LinkKind::Reflink},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Sandbox box;
        Copies copies(box.root());
        std::vector<UniqueFd> held;
        const std::string asked = test.setUp(copies, box, held);
        if (test.kind == LinkKind::Reflink) {
            UniqueFd from(::open(copies.keep().c_str(), O_RDONLY | O_CLOEXEC));
            UniqueFd into(::open(box.path("probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            if (::ioctl(into.get(), FICLONE, from.get()) == 0) continue;  // this file system has them
        }
        struct stat keptBefore = statOf(copies.keep());
        struct stat copyBefore {};
        const bool copyThere = ::lstat(copies.b().c_str(), &copyBefore) == 0;
        const std::string copyText = S_ISREG(copyBefore.st_mode) ? readFile(copies.b()) : "";
        RecordingContext context;

        const velarin::protocol::LinkAnswer out = linkCopies({asked}, test.kind, {copies.group}, context);

        EXPECT_TRUE(out.linked.empty());
        EXPECT_EQ(out.failed, std::vector<std::string>{asked});
        EXPECT_NE(out.error.find(test.says), std::string::npos) << out.error;
        EXPECT_EQ(out.freed, 0);
        const struct stat keptAfter = statOf(copies.keep());
        EXPECT_EQ(keptAfter.st_ino, keptBefore.st_ino);
        EXPECT_EQ(keptAfter.st_nlink, keptBefore.st_nlink);
        if (copyThere) {
            const struct stat copyAfter = statOf(copies.b());
            EXPECT_EQ(copyAfter.st_ino, copyBefore.st_ino);
            EXPECT_EQ(copyAfter.st_mode, copyBefore.st_mode);
            if (S_ISREG(copyAfter.st_mode)) {
                EXPECT_EQ(readFile(copies.b()), copyText);
            }
        }
        for (const std::string& name : namesIn(copies.folder)) EXPECT_EQ(name.find(".velarin-"), std::string::npos);
    }
}

TEST(LinkCopies, ACopyOnAnotherFileSystemStays) {
    Sandbox box;
    Copies copies(box.root());
    const std::string elsewhere = "/dev/shm/velarin-link-test-" + std::to_string(::getpid());
    velarin::testing::write(elsewhere, readFile(copies.keep()));
    std::unique_ptr<const char, void (*)(const char*)> cleanup(elsewhere.c_str(), [](const char* p) { ::unlink(p); });
    if (statOf(elsewhere).st_dev == statOf(copies.keep()).st_dev) GTEST_SKIP() << "/dev/shm is not another file system";
    RecordingContext context;

    const velarin::protocol::LinkAnswer out = linkCopies({elsewhere}, LinkKind::Hard, {{scanned(copies.keep()), scanned(elsewhere)}}, context);

    EXPECT_EQ(out.failed, std::vector<std::string>{elsewhere});
    EXPECT_NE(out.error.find("another file system"), std::string::npos) << out.error;
    EXPECT_EQ(statOf(elsewhere).st_nlink, 1u);
}

TEST(LinkCopies, AFolderTheUserCannotWriteKeepsItsCopy) {
    Sandbox box;
    Copies copies(box.root());
    velarin::testing::giveToNobody(box.root());
    copies.rescan();
    ::chmod(copies.folder.c_str(), 0555);
    const ino_t before = statOf(copies.b()).st_ino;

    const std::int64_t failed = velarin::testing::runUnprivileged([&]() -> std::int64_t {
        RecordingContext context;
        const velarin::protocol::LinkAnswer out = linkCopies({copies.b()}, LinkKind::Hard, {copies.group}, context);
        return out.linked.empty() && out.error.find("could not be made") != std::string::npos
                   ? static_cast<std::int64_t>(out.failed.size())
                   : -2;
    });

    ::chmod(copies.folder.c_str(), 0755);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(statOf(copies.b()).st_ino, before);
    EXPECT_EQ(namesIn(copies.folder), (std::vector<std::string>{"b", "c", "keep"}));
}

TEST(LinkCopies, ACancelLeavesWhatItHadNotReached) {
    Sandbox box;
    Copies copies(box.root());
    RecordingContext context;
    context.cancelAfterPolls = 1;  // the first copy goes, the second is not reached

    const velarin::protocol::LinkAnswer out = linkCopies({copies.b(), copies.c()}, LinkKind::Hard, {copies.group}, context);

    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.notReached.size() + out.linked.size(), 2u);
    EXPECT_FALSE(out.notReached.empty());
    EXPECT_TRUE(out.failed.empty());
    EXPECT_EQ(statOf(copies.c()).st_nlink, 1u);
}

TEST(LinkCopies, ReflinksKeepEachCopysOwnerPermissionsAndTimes) {
    ReflinkVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root and mkfs.xfs to mount a file system with reflinks";
    Copies copies(volume.root(), 2'000'000);
    ASSERT_EQ(::chown(copies.b().c_str(), 65534, 65534), 0);
    ::chmod(copies.b().c_str(), 0640);
    const struct timespec old[2] = {{1'000'000'000, 0}, {1'200'000'000, 123}};
    ::utimensat(AT_FDCWD, copies.b().c_str(), old, 0);
    copies.rescan();
    const std::string text = readFile(copies.keep());
    RecordingContext context;

    const velarin::protocol::LinkAnswer out = linkCopies({copies.b(), copies.c()}, LinkKind::Reflink, {copies.group}, context);

    ASSERT_EQ(out.linked, (std::vector<std::string>{copies.b(), copies.c()})) << out.error;
    const struct stat b = statOf(copies.b());
    EXPECT_NE(b.st_ino, statOf(copies.keep()).st_ino);  // files of their own, sharing blocks
    EXPECT_EQ(b.st_uid, 65534u);
    EXPECT_EQ(b.st_mode & 07777, 0640u);
    EXPECT_EQ(b.st_mtim.tv_sec, 1'200'000'000);
    EXPECT_EQ(b.st_mtim.tv_nsec, 123);
    EXPECT_EQ(readFile(copies.b()), text);
    EXPECT_EQ(readFile(copies.c()), text);
    EXPECT_GE(out.freed, 2 * 2'000'000);
    // Writing one copy afterwards leaves the other as it was.
    velarin::testing::write(copies.c(), "changed");
    EXPECT_EQ(readFile(copies.keep()), text);
    EXPECT_EQ(namesIn(copies.folder), (std::vector<std::string>{"b", "c", "keep"}));
}

}  // namespace

namespace {

// An access list as the kernel stores it: the owner, one more user, the owning group, the mask, others.
std::string accessList(unsigned otherUser, unsigned otherUserPermissions) {
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {{0x01, 6, ~0u}, {0x02, static_cast<std::uint16_t>(otherUserPermissions), otherUser},
                             {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    std::string blob(reinterpret_cast<const char*>(&version), sizeof version);
    blob.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return blob;
}
const std::string kAccessList = "system.posix_acl_access";

bool setAttribute(const std::string& path, const std::string& name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Every extended attribute of the file at `path`, read with the calls themselves.
std::map<std::string, std::string> attributesAt(const std::string& path) {
    std::map<std::string, std::string> out;
    char names[4096];
    const ssize_t length = ::llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t n = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
        out[names + at] = std::string(value, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    return out;
}

bool clone(const std::string& from, const std::string& to) {
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return source && target && ::ioctl(target.get(), FICLONE, source.get()) == 0;
}

// The free space of the file system at `path` once it has settled: a freeze writes everything out and
// lets the file system finish freeing what was let go.
std::int64_t freeBytes(const std::string& path) {
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(::ioctl(folder.get(), FIFREEZE, 0), 0) << std::strerror(errno);
    EXPECT_EQ(::ioctl(folder.get(), FITHAW, 0), 0) << std::strerror(errno);
    struct statvfs fs {};
    EXPECT_EQ(::statvfs(path.c_str(), &fs), 0);
    return static_cast<std::int64_t>(fs.f_bfree) * static_cast<std::int64_t>(fs.f_frsize);
}

// The kept copy written while it is compared with the copy, in a part already read: the comparison alone
// would call them the same, and the copy would become content it never had.
TEST(LinkCopies, AKeptCopyChangedDuringTheComparisonKeepsTheCopy) {
    struct Case {
        const char* name;
        LinkKind kind;
        std::function<void(Copies&)> change;
    };
    auto rewriteStart = [](Copies& c) {
        const struct stat before = statOf(c.keep());
        UniqueFd fd(::open(c.keep().c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(::pwrite(fd.get(), "edited", 6, 0), 6);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::futimens(fd.get(), times), 0);  // its time put back
    };
    auto swap = [](Copies& c) {
        velarin::testing::write(c.folder + "/new", readFile(c.keep()));
        ASSERT_EQ(::rename((c.folder + "/new").c_str(), c.keep().c_str()), 0);
    };
    const std::vector<Case> cases = {
        {"hard link, the kept copy rewritten at its start", LinkKind::Hard, rewriteStart},
        {"hard link, the kept copy replaced by another file", LinkKind::Hard, swap},
        {"reflink, the kept copy rewritten at its start", LinkKind::Reflink, rewriteStart},
        {"reflink, the kept copy replaced by another file", LinkKind::Reflink, swap},
    };
    ReflinkVolume volume;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.kind == LinkKind::Reflink && !volume.mounted()) {
            std::printf("skipped (%s): needs root and mkfs.xfs for a file system with reflinks\n", test.name);
            continue;
        }
        Sandbox box;
        Copies copies(test.kind == LinkKind::Reflink ? volume.root() + "/" + std::to_string(&test - cases.data()) : box.root(),
                      1'000'000);  // several parts to compare
        const std::string text = readFile(copies.b());
        const ino_t before = statOf(copies.b()).st_ino;
        bool changed = false;
        setComparisonProbeForTests([&](const std::string&) {
            if (!std::exchange(changed, true)) test.change(copies);
        });
        RecordingContext context;

        const velarin::protocol::LinkAnswer out = linkCopies({copies.b()}, test.kind, {copies.group}, context);

        setComparisonProbeForTests({});
        EXPECT_TRUE(changed);
        EXPECT_TRUE(out.linked.empty());
        EXPECT_EQ(out.failed, std::vector<std::string>{copies.b()});
        EXPECT_NE(out.error.find("changed while it was compared"), std::string::npos) << out.error;
        EXPECT_EQ(statOf(copies.b()).st_ino, before);
        EXPECT_TRUE(readFile(copies.b()) == text);  // not printed: a megabyte
        EXPECT_EQ(out.freed, 0);
        for (const std::string& name : namesIn(copies.folder)) EXPECT_EQ(name.find(".velarin-"), std::string::npos);
    }
}

// A hard link makes the copy the kept file: whoever the kept file's access list lets in could then read
// or write the copy, and the copy's own list and attributes would be gone. Each attribute that differs
// keeps the copy; the same ones let it be linked.
TEST(LinkCopies, AHardLinkNeedsTheSameAccessListAndAttributes) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> kept, copy;
        const char* says;  // nothing: linked
    };
    const std::vector<Case> cases = {
        {"the kept copy lets another user write", {{kAccessList, accessList(65534, 6)}}, {}, "access list"},
        {"the copy lets another user read", {}, {{kAccessList, accessList(65534, 4)}}, "access list"},
        {"the two let other users in", {{kAccessList, accessList(65534, 6)}}, {{kAccessList, accessList(1, 6)}}, "access list"},
        {"an attribute only the copy has", {}, {{"user.velarin.tag", "mine"}}, "user.velarin.tag"},
        {"an attribute of another value", {{"user.velarin.tag", "a"}}, {{"user.velarin.tag", "b"}}, "user.velarin.tag"},
        {"the same list and attributes",
         {{kAccessList, accessList(65534, 4)}, {"user.velarin.tag", "t"}},
         {{kAccessList, accessList(65534, 4)}, {"user.velarin.tag", "t"}},
         nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Sandbox box;
        Copies copies(box.root());
        for (const auto& [name, value] : test.kept)
            if (!setAttribute(copies.keep(), name, value)) GTEST_SKIP() << name << " cannot be set here: " << std::strerror(errno);
        for (const auto& [name, value] : test.copy)
            if (!setAttribute(copies.b(), name, value)) GTEST_SKIP() << name << " cannot be set here: " << std::strerror(errno);
        // The same permissions (an access list sets the group part): only the list and attributes differ.
        if (test.kept.contains(kAccessList) || !test.copy.contains(kAccessList))
            ::chmod(copies.b().c_str(), statOf(copies.keep()).st_mode & 07777);
        else
            ::chmod(copies.keep().c_str(), statOf(copies.b()).st_mode & 07777);
        copies.rescan();
        const auto copyBefore = attributesAt(copies.b());
        const ino_t before = statOf(copies.b()).st_ino;
        RecordingContext context;

        const velarin::protocol::LinkAnswer out = linkCopies({copies.b()}, LinkKind::Hard, {copies.group}, context);

        if (test.says == nullptr) {
            EXPECT_EQ(out.linked, std::vector<std::string>{copies.b()}) << out.error;
            EXPECT_EQ(statOf(copies.b()).st_ino, statOf(copies.keep()).st_ino);
            continue;
        }
        EXPECT_EQ(out.failed, std::vector<std::string>{copies.b()});
        EXPECT_NE(out.error.find(test.says), std::string::npos) << out.error;
        EXPECT_NE(out.error.find("who may read or write it"), std::string::npos) << out.error;
        EXPECT_EQ(statOf(copies.b()).st_ino, before);
        EXPECT_EQ(attributesAt(copies.b()), copyBefore);
    }
}

// A reflink is a new file: it must end up with the copy's access list and attributes, not with none, and
// not with the default list of its folder.
TEST(LinkCopies, AReflinkKeepsTheCopysAccessListAndAttributes) {
    ReflinkVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root and mkfs.xfs to mount a file system with reflinks";
    Copies copies(volume.root(), 2'000'000);
    // New files in the folder are given a list that lets user 1 write.
    std::string inherited = accessList(1, 6);
    ASSERT_TRUE(setAttribute(copies.folder, "system.posix_acl_default", inherited)) << std::strerror(errno);
    ASSERT_TRUE(setAttribute(copies.b(), kAccessList, accessList(65534, 4)));
    ASSERT_TRUE(setAttribute(copies.b(), "user.velarin.tag", "b's own"));
    ASSERT_TRUE(setAttribute(copies.b(), "trusted.velarin", "only an administrator sees this"));
    ASSERT_EQ(::chown(copies.b().c_str(), 65534, 65534), 0);
    copies.rescan();
    const auto bBefore = attributesAt(copies.b());
    const auto cBefore = attributesAt(copies.c());
    const mode_t bMode = statOf(copies.b()).st_mode, cMode = statOf(copies.c()).st_mode;
    RecordingContext context;

    const velarin::protocol::LinkAnswer out = linkCopies({copies.b(), copies.c()}, LinkKind::Reflink, {copies.group}, context);

    ASSERT_EQ(out.linked, (std::vector<std::string>{copies.b(), copies.c()})) << out.error;
    EXPECT_EQ(attributesAt(copies.b()), bBefore);
    EXPECT_EQ(attributesAt(copies.c()), cBefore);  // none: not the folder's default list
    EXPECT_EQ(statOf(copies.b()).st_mode, bMode);
    EXPECT_EQ(statOf(copies.c()).st_mode, cMode);
    EXPECT_EQ(statOf(copies.b()).st_uid, 65534u);
}

// When the copy's attributes cannot all be given to the new file, the copy stays and nothing is left
// beside it: an ordinary user may not set a file capability.
TEST(LinkCopies, AReflinkThatCannotKeepAnAttributeLeavesTheCopy) {
    ReflinkVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root and mkfs.xfs to mount a file system with reflinks";
    Copies copies(volume.root(), 500'000);
    ASSERT_EQ(::chown(copies.folder.c_str(), 65534, 65534), 0);
    for (const std::string& p : {copies.keep(), copies.b(), copies.c()}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
    // Version 2, no effective bit, CAP_NET_RAW (13) permitted.
    const std::uint32_t capability[5] = {0x02000000u, 1u << 13, 0, 0, 0};
    ASSERT_TRUE(setAttribute(copies.b(), "security.capability", std::string(reinterpret_cast<const char*>(capability), sizeof capability)));
    copies.rescan();
    const auto before = attributesAt(copies.b());
    const ino_t inode = statOf(copies.b()).st_ino;

    const std::int64_t outcome = velarin::testing::runUnprivileged([&]() -> std::int64_t {
        RecordingContext context;
        const velarin::protocol::LinkAnswer out = linkCopies({copies.b()}, LinkKind::Reflink, {copies.group}, context);
        if (!out.linked.empty()) return -1;
        return out.error.find("security.capability could not be kept") != std::string::npos ? 1 : -2;
    });

    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(statOf(copies.b()).st_ino, inode);
    EXPECT_EQ(attributesAt(copies.b()), before);
    EXPECT_EQ(namesIn(copies.folder), (std::vector<std::string>{"b", "c", "keep"}));
}

// Copies made as reflinks of the kept one take no room of their own: replacing them gives nothing back,
// and "freed" is what the file system's free space says, whichever link is made.
TEST(LinkCopies, WhatIsGivenBackIsWhatTheDiskGivesBack) {
    ReflinkVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root and mkfs.xfs to mount a file system with reflinks";
    for (const LinkKind kind : {LinkKind::Reflink, LinkKind::Hard}) {
        SCOPED_TRACE(kind == LinkKind::Hard ? "hard links" : "reflinks");
        const std::string root = volume.root() + (kind == LinkKind::Hard ? "/hard" : "/reflink");
        Copies copies(root, 4'000'000);
        ASSERT_TRUE(clone(copies.keep(), copies.b()));  // shares all of the kept copy's data
        copies.rescan();
        const ino_t shared = statOf(copies.b()).st_ino;
        const std::int64_t before = freeBytes(root);
        RecordingContext context;

        const velarin::protocol::LinkAnswer out = linkCopies({copies.b(), copies.c()}, kind, {copies.group}, context);

        ASSERT_EQ(out.linked, (std::vector<std::string>{copies.b(), copies.c()})) << out.error;
        EXPECT_EQ(out.freed, freeBytes(root) - before);
        EXPECT_GE(out.freed, 4'000'000);
        EXPECT_LT(out.freed, 2 * 4'000'000);  // c's room, not b's
        // A reflink of what is already a reflink of the kept copy is left as it is.
        if (kind == LinkKind::Reflink) {
            EXPECT_EQ(statOf(copies.b()).st_ino, shared);
        }
    }
}

}  // namespace

namespace {

// Deleting a copy whose data another file shares gives back only what it held alone: "freed" is what
// the file system's free space says.
TEST(LinkCopies, DeletingACopyThatSharesItsDataFreesOnlyItsOwn) {
    ReflinkVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root and mkfs.xfs to mount a file system with reflinks";
    Copies copies(volume.root() + "/delete", 4'000'000);
    ASSERT_TRUE(clone(copies.keep(), copies.b()));
    copies.rescan();
    const std::int64_t before = freeBytes(volume.root());
    RecordingContext context;

    const velarin::protocol::DeleteAnswer out =
        velarin::deletion::deleteItems({copies.b(), copies.c()}, false, false, context, {copies.group});

    ASSERT_TRUE(out.failed.empty()) << out.error;
    EXPECT_EQ(out.freed, freeBytes(volume.root()) - before);
    EXPECT_LT(out.freed, 2 * 4'000'000);  // c's room, not b's
}

}  // namespace
