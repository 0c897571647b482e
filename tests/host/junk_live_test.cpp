// The junk scan on a machine whose programs are running: what they use, what only looks like junk, and
// what the environment or a link points the scan at.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/delete/deleter.h"
#include "host/platform/junk_locations.h"
#include "host/platform/locations.h"
#include "host/scan/junk_scanner.h"
#include "host/scan/live_files.h"
#include "tests/fixtures/junk_clock.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"

using namespace velarin;
using velarin::testing::at;
using velarin::testing::column;
using velarin::testing::listAt;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;
using wire::Value;

namespace {

const std::int64_t kNow = velarin::testing::kJunkNow;
using velarin::testing::touchAt;

// A child process that holds a file the way running programs do, until the object goes.
class Holder {
public:
    enum class How { open, mapped, workingFolder };
    Holder(const std::string& path, How how) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            bool ok = false;
            if (how == How::workingFolder) {
                ok = ::chdir(path.c_str()) == 0;
            } else {
                const int fd = ::open(path.c_str(), O_RDONLY);
                ok = fd >= 0;
                if (ok && how == How::mapped) {
                    // Only the mapping keeps the file: the descriptor goes.
                    ok = ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
                    ::close(fd);
                }
            }
            const char answer = ok ? '1' : '0';
            if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        ok_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~Holder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

// A child process that holds a lease on a file, as a file server holds one on each file it serves, and
// remembers whether the kernel ever told it that the lease was being broken (SIGIO). It makes itself
// undumpable, so that no other process of its user can read its descriptors: only the kernel knows it
// has the file open.
class LeaseHolder {
public:
    LeaseHolder(const std::string& path, int lease) {
        void* shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        broken_ = static_cast<volatile int*>(shared);
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            breaks = broken_;
            struct sigaction onBreak {};
            onBreak.sa_handler = [](int) { *breaks = 1; };
            ::sigaction(SIGIO, &onBreak, nullptr);
            const int fd = ::open(path.c_str(), (lease == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            const bool ok = ::prctl(PR_SET_DUMPABLE, 0) == 0 && fd >= 0 && ::fcntl(fd, F_SETLEASE, lease) == 0;
            const char answer = ok ? '1' : '0';
            if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        ok_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~LeaseHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (broken_ != nullptr) ::munmap(const_cast<int*>(broken_), sizeof(int));
    }
    LeaseHolder(const LeaseHolder&) = delete;
    LeaseHolder& operator=(const LeaseHolder&) = delete;
    bool ok() const { return ok_; }
    bool broken() const { return broken_ != nullptr && *broken_ != 0; }

private:
    static inline volatile int* breaks = nullptr;  // the child's view of broken_, for its signal handler
    volatile int* broken_ = nullptr;
    pid_t pid_ = -1;
    bool ok_ = false;
};

struct LiveMachine {
    Sandbox box;
    std::string home = box.dir("home");
    std::string sys = box.dir("sys");
    std::string tmp = box.dir("tmp");
    ScopedEnv env{{"HOME", home},           {"TMPDIR", tmp},       {"VELARIN_SYSROOT", sys},
                  {"VELARIN_PROFILE", "linux"}, {"XDG_CACHE_HOME", ""}, {"XDG_DATA_HOME", ""}};

    platform::JunkLocations locations() const {
        return platform::junkLocations(home, platform::temporaryDirectory(), platform::userCacheDirectory(home));
    }
    Value scan() const {
        RecordingContext context;
        return velarin::protocol::encode(scan::scanJunk(locations(), home, context, kNow));
    }
    // Every item's path below the sandbox, with its category: "userCache home/.cache/x".
    std::vector<std::string> items(const Value& result) const {
        std::vector<std::string> out;
        for (const Value& c : listAt(result, "categories"))
            for (const std::string& p : column(listAt(c, "items"), "path"))
                out.push_back(*at(c, "id").asString() + " " + p.substr(box.root().size() + 1));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> warnings(const Value& result) const {
        std::vector<std::string> out;
        for (const Value& w : listAt(result, "warnings")) out.push_back(*w.asString());
        return out;
    }
};

using Items = std::vector<std::string>;

TEST(LiveJunk, RotatedLogsOnlyWhereARotationIsEvident) {
    LiveMachine m;
    // Numbered files that are the data itself: a database's binary logs with their index, a log per client.
    for (const char* data : {"mysql/mysql-bin.000001", "mysql/mysql-bin.000002", "mysql/mysql-bin.index",
                             "clients/10.0.0.1", "clients/10.0.0.2"})
        m.box.file(std::string("sys/var/log/") + data, 10);
    for (const char* live : {"syslog", "syslog.1", "kern.log.2.gz", "app.log", "app.log.1", "old.log.old"})
        m.box.file(std::string("sys/var/log/") + live, 10);
    const Holder writer(m.box.path("sys/var/log/app.log.1"), Holder::How::open);  // not yet reopened by its program
    ASSERT_TRUE(writer.ok());
    EXPECT_EQ(m.items(m.scan()), (Items{"userLogs sys/var/log/kern.log.2.gz", "userLogs sys/var/log/syslog.1"}));
}

TEST(LiveJunk, NothingAProcessUsesIsListedInAnyCategory) {
    LiveMachine m;
    m.box.file("home/.cache/idle/x", 10);
    const Holder open(m.box.file("home/.cache/open/entry", 10), Holder::How::open);
    const Holder mapped(m.box.file("home/.cache/mapped/lib.so", 10), Holder::How::mapped);
    m.box.file("home/.cache/worked-in/x", 10);
    const Holder worker(m.box.path("home/.cache/worked-in"), Holder::How::workingFolder);
    const Holder pip(m.box.file("home/.cache/pip/http/lock", 10), Holder::How::open);  // a build in progress
    const Holder trash(m.box.file("home/.local/share/Trash/files/movie.mkv", 10), Holder::How::open);
    const Holder crash(m.box.file("sys/var/crash/app.crash", 10), Holder::How::open);  // being written
    for (const Holder* h : {&open, &mapped, &worker, &pip, &trash, &crash}) ASSERT_TRUE(h->ok());
    EXPECT_EQ(m.items(m.scan()), (Items{"userCache home/.cache/idle"}));
}

TEST(LiveJunk, LoopAndSwapBackingFilesAreInUse) {
    Sandbox box;
    const std::string image = box.file("tmp/disk.img", 4096);
    const std::string swap = box.file("tmp/my swap", 4096);
    const std::string hidden = box.file("locked/inner.img", 10);
    box.file("sys/block/loop3/loop/backing_file", 0);
    std::ofstream(box.path("sys/block/loop3/loop/backing_file")) << image << "\n";
    box.file("sys/block/loop4/loop/backing_file", 0);
    std::ofstream(box.path("sys/block/loop4/loop/backing_file")) << hidden << "\n";
    box.file("proc/swaps", 0);
    std::ofstream(box.path("proc/swaps")) << "Filename\tType\tSize\tUsed\tPriority\n"
                                          << box.path("tmp/my\\040swap") << "\tfile\t4\t0\t-2\n"
                                          << "/dev/zram0\tpartition\t4\t0\t100\n";
    ::chmod(box.path("locked").c_str(), 0);
    const scan::SystemTables tables{box.path("proc"), box.path("sys")};
    std::int64_t seen = velarin::testing::runUnprivileged([&] {
        const scan::OpenFiles files = scan::OpenFiles::read(tables);
        struct stat a {}, b {};
        ::stat(image.c_str(), &a);
        ::stat(swap.c_str(), &b);
        return std::int64_t{files.contains(a.st_dev, a.st_ino)} + 2 * std::int64_t{files.contains(b.st_dev, b.st_ino)} +
               4 * std::int64_t{files.heldByPath(box.path("locked"))} + 8 * std::int64_t{files.heldByPath(box.path("tmp"))};
    });
    EXPECT_EQ(seen, 1 + 2 + 4);

    // A real loop device, where this machine lets the test make one.
    LiveMachine m;
    const std::string backing = m.box.file("tmp/vm.img", 1 << 20);
    m.box.file("tmp/idle.txt", 10);
    const std::string command = "losetup -f --show -- '" + backing + "' 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    char device[64] = {};
    const bool attached = out != nullptr && std::fgets(device, sizeof device, out) != nullptr;
    if (out != nullptr) ::pclose(out);
    if (!attached) GTEST_SKIP() << "no loop device can be made here";
    const Items found = m.items(m.scan());
    const std::string detach = std::string("losetup -d ") + device;
    EXPECT_EQ(std::system(detach.c_str()), 0);
    EXPECT_EQ(found, (Items{"temp tmp/idle.txt"}));
}

TEST(LiveJunk, WhatCannotBeLookedIntoMayBeInUse) {
    Sandbox box;
    // A process table with one process that cannot be read, a kernel thread and a zombie.
    box.dir("proc/4242");
    box.file("proc/4243/stat", 0);
    std::ofstream(box.path("proc/4243/stat")) << "4243 (kworker/0:1 (x)) I 2 0 0 0 -1 2129984 0 0\n";
    box.file("proc/4244/stat", 0);
    std::ofstream(box.path("proc/4244/stat")) << "4244 (gone) Z 1 0 0 0 -1 4194560 0 0\n";
    box.file("proc/locks", 0);  // and no file under a lock or lease
    const scan::OpenFiles opaque = scan::OpenFiles::read({box.path("proc"), box.path("sys")});
    EXPECT_EQ(opaque.opaqueProcesses(), 1);

    // Such a process may hold any file: the kernel is asked whether anyone has it open.
    const std::string held = box.file("files/held.bin", 10);
    const std::string free = box.file("files/free.bin", 10);
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    auto never = [] { return false; };
    EXPECT_TRUE(scan::lookAtItem(held, opaque, never).inUse);
    EXPECT_TRUE(scan::lookAtItem(box.path("files"), opaque, never).inUse);
    EXPECT_FALSE(scan::lookAtItem(free, opaque, never).inUse);
    ::close(fd);
    EXPECT_FALSE(scan::lookAtItem(box.path("files"), opaque, never).inUse);
    // Without the lock table, asking the kernel could break a lease nobody can see: the file may be in use.
    std::filesystem::remove(box.path("proc/locks"));
    EXPECT_TRUE(scan::lookAtItem(free, scan::OpenFiles::read({box.path("proc"), box.path("sys")}), never).inUse);

    // A subfolder that cannot be read may hold anything.
    box.file("cache/item/locked/x", 10);
    velarin::testing::giveToNobody(box.path("cache"));
    ::chmod(box.path("cache/item/locked").c_str(), 0);
    EXPECT_EQ(velarin::testing::runUnprivileged([&] {
                  return std::int64_t{scan::lookAtItem(box.path("cache/item"), scan::OpenFiles::read(), never).inUse};
              }),
              1);
}

// The scan run by an ordinary user, while an administrator's program holds one of that user's files:
// the user cannot look into the program, so only the kernel can tell.
TEST(LiveJunk, AFileHeldByAProcessTheUserCannotLookIntoIsNotListed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a process of another user";
    LiveMachine m;
    m.box.file("tmp/idle.bin", 10);
    m.box.file("tmp/held.bin", 10);
    m.box.file("home/.cache/app/held.db", 10);
    velarin::testing::giveToNobody(m.tmp);
    velarin::testing::giveToNobody(m.home);
    const int tmpHeld = ::open(m.box.path("tmp/held.bin").c_str(), O_RDONLY | O_CLOEXEC);
    const int cacheHeld = ::open(m.box.path("home/.cache/app/held.db").c_str(), O_RDONLY | O_CLOEXEC);
    const std::int64_t listed = velarin::testing::runUnprivileged([&] {
        const Items items = m.items(m.scan());
        return static_cast<std::int64_t>(items == Items{"temp tmp/idle.bin"});
    });
    ::close(tmpHeld);
    ::close(cacheHeld);
    EXPECT_EQ(listed, 1);
}

// A file another program holds a lease on is in use, and looking at it must not break that lease: the
// holder (a file server, say) would be told to give it up. The holder here is a process the scan
// cannot look into, so only the kernel's tables can tell.
TEST(LiveJunk, AFileUnderALeaseIsInUseAndTheLeaseHolds) {
    LiveMachine m;
    m.box.file("tmp/idle.bin", 10);
    const std::string read = m.box.file("tmp/served-read.bin", 10);
    const std::string written = m.box.file("tmp/served-written.bin", 10);
    m.box.file("home/.cache/share/index.db", 10);
    velarin::testing::giveToNobody(m.tmp);
    velarin::testing::giveToNobody(m.home);
    const LeaseHolder readLease(read, F_RDLCK);
    const LeaseHolder writeLease(written, F_WRLCK);
    const LeaseHolder cacheLease(m.box.path("home/.cache/share/index.db"), F_WRLCK);
    for (const LeaseHolder* h : {&readLease, &writeLease, &cacheLease}) ASSERT_TRUE(h->ok());
    const std::int64_t listed = velarin::testing::runUnprivileged([&] {
        return static_cast<std::int64_t>(m.items(m.scan()) == Items{"temp tmp/idle.bin"});
    });
    EXPECT_EQ(listed, 1) << "only the file nobody holds";
    EXPECT_FALSE(readLease.broken());
    EXPECT_FALSE(writeLease.broken());
    EXPECT_FALSE(cacheLease.broken());
}

TEST(LiveJunk, RootsTheEnvironmentChoseAreChecked) {
    const struct {
        const char* variable;
        const char* folder;  // in the sandbox; "/" is the file-system root
        const char* why;
    } cases[] = {
        {"XDG_CACHE_HOME", "home", "the home folder"},
        {"XDG_CACHE_HOME", "/", "the file-system root"},
        {"XDG_CACHE_HOME", "", "a folder that holds the home folder"},
        {"XDG_CACHE_HOME", "home/Documents", "a protected folder"},
        {"TMPDIR", "home", "the home folder"},
        {"TMPDIR", "sys/var/cache", nullptr},  // no reason: a place nothing is listed from
        {"XDG_DATA_HOME", "home", "the home folder"},
    };
    for (const auto& c : cases) {
        LiveMachine m;
        m.box.file("home/Documents/thesis.odt", 10);
        m.box.file("home/Trash/files/report.pdf", 10);
        m.box.file("home/notes.txt", 10);
        m.box.file("sys/var/cache/cracklib/dict", 10);
        const std::string folder = std::string(c.folder) == "/" ? "/" : m.box.path(c.folder);
        ScopedEnv chosen{{c.variable, folder}};
        const Value r = m.scan();
        EXPECT_EQ(m.items(r), Items{}) << c.variable << "=" << c.folder;
        if (c.why != nullptr) {
            EXPECT_EQ(m.warnings(r), (std::vector<std::string>{"$" + std::string(c.variable) + " is “" + folder + "”, " +
                                                               c.why + "; nothing in it is listed."}))
                << c.variable << "=" << c.folder;
        }
    }

    // The same folder as two roots: listed once, by the rules of the root the table fixes.
    LiveMachine m;
    m.box.file("sys/var/tmp/old-session", 10);
    touchAt(m.box.file("sys/var/tmp/fresh", 10), kNow - 60, kNow - 60);
    ScopedEnv chosen{{"XDG_CACHE_HOME", m.box.path("sys/var/tmp")}};
    const Value r = m.scan();
    EXPECT_EQ(m.items(r), (Items{"temp sys/var/tmp/old-session"}));
    EXPECT_EQ(m.warnings(r).size(), 1u);
}

TEST(LiveJunk, ARootThatIsALinkToAFolderIsNotFollowed) {
    LiveMachine m;
    m.box.file("home/precious/thesis/chapter1.odt", 10);
    m.box.file("home/precious/pip/x", 10);
    m.box.symlink(m.box.path("home/precious"), "home/.cache");
    m.box.file("elsewhere/report.crash", 10);
    m.box.symlink(m.box.path("elsewhere"), "sys/var/crash");
    const Value r = m.scan();
    EXPECT_EQ(m.items(r), Items{});
    EXPECT_EQ(m.warnings(r),
              (std::vector<std::string>{"“" + m.home + "/.cache” is a symbolic link; the scan does not follow it.",
                                        "“" + m.sys + "/var/crash” is a symbolic link; the scan does not follow it."}));
}

TEST(LiveJunk, SystemCachesByAllowListAndNeverLostFoundOrAMountPoint) {
    LiveMachine m;
    for (const char* cache : {"cracklib/cracklib_dict.pwd", "pbuilder/base.tgz", "dbconfig-common/backups/db.sql",
                              "some-tool/state", "man/index.db", "fontconfig/x.cache-8"})
        m.box.file(std::string("sys/var/cache/") + cache, 10);
    m.box.file("tmp/lost+found/#1234", 10);
    m.box.file("home/.cache/lost+found/#1234", 10);
    m.box.file("sys/var/log/lost+found/syslog.1.gz", 10);
    m.box.file("tmp/old.txt", 10);
    const Items expected{"systemCache sys/var/cache/fontconfig", "systemCache sys/var/cache/man", "temp tmp/old.txt"};
    EXPECT_EQ(m.items(m.scan()), expected);

    // A mount point is never an item, nor what holds one.
    const std::string mounted = m.box.dir("tmp/mnt");
    m.box.file("elsewhere/data", 10);
    m.box.file("home/.cache/holds-mount/x", 10);
    const std::string inner = m.box.dir("home/.cache/holds-mount/inner");
    if (::mount(m.box.path("elsewhere").c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount can be made here";
    const bool both = ::mount(m.box.path("elsewhere").c_str(), inner.c_str(), nullptr, MS_BIND, nullptr) == 0;
    const Items found = m.items(m.scan());
    ::umount2(mounted.c_str(), MNT_DETACH);
    if (both) ::umount2(inner.c_str(), MNT_DETACH);
    EXPECT_EQ(found, expected);
}

TEST(LiveJunk, ThePackageManagerGuardWorksForEveryUser) {
    LiveMachine m;
    const std::string lock = m.box.file("sys/var/lib/dpkg/lock-frontend", 0);
    ::chmod(lock.c_str(), 0640);
    const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    struct flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &hold), 0);
    EXPECT_EQ(velarin::testing::runUnprivileged([] { return static_cast<std::int64_t>(scan::packageManagerState()); }),
              static_cast<std::int64_t>(scan::PackageManager::Busy));
    ::close(fd);
    EXPECT_EQ(velarin::testing::runUnprivileged([] { return static_cast<std::int64_t>(scan::packageManagerState()); }),
              static_cast<std::int64_t>(scan::PackageManager::Idle));
    // Without the kernel's lock table the state is unknown, and no archive is listed.
    m.box.file("sys/var/cache/apt/archives/tool_1.0_amd64.deb", 10);
    EXPECT_EQ(scan::packageManagerState({m.box.dir("no-proc"), m.sys}), scan::PackageManager::Unknown);
}

TEST(LiveJunk, DeletionAdmitsEachItemAgain) {
    LiveMachine m;
    Sandbox& box = m.box;
    box.file("tmp/replaced.txt", 10);
    box.file("tmp/touched.txt", 10);
    box.file("tmp/kept-idle.txt", 10);
    box.file("home/.cache/opened/x", 10);
    box.file("home/.cache/idle/x", 10);
    box.file("sys/var/cache/apt/archives/tool_1.0_amd64.deb", 10);
    box.file("sys/var/log/syslog", 10);
    box.file("sys/var/log/syslog.1", 10);
    const Value scanned = m.scan();
    std::vector<std::string> paths;
    std::vector<ScannedItem> items;
    for (const Value& c : listAt(scanned, "categories"))
        for (const Value& item : listAt(c, "items")) {
            paths.push_back(*at(item, "path").asString());
            items.push_back({paths.back(), *at(item, "device").asInt(), *at(item, "inode").asInt()});
        }
    ASSERT_EQ(paths.size(), 7u);

    // Meanwhile: a file replaced under the same name, one used again, a cache opened, the package
    // manager at work, the live log gone.
    box.file("tmp/replacement", 10);
    std::filesystem::rename(box.path("tmp/replacement"), box.path("tmp/replaced.txt"));
    touchAt(box.path("tmp/touched.txt"), kNow - 60, kNow - 60);
    const Holder opened(box.path("home/.cache/opened/x"), Holder::How::open);
    ASSERT_TRUE(opened.ok());
    const int lock = ::open(box.file("sys/var/lib/dpkg/lock", 0).c_str(), O_RDWR | O_CLOEXEC);
    struct flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(lock, F_OFD_SETLK, &hold), 0);
    std::filesystem::remove(box.path("sys/var/log/syslog"));

    RecordingContext context;
    auto recheck = std::make_shared<scan::JunkRecheck>(m.locations(), m.home, kNow, [] { return false; });
    const Value answer = velarin::protocol::encode(deletion::deleteItems(
        paths, false, false, context, {}, [&](const std::string& requested, const deletion::Target& target) {
            const auto it = std::find_if(items.begin(), items.end(), [&](const ScannedItem& i) { return i.path == requested; });
            return recheck->refusal(*it, target.path, target.st);
        }));
    ::close(lock);

    std::vector<std::string> failed;
    for (const Value& f : listAt(answer, "failed")) failed.push_back(f.asString()->substr(box.root().size() + 1));
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{"home/.cache/opened", "sys/var/cache/apt/archives/tool_1.0_amd64.deb",
                                                "sys/var/log/syslog.1", "tmp/replaced.txt", "tmp/touched.txt"}));
    for (const char* stays : {"tmp/replaced.txt", "tmp/touched.txt", "home/.cache/opened/x",
                              "sys/var/cache/apt/archives/tool_1.0_amd64.deb", "sys/var/log/syslog.1"})
        EXPECT_TRUE(std::filesystem::exists(box.path(stays))) << stays;
    for (const char* gone : {"tmp/kept-idle.txt", "home/.cache/idle"})
        EXPECT_FALSE(std::filesystem::exists(box.path(gone))) << gone;
    EXPECT_FALSE(at(answer, "error").asString()->empty());
}

// An ordinary user's clean must not fail on what only an administrator could remove: such items say so.
TEST(LiveJunk, ItemsOnlyAnAdministratorCanRemoveAreMarked) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs files of another user";
    LiveMachine m;
    m.box.file("home/.cache/own/x", 10);
    m.box.file("home/.cache/mixed/x", 10);
    m.box.file("home/.cache/mixed/sudo-made/y", 10);  // left by a command run with sudo
    velarin::testing::giveToNobody(m.home);
    ASSERT_EQ(::lchown(m.box.path("home/.cache/mixed/sudo-made").c_str(), 0, 0), 0);
    const std::int64_t marks = velarin::testing::runUnprivileged([&] {
        std::int64_t out = 0;
        const Value r = m.scan();
        for (const Value& c : listAt(r, "categories"))
            for (const Value& item : listAt(c, "items")) {
                const Value* admin = item.find("needsAdmin");
                const bool marked = admin != nullptr && admin->asBool() != nullptr && *admin->asBool();
                if (*at(item, "name").asString() == "own") out += marked ? 100 : 1;
                if (*at(item, "name").asString() == "mixed") out += marked ? 10 : 1000;
            }
        return out;
    });
    EXPECT_EQ(marks, 11);
}

}  // namespace
