/*
 * Checks where an item ends up when it is trashed from a file system other than the home folder's.
 * Each test mounts a small tmpfs beside a sandbox home, writes files there, and then calls
 * moveToTrash through the fixture or runs a whole deletion. Results are read back from disk: the
 * trash folder chosen, its info record and what remains at the old path. Without a successful
 * mount the tests skip themselves.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/delete/deleter.h"
#include "host/delete/target.h"
#include "host/platform/trash.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"

using velarin::testing::readFile;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;

namespace {

bool exists(const std::string& path) {
    // lstat looks at the link itself, so a symlink counts as existing even when its target is
    // gone.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A home on the sandbox's file system and a small file system of its own mounted beside it, where the
// test runs as root.
struct TwoVolumes {
    // Members are built in this order: the box supplies both folders, env needs home, and the
    // mount needs volume. The destructor's body runs before any member is destroyed, so the
    // unmount comes first on the way out.
    Sandbox box;
    std::string home = box.dir("home");
    std::string volume = box.dir("volume");
    ScopedEnv env{{"HOME", home}, {"VELARIN_PROFILE", "linux"}, {"XDG_DATA_HOME", ""}};
    // mount is tried only for root. A failed mount also leaves this false, and then nothing is
    // unmounted later.
    bool mounted = ::getuid() == 0 && ::mount("velarin-test", volume.c_str(), "tmpfs", 0, "size=8m") == 0;
    ~TwoVolumes() {
        // MNT_DETACH unhooks the volume even if something on it is still open, where a plain
        // unmount would fail as busy.
        if (mounted) ::umount2(volume.c_str(), MNT_DETACH);
    }
    velarin::platform::TrashMove trash(const std::string& path) {
        velarin::deletion::Lookup found = velarin::deletion::lookUp(path);
        EXPECT_EQ(found.outcome, velarin::deletion::Lookup::Outcome::Found) << path;
        return velarin::platform::moveToTrash(found.target.parent.get(), found.target.name, found.target.path);
    }
};

TEST(VolumeTrash, AnItemOnAnotherFileSystemGoesToThatFileSystemsOwnTrash) {
    TwoVolumes m;
    if (!m.mounted) GTEST_SKIP() << "needs root to mount a file system";
    const std::string uid = std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::function<void(const std::string& volume)> setUp;
        std::string trash;  // below the volume
    };
    // For uid 0 the cases expect .Trash-0, .Trash/0 and .Trash-0. The sticky case sets its mode
    // with chmod because the umask trims the mode given to mkdir.
    const std::vector<Case> cases = {
        {"no shared Trash: the user's own, made private", [](const std::string&) {}, ".Trash-" + uid},
        {"a shared, sticky Trash: the user's folder in it",
         [](const std::string& v) {
             ::mkdir((v + "/.Trash").c_str(), 0777);
             ::chmod((v + "/.Trash").c_str(), 01777);
         },
         ".Trash/" + uid},
        {"a shared Trash that is not sticky is not used",
         [](const std::string& v) { ::mkdir((v + "/.Trash").c_str(), 0777); }, ".Trash-" + uid},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A .Trash kept from the case before would decide the next one. remove_all does nothing
        // when the path is missing.
        std::filesystem::remove_all(m.volume + "/.Trash");
        std::filesystem::remove_all(m.volume + "/.Trash-" + uid);
        test.setUp(m.volume);
        velarin::testing::write(m.volume + "/docs/a b.txt", "hello");

        const velarin::platform::TrashMove move = m.trash(m.volume + "/docs/a b.txt");

        ASSERT_TRUE(move.ok) << move.error;
        const std::string trash = m.volume + "/" + test.trash;
        EXPECT_EQ(move.location, trash + "/files/a b.txt");
        EXPECT_EQ(readFile(trash + "/files/a b.txt"), "hello");
        // Relative to the file system's top, as the freedesktop rules prefer there.
        EXPECT_NE(readFile(trash + "/info/a b.txt.trashinfo").find("\nPath=docs/a%20b.txt\n"), std::string::npos);
        struct stat own {};
        ASSERT_EQ(::stat(std::filesystem::path(trash).c_str(), &own), 0);
        EXPECT_EQ(own.st_mode & 0777, 0700u);
        EXPECT_FALSE(exists(m.home + "/.local/share/Trash/files/a b.txt"));
    }
}

TEST(VolumeTrash, ATrashFolderMadeByAnotherOrALinkIsNotUsed) {
    TwoVolumes m;
    if (!m.mounted) GTEST_SKIP() << "needs root to mount a file system";
    const std::string uid = std::to_string(::geteuid());
    const std::string elsewhere = m.box.dir("elsewhere");
    for (const char* trap : {"link", "someone else's"}) {
        SCOPED_TRACE(trap);
        // remove_all deletes a symlink itself, not what it points to, so elsewhere survives into
        // the second round.
        std::filesystem::remove_all(m.volume + "/.Trash-" + uid);
        if (std::string(trap) == "link") {
            std::filesystem::create_symlink(elsewhere, m.volume + "/.Trash-" + uid);
        } else {
            ::mkdir((m.volume + "/.Trash-" + uid).c_str(), 0777);
            ::chmod((m.volume + "/.Trash-" + uid).c_str(), 0777);
            // Root can write into this folder whoever owns it, so the refusal has to come from a
            // check, not from a failed write.
            ASSERT_EQ(::chown((m.volume + "/.Trash-" + uid).c_str(), 65534, 65534), 0);
        }
        velarin::testing::write(m.volume + "/f", "data");

        const velarin::platform::TrashMove move = m.trash(m.volume + "/f");

        EXPECT_FALSE(move.ok);
        EXPECT_TRUE(move.otherVolume);
        EXPECT_EQ(readFile(m.volume + "/f"), "data");
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
}

TEST(VolumeTrash, ADeletionByWayOfTheTrashLeavesNoRecordBehind) {
    TwoVolumes m;
    if (!m.mounted) GTEST_SKIP() << "needs root to mount a file system";
    velarin::testing::write(m.volume + "/big", std::string(100'000, 'x'));
    RecordingContext context;

    const wire::Value answer = velarin::protocol::encode(velarin::deletion::deleteItems({m.volume + "/big"}, true, false, context));

    EXPECT_GT(*velarin::testing::at(answer, "freed").asInt(), 0);
    EXPECT_TRUE(velarin::testing::listAt(answer, "failed").empty());
    EXPECT_FALSE(exists(m.volume + "/big"));
    const std::string trash = m.volume + "/.Trash-" + std::to_string(::geteuid());
    // is_empty throws for a missing folder, so these lines also show that the trash folders were
    // made on the way.
    EXPECT_TRUE(std::filesystem::is_empty(trash + "/files"));
    EXPECT_TRUE(std::filesystem::is_empty(trash + "/info"));
}

}  // namespace
