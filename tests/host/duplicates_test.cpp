#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "host/core/scanned_file.h"
#include "host/core/unique_fd.h"

#include "host/scan/duplicates.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/reflink_volume.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/values.h"
#include "wire/standard_codec.h"

using namespace velarin::scan;
using velarin::testing::at;
using velarin::testing::column;
using velarin::testing::listAt;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using wire::Value;

namespace {

// A file of `size` bytes whose content is set by `seed`, with byte `flipAt` changed when given.
std::string patterned(const Sandbox& box, const std::string& rel, std::int64_t size, int seed, std::int64_t flipAt = -1) {
    std::string data(static_cast<std::size_t>(size), '\0');
    for (std::int64_t i = 0; i < size; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>((i * 31 + seed) % 251);
    if (flipAt >= 0) data[static_cast<std::size_t>(flipAt)] ^= 1;
    std::filesystem::create_directories(std::filesystem::path(box.path(rel)).parent_path());
    int fd = ::open(box.path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
    return box.path(rel);
}

// The answer as the other side of the channel reads it: encoded in a reply, then decoded.
Value scanned(const std::string& root, std::int64_t minSize, const std::string& home, velarin::OperationContext& context) {
    return std::get<Value>(wire::StandardCodec::decodeResponse(
        wire::StandardCodec::encodeResponse(velarin::protocol::encode(scanDuplicates(root, minSize, home, context)))));
}

std::vector<std::string> names(const Value& group) { return column(listAt(group, "files"), "name"); }

std::vector<std::string> relativePaths(const Sandbox& box, const Value& group) {
    std::vector<std::string> paths = column(listAt(group, "files"), "path");
    for (std::string& p : paths) p = p.substr(box.root().size() + 1);
    return paths;
}

TEST(HashFile, DigestsTheWholeFileOrItsStart) {
    Sandbox box;
    patterned(box, "abc", 0, 0);
    int fd = ::open(box.path("abc").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    EXPECT_EQ(hashFile(box.path("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hashFile(box.path("abc"), 2), "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603");
    box.file("empty", 0);
    EXPECT_EQ(hashFile(box.path("empty")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // More than one chunk: the digest of a 3 MiB file equals that of its copy, and differs from its start.
    patterned(box, "big1", 3 << 20, 5);
    patterned(box, "big2", 3 << 20, 5);
    EXPECT_EQ(hashFile(box.path("big1")), hashFile(box.path("big2")));
    EXPECT_NE(hashFile(box.path("big1")), hashFile(box.path("big1"), 65536));

    box.symlink(box.path("abc"), "link");
    ::mkfifo(box.path("fifo").c_str(), 0644);
    for (const char* bad : {"missing", "link", "fifo"}) EXPECT_EQ(hashFile(box.path(bad)), std::nullopt) << bad;
}

TEST(Duplicates, GroupsIdenticalFilesOnly) {
    Sandbox box;
    const std::int64_t mib2 = 2 << 20;
    patterned(box, "r/b/pair-2", mib2, 1);
    patterned(box, "r/a/pair-1", mib2, 1);
    patterned(box, "r/t1", 3 << 20, 2);
    patterned(box, "r/x/t2", 3 << 20, 2);
    patterned(box, "r/y/t3", 3 << 20, 2);
    patterned(box, "r/look-1", mib2 + 100, 3);                 // same size, same first 64 KiB,
    patterned(box, "r/look-2", mib2 + 100, 3, 65536);          // differ just after it: no group
    patterned(box, "r/unique", 5 << 20, 4);
    patterned(box, "r/q1", 4 << 20, 6);                        // of three alike, one differs late
    patterned(box, "r/q2", 4 << 20, 6);
    patterned(box, "r/q3", 4 << 20, 6, 70000);
    patterned(box, "r/small-1", 1000, 9);                      // below the threshold
    patterned(box, "r/small-2", 1000, 9);
    RecordingContext context;
    Value r = scanned(box.path("r"), 1 << 20, "/nowhere", context);

    const wire::List& groups = listAt(r, "groups");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(names(groups[0]), (std::vector<std::string>{"t1", "t2", "t3"}));  // by path: r/t1 < r/x < r/y
    EXPECT_EQ(at(groups[0], "wasted"), Value(std::int64_t{2} * (3 << 20)));
    EXPECT_EQ(names(groups[1]), (std::vector<std::string>{"q1", "q2"}));
    EXPECT_EQ(at(groups[1], "hash"), Value(*hashFile(box.path("r/q2"))));
    EXPECT_EQ(names(groups[2]), (std::vector<std::string>{"pair-1", "pair-2"}));
    EXPECT_EQ(at(groups[2], "wasted"), Value(mib2));
    EXPECT_EQ(at(groups[2], "size"), Value(mib2));
    EXPECT_EQ(at(groups[2], "hash"), Value(*hashFile(box.path("r/a/pair-1"))));
    const Value& file = listAt(groups[2], "files")[0];
    EXPECT_EQ(at(file, "path"), Value(box.path("r/a/pair-1")));
    EXPECT_EQ(file.find("ext"), nullptr);
    EXPECT_GT(*at(file, "modified").asInt(), 0);
    EXPECT_EQ(at(r, "scanned"), Value(13));
    EXPECT_EQ(at(r, "wasted"), Value(std::int64_t{2} * (3 << 20) + (4 << 20) + mib2));
    EXPECT_EQ(at(r, "cancelled"), Value(false));
    ASSERT_FALSE(context.events.empty());
    EXPECT_TRUE(context.events.back().force);
    EXPECT_EQ(context.events.back().count, 13);
}

TEST(Duplicates, SmallAndEmptyFilesWithZeroThreshold) {
    Sandbox box;
    patterned(box, "r/s1", 1000, 7);
    patterned(box, "r/s2", 1000, 7);
    box.file("r/e1", 0);
    box.file("r/e2", 0);
    box.file("r/e3", 0);
    RecordingContext context;
    Value r = scanned(box.path("r"), 0, "/nowhere", context);
    const wire::List& groups = listAt(r, "groups");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(names(groups[0]), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(names(groups[1]), (std::vector<std::string>{"e1", "e2", "e3"}));  // no waste sorts last
    EXPECT_EQ(at(groups[1], "wasted"), Value(0));
}

TEST(Duplicates, StaysOutOfLibraryToolFoldersHiddenAndPackages) {
    Sandbox box;
    const std::string home = box.path("home");
    for (const char* rel : {"home/Library/c", "home/Documents/Library/c", "home/node_modules/c", "home/.hidden/c",
                            "home/.c", "home/Tool.app/Contents/c", "home/src/.git/c"})
        patterned(box, rel, 1 << 20, 1);
    patterned(box, "home/kept", 1 << 20, 1);
    RecordingContext context;
    Value r = scanned(home, 1 << 20, home, context);
    EXPECT_TRUE(listAt(r, "groups").empty());
    EXPECT_EQ(at(r, "scanned"), Value(1));

    patterned(box, "home/Documents/kept-too", 1 << 20, 1);
    r = scanned(home, 1 << 20, home, context);
    ASSERT_EQ(listAt(r, "groups").size(), 1u);
    EXPECT_EQ(names(listAt(r, "groups")[0]), (std::vector<std::string>{"kept-too", "kept"}));
}

TEST(Duplicates, AFileThatCannotBeReadDropsOut) {
    Sandbox box;
    for (const char* rel : {"r/a", "r/b", "r/c"}) patterned(box, rel, 100'000, 1);
    ::chmod(box.path("r/c").c_str(), 0);
    std::int64_t members = velarin::testing::runUnprivileged([&] {
        RecordingContext context;
        Value r = scanned(box.path("r"), 0, "/nowhere", context);
        return listAt(r, "groups").empty() ? std::int64_t{0} : static_cast<std::int64_t>(listAt(listAt(r, "groups")[0], "files").size());
    });
    EXPECT_EQ(members, 2);
}

TEST(Duplicates, CancelDuringTheWalkHashesNothing) {
    Sandbox box;
    for (int i = 0; i < 20; ++i) patterned(box, "r/f" + std::to_string(i), 1000, 1);
    RecordingContext cancelling;
    cancelling.cancelAfterPolls = 10;
    Value r = scanned(box.path("r"), 0, "/nowhere", cancelling);
    EXPECT_TRUE(listAt(r, "groups").empty());
    EXPECT_EQ(at(r, "wasted"), Value(0));
    EXPECT_EQ(at(r, "scanned"), Value(10));
    EXPECT_EQ(at(r, "cancelled"), Value(true));

}

// Paths are kept as a folder table and a name per file: the copies still come in plain byte order of
// their whole paths, where a folder's "/" sorts after "." and "-" and before letters, with names that
// share a folder, the same name in several folders, and names that are not UTF-8.
TEST(Duplicates, CopiesComeInWholePathOrderWithTheirOwnNames) {
    Sandbox box;
    const std::vector<std::string> rels = {"a/b/z", "a/b.d/y", "a/b/c/y", "a/b-x", "a/bz", "a.b/q", "a0",
                                           "x/one", "y/one", "x/one.bak", "odd/\xff\xfe", "odd/caf\xc3\xa9",
                                           "odd/tab\tname", "odd/new\nline"};
    for (const std::string& rel : rels) patterned(box, "r/" + rel, 3000, 5);
    patterned(box, "r/x/two", 3000, 6);  // same size, other content
    patterned(box, "r/y/two", 3000, 6);
    patterned(box, "r/a/b/c/own", 3001, 7);  // so that a/b/c and a/b.d are not folders alike
    RecordingContext context;
    Value r = scanned(box.path("r"), 0, "/nowhere", context);
    const wire::List& groups = listAt(r, "groups");
    ASSERT_EQ(groups.size(), 2u);
    std::vector<std::string> expected;
    for (const std::string& rel : rels) expected.push_back(box.path("r/" + rel));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(column(listAt(groups[0], "files"), "path"), expected);
    for (const Value& file : listAt(groups[0], "files")) {
        const std::string& path = *at(file, "path").asString();
        EXPECT_EQ(at(file, "name"), Value(path.substr(path.rfind('/') + 1)));
    }
    EXPECT_EQ(relativePaths(box, groups[1]), (std::vector<std::string>{"r/x/two", "r/y/two"}));
}

// Each copy carries what a deletion checks it against: the file as it was read, to the nanosecond.
TEST(Duplicates, EachCopyCarriesTheIdentityItWasReadWith) {
    Sandbox box;
    const std::string a = patterned(box, "r/a", 100'000, 1);
    const std::string b = patterned(box, "r/b", 100'000, 1);
    timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    RecordingContext context;
    Value r = scanned(box.path("r"), 0, "/nowhere", context);
    ASSERT_EQ(listAt(r, "groups").size(), 1u);
    const wire::List& files = listAt(listAt(r, "groups")[0], "files");
    ASSERT_EQ(files.size(), 2u);
    for (const Value& file : files) {
        struct stat st {};
        ASSERT_EQ(::lstat(at(file, "path").asString()->c_str(), &st), 0);
        const velarin::FileIdentity identity = velarin::identityOf(st);
        EXPECT_EQ(at(file, "device"), Value(identity.device));
        EXPECT_EQ(at(file, "inode"), Value(identity.inode));
        EXPECT_EQ(at(file, "changedNs"), Value(identity.changedNs));
        EXPECT_EQ(at(file, "modifiedNs"), Value(identity.modifiedNs));
        EXPECT_EQ(at(file, "modified"), Value(static_cast<std::int64_t>(st.st_mtim.tv_sec)));
    }
    EXPECT_EQ(at(files[0], "modifiedNs"), Value(std::int64_t{1'600'000'000'123'456'789}));
    EXPECT_EQ(at(files[0], "modified"), Value(std::int64_t{1'600'000'000}));
}

// Reading the first 64 KiB of many files takes a while too: each file read says so, not only the groups.
TEST(Duplicates, EveryStageReportsProgress) {
    Sandbox box;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) paths.push_back(patterned(box, "r/look" + std::to_string(i), 100'000, i + 1));  // differ at once
    paths.push_back(patterned(box, "r/copy1", 200'000, 9));
    paths.push_back(patterned(box, "r/copy2", 200'000, 9));
    RecordingContext context;
    Value r = scanned(box.path("r"), 0, "/nowhere", context);
    ASSERT_EQ(listAt(r, "groups").size(), 1u);
    std::set<std::string> named;
    bool confirmed = false;
    for (const RecordingContext::Event& e : context.events) {
        EXPECT_EQ(e.task, "dupes");
        if (e.force) continue;
        named.insert(e.path);
        confirmed = confirmed || e.bytes == 200'000;
    }
    for (const std::string& p : paths) EXPECT_TRUE(named.contains(p)) << p << " was read without a word";
    EXPECT_TRUE(confirmed) << "the confirmed group's waste is reported";
}

// Stopped once the first group is confirmed: the answer keeps every group confirmed by then, each one
// true, and says it was stopped.
TEST(Duplicates, AStoppedScanKeepsTheGroupsConfirmedSoFar) {
    struct StopAtFirstGroup : RecordingContext {
        bool isCancelled() const override { return stop; }
        void progress(std::string_view task, std::string_view path, std::int64_t count, std::int64_t bytes,
                      bool force) override {
            RecordingContext::progress(task, path, count, bytes, force);
            if (bytes > 0 && !force) {
                std::lock_guard lock(mutex);
                reported = std::max(reported, bytes);
                stop = true;
            }
        }
        std::atomic<bool> stop = false;
        std::int64_t reported = 0;
    };
    Sandbox box;
    constexpr int kPairs = 24;  // more than the threads that hash at once
    for (int i = 0; i < kPairs; ++i)
        for (const char* side : {"a", "b"}) patterned(box, "r/" + std::to_string(i) + side, 70'000 + 1000 * i, i);
    StopAtFirstGroup context;
    Value r = scanned(box.path("r"), 0, "/nowhere", context);
    EXPECT_EQ(at(r, "cancelled"), Value(true));
    const wire::List& groups = listAt(r, "groups");
    ASSERT_GE(groups.size(), 1u);
    EXPECT_LT(groups.size(), static_cast<std::size_t>(kPairs));
    std::int64_t wasted = 0;
    for (const Value& group : groups) {
        wasted += *at(group, "wasted").asInt();
        for (const std::string& path : column(listAt(group, "files"), "path"))
            EXPECT_EQ(hashFile(path), *at(group, "hash").asString()) << path;
    }
    EXPECT_EQ(at(r, "wasted"), Value(wasted));
    EXPECT_GE(wasted, context.reported) << "a group reported as confirmed is missing from the answer";
}

// Hard links are one file under several names: never a group of their own, and beside a real copy
// counted once, under the first of their paths; deleting "the other copy" would delete the only one.
TEST(Duplicates, HardLinksToOneFileAreThatFileOnce) {
    Sandbox box;
    patterned(box, "r/a/only", 100'000, 1);
    box.dir("r/b");
    ASSERT_EQ(::link(box.path("r/a/only").c_str(), box.path("r/b/also").c_str()), 0);
    patterned(box, "r/c/copy", 200'000, 2);
    ASSERT_EQ(::link(box.path("r/c/copy").c_str(), box.path("r/c/copy-link").c_str()), 0);
    patterned(box, "r/d/copy", 200'000, 2);
    RecordingContext context;
    Value r = scanned(box.path("r"), 0, "/nowhere", context);
    const wire::List& groups = listAt(r, "groups");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(relativePaths(box, groups[0]), (std::vector<std::string>{"r/c/copy", "r/d/copy"}));
    EXPECT_EQ(at(groups[0], "wasted"), Value(200'000));
    EXPECT_EQ(at(r, "wasted"), Value(200'000));
}

// A folder bind-mounted inside the scanned root shows the same files under a second path. Needs root to
// mount; the mount is always undone, whatever the test does.
class DuplicatesUnderABindMount : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
    }
    void TearDown() override {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    }
    bool bind(const std::string& from, const std::string& to) {
        if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounted_ = to;
        return true;
    }

    Sandbox box;

private:
    std::string mounted_;
};

TEST_F(DuplicatesUnderABindMount, OneFileSeenTwiceIsNoGroup) {
    patterned(box, "r/photos/only.jpg", 100'000, 3);
    box.dir("r/view");
    if (!bind(box.path("r/photos"), box.path("r/view"))) GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    RecordingContext context;
    Value r = scanned(box.path("r"), 0, "/nowhere", context);
    EXPECT_TRUE(listAt(r, "groups").empty()) << "the only copy must never be offered for deletion";
    EXPECT_EQ(at(r, "wasted"), Value(0));

    patterned(box, "r/z/copy.jpg", 100'000, 3);
    r = scanned(box.path("r"), 0, "/nowhere", context);
    ASSERT_EQ(listAt(r, "groups").size(), 1u);
    EXPECT_EQ(relativePaths(box, listAt(r, "groups")[0]),
              (std::vector<std::string>{"r/photos/only.jpg", "r/z/copy.jpg"}));
}

// The root is resolved once: given through a link, the groups list paths under the link's target.
TEST(Duplicates, ARootGivenThroughALinkReportsPathsUnderItsTarget) {
    Sandbox box;
    patterned(box, "real/a", 5000, 4);
    patterned(box, "real/b", 5000, 4);
    box.symlink(box.path("real"), "via");
    RecordingContext context;
    Value r = scanned(box.path("via"), 0, "/nowhere", context);
    ASSERT_EQ(listAt(r, "groups").size(), 1u);
    const std::string real = std::filesystem::canonical(box.path("real")).string();
    EXPECT_EQ(column(listAt(listAt(r, "groups")[0], "files"), "path"), (std::vector<std::string>{real + "/a", real + "/b"}));
}

// Several folders are compared as one: copies across them are found, a folder inside another (or given
// twice, or by a link) is walked once, one file reached from two folders is that file once, and a folder
// asked for by name is walked even where a walk would leave it out.
TEST(Duplicates, SeveralRootsAreComparedAsOne) {
    struct Case {
        const char* name;
        std::vector<std::string> roots;  // relative to the sandbox
        std::vector<std::vector<std::string>> groups;  // relative paths
        std::int64_t scanned;
    };
    const std::vector<Case> cases = {
        {"copies across two folders", {"r/x", "r/y"}, {{"r/x/a", "r/y/a"}, {"r/x/b", "r/y/in/b"}}, 4},
        // r/y leaves its node_modules out, as a walk of r would.
        {"a folder inside another, also given first and with a slash", {"r/y/in/", "r/y", "r"},
         {{"r/x/a", "r/y/a"}, {"r/x/b", "r/y/in/b"}}, 6},
        {"one folder twice and through a link", {"r/x", "via-x", "r/x/"}, {}, 2},
        {"a folder a walk leaves out, asked for by name", {"r/y/node_modules/pkg", "r/z"},
         {{"r/y/node_modules/pkg/c", "r/z/c"}}, 3},
        {"one file reached through a hard link from the other folder", {"r/x", "h"}, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        patterned(box, "r/x/a", 5000, 1);
        patterned(box, "r/y/a", 5000, 1);
        patterned(box, "r/x/b", 7000, 2);
        patterned(box, "r/y/in/b", 7000, 2);
        patterned(box, "r/y/node_modules/pkg/c", 9000, 3);
        patterned(box, "r/z/c", 9000, 3);
        patterned(box, "r/z/own", 9001, 4);  // so that r/z and pkg are not folders alike
        box.symlink(box.path("r/x"), "via-x");
        box.dir("h");
        ASSERT_EQ(::link(box.path("r/x/a").c_str(), box.path("h/a-again").c_str()), 0);
        std::vector<std::string> roots;
        for (const std::string& r : c.roots) roots.push_back(box.path(r));
        RecordingContext context;

        const Value r = std::get<Value>(wire::StandardCodec::decodeResponse(
            wire::StandardCodec::encodeResponse(velarin::protocol::encode(scanDuplicates(roots, 0, "/nowhere", context)))));

        std::vector<std::vector<std::string>> groups;
        for (const Value& g : listAt(r, "groups")) groups.push_back(relativePaths(box, g));
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(at(r, "scanned"), Value(c.scanned));
    }
}

// A folder that cannot be walked is said by the name it was given, and nothing is walked.
TEST(Duplicates, AnyRootThatCannotBeWalkedFailsTheScanBeforeAnyWalk) {
    Sandbox box;
    patterned(box, "r/a", 5000, 1);
    patterned(box, "r/b", 5000, 1);
    RecordingContext context;
    const Value r = std::get<Value>(wire::StandardCodec::decodeResponse(wire::StandardCodec::encodeResponse(
        velarin::protocol::encode(
            scanDuplicates(std::vector<std::string>{box.path("r"), box.path("none"), box.path("r/a")}, 0, "/nowhere", context)))));
    EXPECT_EQ(at(r, "error"), Value("not-found"));
    EXPECT_EQ(at(r, "path"), Value(box.path("none")));
    EXPECT_TRUE(context.events.empty()) << "nothing walked";
}

}  // namespace

namespace {

// Copies made as reflinks take the room of one: they are said to share their data and are not counted
// as wasted. A copy that shares only part of its data still takes room of its own.
TEST(Duplicates, CopiesThatShareTheirDataAreNotWasted) {
    velarin::testing::ReflinkVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root and mkfs.xfs to mount a file system with reflinks";
    const std::string root = volume.root() + "/r";
    std::filesystem::create_directories(root);
    const std::int64_t size = 2 << 20;
    std::string data(static_cast<std::size_t>(size), '\0');
    for (std::int64_t i = 0; i < size; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>((i * 31 + 7) % 251);
    auto write = [&](const std::string& name) {
        velarin::UniqueFd fd(::open((root + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_EQ(::write(fd.get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ASSERT_EQ(::fsync(fd.get()), 0);
    };
    auto clone = [&](const std::string& from, const std::string& to) {
        velarin::UniqueFd source(::open((root + "/" + from).c_str(), O_RDONLY | O_CLOEXEC));
        velarin::UniqueFd target(::open((root + "/" + to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_EQ(::ioctl(target.get(), FICLONE, source.get()), 0) << std::strerror(errno);
    };
    write("a");
    clone("a", "b");  // shares all of a's data
    write("c");       // its own
    clone("c", "d");  // shares all of c's
    clone("a", "e");
    {
        // Its first block written again (the same bytes): the rest is shared, that block is its own.
        velarin::UniqueFd fd(::open((root + "/e").c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(::pwrite(fd.get(), data.data(), 4096, 0), 4096);
        ASSERT_EQ(::fsync(fd.get()), 0);
    }
    RecordingContext context;

    const Value r = scanned(root, 1, "/nowhere", context);

    const wire::List& groups = listAt(r, "groups");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(names(groups[0]), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    std::vector<std::pair<std::int64_t, std::int64_t>> shares;  // copy, the copy whose data it shares
    for (const Value& v : listAt(groups[0], "shares")) shares.emplace_back(*at(v, "copy").asInt(), *at(v, "with").asInt());
    EXPECT_EQ(shares, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {3, 2}}));
    EXPECT_EQ(at(groups[0], "wasted"), Value(2 * size));  // c and e take room of their own
    EXPECT_EQ(at(r, "wasted"), Value(2 * size));
    const velarin::protocol::Duplicates read = velarin::protocol::decode<velarin::protocol::Duplicates>(r);
    EXPECT_EQ(read.groups[0].sharesWith(3), 2u);
    EXPECT_EQ(read.groups[0].sharesWith(4), std::nullopt);
    EXPECT_EQ(velarin::protocol::encode(read), r);  // read back, written again: the same answer
}

}  // namespace
