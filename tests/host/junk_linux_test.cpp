/*
 * Builds small Linux file trees in a sandbox and checks which paths the junk scan offers for
 * deletion, category by category. Each test makes a LinuxMachine, whose environment points the
 * home, temporary and system directories into its sandbox, fills the tree, scans it and compares
 * the paths found relative to the sandbox root. The tree, and whatever locks or open files a test
 * relies on, must be in place before the scan and stay so until it returns. Two further tests go
 * past the scan: one checks the rule for log names directly, the other deletes an item and looks
 * at its Trash record.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstring>

#include "host/delete/deleter.h"
#include "host/platform/junk_locations.h"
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

// The scan gets this as its current time, so ages come out the same on any day the tests run. Ages
// in the tests are written as offsets from it, in seconds.
const std::int64_t kNow = velarin::testing::kJunkNow;
using velarin::testing::touchAt;

// Order of the members matters: they are initialised from top to bottom, the directories need the
// box and the environment needs the directories. A new member that reads another must stand below
// it.
struct LinuxMachine {
    Sandbox box;
    std::string home = box.dir("home");
    std::string sys = box.dir("sys");
    std::string tmp = box.dir("tmp");
    ScopedEnv env{{"HOME", home},           {"TMPDIR", tmp + "/"},        {"VELARIN_SYSROOT", sys},
                  {"VELARIN_PROFILE", "linux"}, {"XDG_CACHE_HOME", ""},     {"XDG_DATA_HOME", ""}};

    // Looks the locations up afresh on each call, so a test may change the tree or release a lock
    // and scan again.
    Value scan() {
        RecordingContext context;
        return velarin::protocol::encode(scan::scanJunk(platform::junkLocations(home, tmp + "/", platform::userCacheDirectory(home)), home,
                              context, kNow));
    }
    // The category's paths below the sandbox, sorted.
    std::vector<std::string> paths(const Value& result, std::string_view id) const {
        for (const Value& c : listAt(result, "categories")) {
            if (at(c, "id") != Value(id)) continue;
            std::vector<std::string> out = column(listAt(c, "items"), "path");
            // The extra 1 drops the slash after the root: with the root "/t/box", "/t/box/home/a"
            // is cut at 7 and leaves "home/a".
            for (std::string& p : out) p = p.substr(box.root().size() + 1);
            std::sort(out.begin(), out.end());
            return out;
        }
        // An id that isn't in the answer gives the same empty list as a category without items, so
        // an expected {} holds in both cases.
        return {};
    }
};

// Binding is what creates the socket's entry in the file system, and closing the descriptor
// doesn't remove it, so the scan still meets a socket there. The function returns void because
// ASSERT_EQ leaves by a plain return.
void makeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than the field holds; the struct was zeroed above, so the path always
    // ends in a NUL.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

TEST(LinuxJunk, ListsOnlyWhatIsSafeToDeleteOnALiveSystem) {
    LinuxMachine m;
    Sandbox& box = m.box;
    // Logs: the live ones and their folders stay, rotated and archived files go.
    for (const char* live : {"var/log/syslog", "var/log/dpkg.log", "var/log/alternatives.log", "var/log/apt/history.log",
                             "var/log/apache2/access.log", "var/log/apache2/error.log", "var/log/auth.log",
                             "var/log/journal/m1/system.journal",
                             "var/log/journal/m1/user-1000.journal"})
        box.file(std::string("sys/") + live, 100);
    for (const char* rotated : {"var/log/syslog.1", "var/log/syslog.2.gz", "var/log/apt/term.log.1.gz",
                                "var/log/apache2/error.log.1", "var/log/dpkg.log.xz", "var/log/auth.log.old",
                                "var/log/journal/m1/system@0005-0006.journal", "var/log/journal/m1/user-1000.journal~"})
        box.file(std::string("sys/") + rotated, 50);
    box.file("sys/var/log/archive.1/inner.log", 10);  // a folder with a rotated name is no item
    box.file("home/secret.txt", 10);
    box.symlink(box.path("home/secret.txt"), "sys/var/log/link.1");  // nor is a link
    box.file("home/.xsession-errors.old", 5);
    box.file("home/.xsession-errors", 5);
    box.file("home/.local/share/xorg/Xorg.0.log.old", 5);
    box.file("home/.local/share/xorg/Xorg.0.log", 5);

    // The system's caches: package archives, not the package manager's own state.
    box.file("sys/var/cache/apt/archives/tool_1.0_amd64.deb", 30);
    box.file("sys/var/cache/apt/archives/lock", 0);
    // An unfinished download is listed like a finished archive, while the lock beside them and
    // pkgcache.bin one level up are not.
    box.file("sys/var/cache/apt/archives/partial/next_2.0_amd64.deb", 30);
    box.file("sys/var/cache/apt/pkgcache.bin", 30);
    for (const char* kept : {"debconf/config.dat", "ldconfig/aux-cache", "private/service/x"})
        box.file(std::string("sys/var/cache/") + kept, 30);
    // Listed as the folder sys/var/cache/man, whereas the package archives are listed file by
    // file.
    box.file("sys/var/cache/man/index.db", 30);

    // Temporary files: only the user's own, untouched for a day and used by nobody.
    const std::int64_t aMinuteAgo = kNow - 60;
    box.file("tmp/old.txt", 20);
    touchAt(box.file("tmp/written-a-minute-ago.txt", 20), aMinuteAgo, aMinuteAgo);
    // The two times differ here, three days and one minute before now: a single recent one is
    // enough to keep the file off the list.
    touchAt(box.file("tmp/read-a-minute-ago.txt", 20), kNow - 3 * 24 * 3600, aMinuteAgo);
    touchAt(box.file("tmp/busy-build/deep/obj.o", 20), aMinuteAgo, aMinuteAgo);  // a folder: its newest time
    box.file("tmp/idle-build/deep/obj.o", 20);
    box.file("tmp/systemd-private-abc-colord.service-x/tmp/f", 20);
    box.file("tmp/.X11-unix/X0", 20);
    box.file("tmp/.ICE-unix/42", 20);
    box.file("tmp/snap-private-tmp/x", 20);
    box.file("tmp/session.lock", 20);
    box.file("tmp/.X0-lock", 20);
    makeSocket(box.path("tmp/agent.sock"));
    ASSERT_EQ(::mkfifo(box.path("tmp/pipe").c_str(), 0600), 0);
    box.file("tmp/tmux-0/stuff", 20);
    makeSocket(box.path("tmp/tmux-0/default"));  // a folder holding a live socket
    const int held = ::open(box.file("tmp/held-open.bin", 20).c_str(), O_RDONLY | O_CLOEXEC);
    // One open file inside keeps the whole of tmp/held-dir off the list.
    const int heldInside = ::open(box.file("tmp/held-dir/f", 20).c_str(), O_RDONLY | O_CLOEXEC);
    box.symlink(box.path("home/secret.txt"), "tmp/link");
    // Only root may give a file to another user, so other runs go without this file. The expected
    // list is the same either way, as the file must not appear in it.
    if (::geteuid() == 0) {
        box.file("tmp/someone-else.txt", 20);
        ASSERT_EQ(::lchown(box.path("tmp/someone-else.txt").c_str(), 65534, 65534), 0);
    }
    box.file("sys/var/tmp/old-session", 20);

    // Caches of the home: each in the one category it belongs to; the Maven repository nowhere.
    box.file("home/.cache/app-cache/data", 40);
    // Lies under .cache like app-cache, yet is expected under "developer" alone; the browser
    // folders below likewise go to "browsers" and not to "userCache".
    box.file("home/.cache/pip/wheels/x", 40);
    box.file("home/.cache/google-chrome/Default/Cache/x", 40);
    box.file("home/.cache/mozilla/firefox/abc.default/cache2/x", 40);
    box.file("home/.m2/repository/org/x.jar", 40);
    box.file("home/.local/share/Trash/files/old.doc", 40);
    box.file("sys/var/crash/app.crash", 40);

    // Has to run before the two descriptors are closed, or held-open.bin and held-dir would no
    // longer be in use.
    const Value r = m.scan();
    ::close(held);
    ::close(heldInside);

    using Paths = std::vector<std::string>;
    // Each expected list is written in byte order, since paths() sorts what it returns and the
    // comparison is exact: "apache2" comes before "apt".
    const struct {
        const char* id;
        Paths expected;
    } cases[] = {
        {"userCache", {"home/.cache/app-cache"}},
        {"userLogs",
         {"home/.local/share/xorg/Xorg.0.log.old", "home/.xsession-errors.old", "sys/var/log/apache2/error.log.1",
          "sys/var/log/apt/term.log.1.gz", "sys/var/log/auth.log.old", "sys/var/log/dpkg.log.xz",
          "sys/var/log/journal/m1/system@0005-0006.journal", "sys/var/log/journal/m1/user-1000.journal~",
          "sys/var/log/syslog.1", "sys/var/log/syslog.2.gz"}},
        {"systemCache",
         {"sys/var/cache/apt/archives/partial/next_2.0_amd64.deb", "sys/var/cache/apt/archives/tool_1.0_amd64.deb",
          "sys/var/cache/man"}},
        {"temp", {"sys/var/tmp/old-session", "tmp/idle-build", "tmp/old.txt"}},
        {"trash", {"home/.local/share/Trash/files/old.doc"}},
        {"developer", {"home/.cache/pip"}},
        {"browsers", {"home/.cache/google-chrome", "home/.cache/mozilla/firefox"}},
        {"crashReports", {"sys/var/crash/app.crash"}},
        {"savedState", {}},
        {"mail", {}},
        {"iosBackups", {}},
        {"localization", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(m.paths(r, c.id), c.expected) << c.id;
    // Rotated logs found below /var/log are named by where they lie in it.
    for (const Value& c : listAt(r, "categories"))
        if (at(c, "id") == Value("userLogs"))
            for (const Value& item : listAt(c, "items")) {
                if (at(item, "path") == Value(box.path("sys/var/log/apt/term.log.1.gz"))) {
                    EXPECT_EQ(at(item, "name"), Value("apt/term.log.1.gz"));
                }
                EXPECT_EQ(at(item, "isDir"), Value(false));
            }
}

// A lock held on the package manager's database: it may be writing archives right now.
TEST(LinuxJunk, NothingOfTheSystemCacheWhileThePackageManagerWorks) {
    LinuxMachine m;
    m.box.file("sys/var/cache/apt/archives/tool_1.0_amd64.deb", 30);
    m.box.file("sys/var/cache/man/index.db", 30);
    // Opened for writing as well, because a write lock needs a writable descriptor.
    const int lock = ::open(m.box.file("sys/var/lib/dpkg/lock-frontend", 0).c_str(), O_RDWR | O_CLOEXEC);
    struct flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    // This kind of lock belongs to the open file description, not to the process. An ordinary
    // F_SETLK lock would not conflict with a check made from this same process, and the state
    // would not read as Busy. The zeroed start and length cover the whole file.
    ASSERT_EQ(::fcntl(lock, F_OFD_SETLK, &hold), 0);
    EXPECT_EQ(scan::packageManagerState(), scan::PackageManager::Busy);
    EXPECT_TRUE(m.paths(m.scan(), "systemCache").empty());
    ::close(lock);
    // Closing the only descriptor released the lock, with the lock file itself still there: it is
    // the lock that counts, not the file. The two items are then the archive and the man folder.
    EXPECT_EQ(scan::packageManagerState(), scan::PackageManager::Idle);
    EXPECT_EQ(m.paths(m.scan(), "systemCache").size(), 2u);
}

// A file the table names, which the user's home may hold as a link to anything at all.
TEST(LinuxJunk, AFileRootThatIsALinkIsNoItem) {
    LinuxMachine m;
    m.box.file("sys/etc/shadow", 10);
    // The first test lists this same path when it is a regular file, so being a link is what makes
    // the difference here.
    m.box.symlink(m.box.path("sys/etc/shadow"), "home/.xsession-errors.old");
    m.box.symlink(m.box.path("sys/etc/shadow"), "home/.local/share/xorg/Xorg.1.log.old");
    EXPECT_TRUE(m.paths(m.scan(), "userLogs").empty());
}

// The ending decides, and something must stand before it: "syslog.1" counts, ".1" and "1" do not.
// A number further inside the name is no rotation, as in "Xorg.0.log" or "php8.2-fpm.log".
TEST(LinuxJunk, RotatedLogNames) {
    for (const char* rotated : {"syslog.1", "syslog.12", "syslog.2.gz", "a.log.xz", "a.zst", "a.bz2", "x.old",
                                "system@00abc-0001.journal", "user-1000.journal~"})
        EXPECT_TRUE(scan::isRotatedLogName(rotated)) << rotated;
    for (const char* live : {"syslog", "dpkg.log", "system.journal", "user-1000.journal", "php8.2-fpm.log", ".gz", ".1",
                             "lastlog", "Xorg.0.log", "1"})
        EXPECT_FALSE(scan::isRotatedLogName(live)) << live;
}

// Deleting an item of the freedesktop Trash drops its record too; a record whose item stays is kept.
TEST(LinuxJunk, DeletingATrashItemDropsItsRecord) {
    LinuxMachine m;
    const std::string files = m.box.dir("home/.local/share/Trash/files");
    m.box.file("home/.local/share/Trash/files/old.doc", 10);
    m.box.file("home/.local/share/Trash/info/old.doc.trashinfo", 10);
    m.box.file("home/.local/share/Trash/files/kept.doc", 10);
    m.box.file("home/.local/share/Trash/info/kept.doc.trashinfo", 10);
    // Deleted together with old.doc below. Its record-like namesake in the Trash must survive, so
    // matching on the file name alone would fail this test; the folder the item lay in has to
    // count.
    m.box.file("home/elsewhere/kept.doc", 10);  // the same name outside the Trash
    RecordingContext context;
    velarin::protocol::encode(deletion::deleteItems({files + "/old.doc", m.box.path("home/elsewhere/kept.doc")}, false, false, context));
    EXPECT_FALSE(std::filesystem::exists(files + "/old.doc"));
    EXPECT_FALSE(std::filesystem::exists(m.box.path("home/.local/share/Trash/info/old.doc.trashinfo")));
    EXPECT_TRUE(std::filesystem::exists(m.box.path("home/.local/share/Trash/info/kept.doc.trashinfo")));
}

}  // namespace
