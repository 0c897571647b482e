// Hostile delete requests: whatever is asked, nothing outside the asked paths changes, and "freed"
// counts exactly the bytes that disappeared.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <map>
#include <set>

#include "host/delete/deleter.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/values.h"

using namespace velarin::deletion;
using velarin::CopyGroup;
using velarin::testing::at;
using velarin::testing::listAt;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;
using wire::Value;

using velarin::testing::duBytes;
using velarin::testing::onDisk;

namespace {

namespace fs = std::filesystem;

// State of one entry as snapshot() saw it. Equality looks at `kind` alone, so a folder that lost a
// child still equals itself, while a file that was replaced differs through the inode number in
// its text.
struct Item {
    std::string kind;                     // "file SIZE INODE", "dir", "link -> TARGET"
    // The device is part of the key because inode numbers are unique only within one file system,
    // and a snapshot may span several mounts.
    std::pair<dev_t, ino_t> inode{0, 0};
    std::int64_t size = 0;  // space on disk
    bool operator==(const Item& o) const { return kind == o.kind; }
};

// Every entry below `root`, links not followed, mounted trees included.
std::map<std::string, Item> snapshot(const std::string& root) {
    std::map<std::string, Item> out;
    std::error_code ec;
    // With an error code in place of exceptions, a failure turns the iterator into the end
    // iterator, so the walk stops and returns what it has collected so far.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        Item item;
        item.inode = {st.st_dev, st.st_ino};
        // st_blocks counts units of 512 bytes whatever the block size of the file system: a 3-byte
        // file that occupies 8 units counts as 4096.
        item.size = static_cast<std::int64_t>(st.st_blocks) * 512;
        // The target is part of the text, so a link pointed elsewhere counts as changed.
        if (S_ISLNK(st.st_mode)) item.kind = "link -> " + fs::read_symlink(it->path(), ec).string();
        else if (S_ISDIR(st.st_mode)) item.kind = "dir";
        else {
            // A 10-byte file with inode 77 becomes "file 10 77"; the same content under a new
            // inode is a different item.
            item.kind = "file " + std::to_string(st.st_size) + " " + std::to_string(st.st_ino);        }
        out[it->path().string()] = item;
    }
    return out;
}

// Bytes of the files (by device and inode) that were there before and are nowhere now.
std::int64_t vanishedBytes(const std::map<std::string, Item>& before, const std::map<std::string, Item>& after) {
    // Compared by inode, not by path: a file that was renamed, or that keeps another hard link in
    // the snapshot, is still there and adds nothing.
    std::set<std::pair<dev_t, ino_t>> still;
    for (const auto& [path, item] : after) still.insert(item.inode);
    // Keyed by inode so that two hard links that vanish together are summed once. Folders are not
    // filtered out, so the blocks of a vanished folder count too.
    std::map<std::pair<dev_t, ino_t>, std::int64_t> gone;
    for (const auto& [path, item] : before)
        if (item.inode.second != 0 && !still.contains(item.inode)) gone[item.inode] = item.size;
    std::int64_t sum = 0;
    for (const auto& [inode, size] : gone) sum += size;
    return sum;
}

// A sandbox machine: a system root with the folders of both profiles, a home, a work folder with links.
struct World {
    // Members are initialised in the order they are declared: the sandbox must come first because
    // the paths below are made in it, and `env` last because it takes those paths. Destruction
    // runs the other way round, so `env` goes while the sandbox still exists.
    Sandbox box;
    std::string home = box.dir("home");
    std::string sys = box.dir("sys");
    std::string work = box.dir("work");
    // Only the path is formed here. The tests take the existence of this file as the sign that the
    // fake osascript was run, so nothing in the setup may create it.
    std::string log = box.path("osascript.log");
    ScopedEnv env;

    // The environment is set in the initialiser list, before the body fills the folders, and stays
    // set for as long as the World lives.
    explicit World(const std::string& profile)
        : env{{"HOME", home}, {"VELARIN_SYSROOT", sys}, {"VELARIN_PROFILE", profile}, {"FAKE_OSASCRIPT_LOG", log},
              {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"TMPDIR", box.dir("tmp")}} {
        // copy_file does not create parent folders, so this one has to exist first.
        box.dir("sys/usr/bin");
        fs::copy_file(FAKE_OSASCRIPT, box.path("sys/usr/bin/osascript"));
        ::chmod(box.path("sys/usr/bin/osascript").c_str(), 0755);
        // Each system folder gets a 3-byte file, so that a wrongly accepted request for it has
        // something to lose and the snapshots differ.
        for (const char* f : {"home/other/doc", "root/.profile", "boot/vmlinuz", "opt/app/run", "srv/www/index",
                              "mnt/disk/x", "media/usb/x", "tmp/x", "lib/x", "lib64/x", "var/log/syslog",
                              "var/cache/c", "usr/local/bin/tool", "usr/lib/libc.so", "System/x", "Users/x",
                              "Applications/x", "Library/Preferences/p", "private/var/x"})
            box.file("sys/" + std::string(f), 3);
        // Gives the account `other` the home /home/other, which is one of the paths the Linux row
        // of kCases asks for.
        velarin::testing::write(box.path("sys/etc/passwd"), "other:x:1000:1000::/home/other:/bin/sh\n");
        for (const char* f : {"Documents/d", "Desktop/d", "Library/l", "notes.txt"}) box.file("home/" + std::string(f), 5);
        box.dir("home/.local/share/Trash/files");
        box.dir("home/.local/share/Trash/info");
        box.file("work/file.txt", 10);
        box.file("work/dir/file", 20);
        box.file("work/folder/inner/f", 30);
        // The target comes first, the name of the link second. These links lead out of the work
        // folder into the home and the system root, so a delete that followed one would hit files
        // no case allows to go.
        box.symlink(home, "work/link-home");
        box.symlink(sys, "work/link-sys");
        box.symlink(box.path("work/dir"), "work/link-dir");
    }

    // Replaces $H, $S and $W by the sandbox paths: "$W/link-dir//" becomes the work folder plus
    // "/link-dir//". Slashes, dots and NUL bytes pass through untouched, since they are what the
    // cases are about.
    std::string expand(const std::string& text) const {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '$' && i + 1 < text.size()) {
                // Consumes the letter after the dollar sign. A letter other than H, S or W stands
                // for itself, and a dollar sign at the very end is kept because the size check
                // above fails.
                char c = text[++i];
                out += c == 'H' ? home : c == 'S' ? sys : c == 'W' ? work : std::string(1, c);
            } else {
                out += text[i];
            }
        }
        return out;
    }
};

// Accepts the Trash locations of both profiles whichever one is active. The prefix has no closing
// slash, so the folder itself matches as well as what lies in it.
bool trashPath(const std::string& path, const World& w) {
    return path.starts_with(w.home + "/.Trash") || path.starts_with(w.home + "/.local/share/Trash");
}

// One row of the table: the request, what it may remove and how many paths it must refuse. Rows
// run under both profiles unless they name their own.
struct Case {
    const char* what;
    std::vector<std::string> paths;  // $H home, $S system root, $W work folder
    std::vector<std::string> gone;   // what may disappear, with everything below it
    std::size_t failed;              // how many paths end in "failed"
    const char* message;             // part of "error"; "" for none
    std::vector<std::string> profiles = {"linux", "macos"};
};

// Built from a count and a character, because a string made from the literal "\0" would stop at
// the first NUL and be empty. It is defined before kCases, whose initialiser uses it.
const std::string kNul(1, '\0');

// Failures are counted per path as asked, so the seven spellings of the three protected roots give
// 7. In the last row a second spelling of a deleted file and a path that does not exist are no
// failures, hence 0.
const Case kCases[] = {
    {"a link with a trailing slash is removed as a link", {"$W/link-home/", "$W/link-dir//"}, {"$W/link-home", "$W/link-dir"}, 0, ""},
    {"a dot-dot after a link", {"$W/link-home/..", "$W/link-dir/../file.txt"}, {}, 2, "“..”"},
    {"a dot after a link", {"$W/link-home/.", "$W/./file.txt"}, {}, 2, "“.”"},
    {"a NUL ends the string early", {"$H" + kNul, "$S/usr" + kNul, "$S/" + kNul, "$W/file.txt" + kNul + "x"}, {}, 4, "NUL"},
    {"a relative path", {"home", "work/file.txt", ""}, {}, 3, "not an absolute path"},
    {"a link in the parent chain", {"$W/link-dir/file", "$W/link-sys/usr/lib/libc.so", "$W/link-home/notes.txt"}, {}, 3, "symbolic link"},
    {"a file in the middle of the path", {"$W/file.txt/x"}, {}, 1, "Not a directory"},
    {"a name too long to look at", {"$W/" + std::string(300, 'a')}, {}, 1, "File name too long"},
    {"the root, the system root and the home folder", {"/", "//", "$S", "$S/", "$H", "$H/", "$H//"}, {}, 7, "never deleted"},
    {"the system folders of Linux",
     {"$S/home", "$S/root", "$S/boot", "$S/opt", "$S/srv", "$S/mnt", "$S/media", "$S/tmp", "$S/lib", "$S/lib64",
      "$S/var/log", "$S/var/cache", "$S/usr/local", "$S/usr/lib", "$S/home/other", "$H/Documents", "$H/Desktop/"},
     {}, 17, "never deleted", {"linux"}},
    {"the system folders of macOS",
     {"$S/System", "$S/Users", "$S/Library", "$S/Applications", "$S/private/var", "$S/usr", "$H/Library", "$H/Documents"},
     {}, 8, "never deleted", {"macos"}},
    {"what may go goes, once", {"$W/file.txt", "$W//file.txt/", "$W/folder", "$W/missing", "$H/Documents/d"},
     {"$W/file.txt", "$W/folder", "$H/Documents/d"}, 0, ""},
};

// Runs ten rows under two profiles and two rows under one, each with and without the Trash: 10 * 2
// * 2 + 2 * 2 = 44 requests.
TEST(DeletionAttack, NothingOutsideTheAskedPathsChanges) {
    for (const Case& c : kCases) {
        for (const std::string& profile : c.profiles) {
            for (bool toTrash : {false, true}) {
                // A new World for each combination, because a delete changes the tree and the next
                // request must start from a full one.
                World w(profile);
                std::vector<std::string> paths;
                for (const std::string& p : c.paths) paths.push_back(w.expand(p));
                std::vector<std::string> gone;
                for (const std::string& g : c.gone) gone.push_back(w.expand(g));
                const std::string label = std::string(c.what) + " / " + profile + (toTrash ? " / trash" : "");

                auto before = snapshot(w.box.root());
                RecordingContext context;
                // The answer is encoded first, so the checks read the fields by the names a client
                // receives. The administrator is allowed here, which gives the check for the
                // password log below its meaning.
                Value r = velarin::protocol::encode(deleteItems(paths, toTrash, /*allowAdmin=*/true, context));
                auto after = snapshot(w.box.root());

                for (const auto& [path, item] : before) {
                    // The slash is added before comparing so that an entry covers its own subtree
                    // but not a neighbour whose name merely starts the same way, as "file.txt2"
                    // does beside "file.txt".
                    const bool mayGo = std::any_of(gone.begin(), gone.end(), [&](const std::string& g) {
                        return path == g || path.starts_with(g + "/");
                    });
                    // A move to the Trash changes these folders legitimately, and the log has a
                    // check of its own.
                    if (trashPath(path, w) || path == w.log) continue;
                    auto now = after.find(path);
                    // An entry covered by `gone` must really have disappeared, so a request that
                    // deletes too little fails as well as one that deletes too much.
                    if (mayGo) EXPECT_TRUE(now == after.end()) << label << ": still there: " << path;
                    else EXPECT_TRUE(now != after.end() && now->second == item) << label << ": changed: " << path;
                }
                // The loop above walks only the old entries; this one finds what is new, such as a
                // temporary file left behind.
                for (const auto& [path, item] : after)
                    EXPECT_TRUE(before.contains(path) || trashPath(path, w)) << label << ": appeared: " << path;
                // A file renamed into the Trash keeps its inode and is found again in `after`, so
                // it must add nothing to "freed".
                EXPECT_EQ(at(r, "freed"), Value(vanishedBytes(before, after))) << label;
                EXPECT_EQ(listAt(r, "failed").size(), c.failed) << label;
                EXPECT_NE(at(r, "error").asString()->find(c.message), std::string::npos) << label << ": " << *at(r, "error").asString();
                EXPECT_FALSE(fs::exists(w.log)) << label << ": asked for a password";
            }
        }
    }
}

TEST(DeletionAttack, FreedCountsOnlyWhatHardLinksGiveBack) {
    World w("linux");
    const std::string a = w.box.file("work/a.bin", 100);
    ASSERT_EQ(::link(a.c_str(), w.box.path("work/b.bin").c_str()), 0);
    // Measured through the first name while it exists; both names share one inode, so this is also
    // what the second will give back.
    const std::int64_t bSpace = onDisk(a);
    RecordingContext context;
    EXPECT_EQ(at(velarin::protocol::encode(deleteItems({a}, false, false, context)), "freed"), Value(0));  // the other link keeps it
    EXPECT_EQ(at(velarin::protocol::encode(deleteItems({w.box.path("work/b.bin")}, false, false, context)), "freed"), Value(bSpace));

    // Both links inside one folder: the folder gives the file back once.
    const std::string c = w.box.file("work/pair/c.bin", 70);
    ASSERT_EQ(::link(c.c_str(), w.box.path("work/pair/d.bin").c_str()), 0);
    // Has to be measured before the delete, when the folder is still there.
    const std::int64_t pairSpace = duBytes(w.box.path("work/pair"));
    EXPECT_EQ(at(velarin::protocol::encode(deleteItems({w.box.path("work/pair")}, false, false, context)), "freed"), Value(pairSpace));
}

TEST(DeletionAttack, DuplicatesAreCheckedAgainstTheirScan) {
    World w("linux");
    const std::string a = w.box.file("work/a.jpg", 50);
    const std::string b = w.box.file("work/b.jpg", 50);
    const std::string c = w.box.file("work/c.jpg", 50);
    // Builds the record a scan would have made from the present state of the file, so a group is
    // up to date unless the test alters it afterwards.
    auto scanned = [](const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return velarin::ScannedFile{path, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec), velarin::identityOf(st)};
    };
    // The file c stands first, so index 0 below changes its record and leaves that of a correct.
    CopyGroup changed = {scanned(c), scanned(a)};
    const std::int64_t aSpace = onDisk(a);
    changed[0].modified -= 10;  // c was written again after the scan

    RecordingContext context;
    // Both members of the first group are asked for: a goes while b remains, then b is refused as
    // the last one. c is refused because its recorded time is 10 seconds off. That makes two
    // failures, and only the space of a is freed.
    Value r = velarin::protocol::encode(deleteItems({a, b, c}, false, true, context, {{scanned(a), scanned(b)}, changed}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));  // the last copy of its group stays
    EXPECT_TRUE(fs::exists(c));
    EXPECT_EQ(at(r, "freed"), Value(aSpace));
    ASSERT_EQ(listAt(r, "failed").size(), 2u);
    EXPECT_NE(at(r, "error").asString()->find("last copy"), std::string::npos);
    EXPECT_NE(at(r, "error").asString()->find("changed since it was scanned"), std::string::npos);
    EXPECT_FALSE(fs::exists(w.log));  // refusals never reach the privileged retry

    // A "copy" that is the same file under another name is no copy.
    const std::string d = w.box.file("work/d.jpg", 50);
    // Both names lead to one inode, so deleting d on the strength of e would rely on a copy that
    // does not exist separately.
    ASSERT_EQ(::link(d.c_str(), w.box.path("work/e.jpg").c_str()), 0);
    r = velarin::protocol::encode(deleteItems({d}, false, false, context, {{scanned(d), scanned(w.box.path("work/e.jpg"))}}));
    EXPECT_TRUE(fs::exists(d));
    EXPECT_NE(at(r, "error").asString()->find("last copy"), std::string::npos);
}

TEST(DeletionAttack, TrashFoldersThatAreLinksAreNeverFollowed) {
    for (const char* profile : {"linux", "macos"}) {
        World w(profile);
        w.box.file("victim/precious", 9);
        const std::string items = std::string(profile) == "linux" ? "home/.local/share/Trash/files" : "home/.Trash";
        // The real folder must make way before a link can take its name. Under macOS nothing was
        // created there, and remove_all accepts a missing path.
        fs::remove_all(w.box.path(items));
        w.box.symlink(w.box.path("victim"), items);
        RecordingContext context;
        Value r = velarin::protocol::encode(emptyTrash(context));
        EXPECT_TRUE(fs::exists(w.box.path("victim/precious"))) << profile;
        EXPECT_EQ(at(r, "freed"), Value(0));
        EXPECT_NE(at(r, "error").asString()->find("symbolic link"), std::string::npos) << profile;

        // Nor does a move into it put anything where the link points.
        velarin::protocol::encode(deleteItems({w.box.path("work/file.txt")}, true, false, context));
        EXPECT_FALSE(fs::exists(w.box.path("victim/file.txt"))) << profile;
    }
}

TEST(DeletionAttack, ATreeDeeperThanTheDescriptorLimitGoes) {
    World w("linux");
    int fd = ::open(w.box.dir("work/deep").c_str(), O_RDONLY | O_DIRECTORY);
    // Each level is made and opened relative to the one above, since a full path of 30000 times
    // "/d" is 60000 bytes, far over the 4096 Linux accepts in one path. The parent is closed at
    // each step, so at most two of these descriptors are open together.
    for (int i = 0; i < 30000; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(file, "12345", 5), 5);
    ::close(file);
    ::close(fd);
    const std::int64_t space = duBytes(w.box.path("work/deep"));
    RecordingContext context;
    Value r = velarin::protocol::encode(deleteItems({w.box.path("work/deep")}, false, false, context));
    EXPECT_FALSE(fs::exists(w.box.path("work/deep")));
    EXPECT_EQ(at(r, "freed"), Value(space));
    EXPECT_TRUE(listAt(r, "failed").empty());
}

// Mounts need root; each is taken down again whatever the test does.
struct Mounts {
    // Holds only mounts that succeeded, in the order they were made. The destructor works
    // backwards, because a later mount may lie inside an earlier one.
    std::vector<std::string> points;
    // Returns false instead of failing the test, so that the caller can skip where mounting is not
    // permitted even for root.
    bool tmpfs(const std::string& at) {
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=4m") != 0) return false;
        points.push_back(at);
        return true;
    }
    bool bind(const std::string& from, const std::string& at) {
        // The kernel ignores the file system type and the data for a bind mount, hence the null
        // pointers. Such a mount keeps the device number of its source, so comparing device
        // numbers alone does not reveal it.
        if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        points.push_back(at);
        return true;
    }
    ~Mounts() {
        // MNT_DETACH takes the mount out of the tree at once even if something still has a file
        // open on it.
        for (auto it = points.rbegin(); it != points.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }
};

TEST(DeletionAttack, NeverCrossesIntoAnotherFileSystem) {
    if (::getuid() != 0) GTEST_SKIP() << "mounting needs root";
    World w("linux");
    // Declared after the World so that it is destroyed first: the mounts must be gone before the
    // sandbox is.
    Mounts mounts;
    if (!mounts.tmpfs(w.box.dir("work/m/disk"))) GTEST_SKIP() << "cannot mount here";
    // Written after the mount, so the file lies on the tmpfs and not in the folder hidden beneath
    // it.
    w.box.file("work/m/disk/inside.txt", 40);
    w.box.file("work/m/beside.txt", 8);
    ASSERT_TRUE(mounts.bind(w.box.path("work/dir"), w.box.dir("work/b/view")));
    w.box.file("work/b/own.txt", 6);
    // A separate volume for the Trash case: a rename cannot carry a file from here to the home
    // folder.
    ASSERT_TRUE(mounts.tmpfs(w.box.dir("work/other-volume")));
    const std::string far = w.box.file("work/other-volume/far.bin", 5000);

    // By way of the Trash, a folder holding a mount is not moved: the mount would go along.
    RecordingContext context;
    Value r = velarin::protocol::encode(deleteItems({w.box.path("work/m")}, true, true, context));
    EXPECT_TRUE(fs::exists(w.box.path("work/m/beside.txt")));
    EXPECT_EQ(listAt(r, "failed").size(), 1u);

    // Taken after the refused move, so that the two snapshots enclose just the two calls whose
    // "freed" values are added up below.
    auto before = snapshot(w.box.root());
    const std::int64_t leftSpace = onDisk(w.box.path("work/m/beside.txt")) + onDisk(w.box.path("work/b/own.txt"));
    const std::int64_t farSpace = onDisk(far);
    // Unlike the move to the Trash, a permanent delete clears what lies beside a mount. The
    // folders m and b must stay to hold their mount points, so all three paths are reported as
    // failed while the two small files are freed.
    r = velarin::protocol::encode(deleteItems({w.box.path("work/m"), w.box.path("work/b"), w.box.path("work/m/disk")}, false, true, context));
    Value trashed = velarin::protocol::encode(deleteItems({far}, true, true, context));
    auto after = snapshot(w.box.root());

    EXPECT_TRUE(fs::exists(w.box.path("work/m/disk/inside.txt")));
    EXPECT_TRUE(fs::exists(w.box.path("work/dir/file")));  // seen through the bind mount, never deleted
    EXPECT_FALSE(fs::exists(w.box.path("work/m/beside.txt")));
    EXPECT_FALSE(fs::exists(w.box.path("work/b/own.txt")));
    EXPECT_FALSE(fs::exists(far));  // the Trash could not take it; the user's rights could
    EXPECT_EQ(*at(r, "freed").asInt() + *at(trashed, "freed").asInt(), vanishedBytes(before, after));
    EXPECT_EQ(at(r, "freed"), Value(leftSpace));
    EXPECT_EQ(at(trashed, "freed"), Value(farSpace));
    EXPECT_TRUE(listAt(trashed, "failed").empty());
    EXPECT_EQ(listAt(r, "failed").size(), 3u);
    const std::string& error = *at(r, "error").asString();
    EXPECT_NE(error.find("holds the mount point “" + w.box.path("work/m/disk") + "”"), std::string::npos) << error;
    EXPECT_NE(error.find("is a mount point and is never deleted"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(w.log));  // a mount is never handed to the administrator's rm
}

TEST(DeletionAttack, WhatCannotBeLookedAtIsAFailure) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    World w("linux");
    // Root owns the folder, and mode 0700 keeps other users from looking up names inside it, so
    // even the status of the file is denied to them.
    w.box.file("work/closed/secret", 4);
    ::chmod(w.box.path("work/closed").c_str(), 0700);
    const std::string path = w.box.path("work/closed/secret");
    // Only a number is handed back, so both conditions are folded into 1 or 0 and asserted
    // outside.
    std::int64_t ok = velarin::testing::runUnprivileged([&] {
        RecordingContext context;
        Value r = velarin::protocol::encode(deleteItems({path}, false, false, context));
        return std::int64_t{listAt(r, "failed").size() == 1 &&
                            at(r, "error").asString()->find("Permission denied") != std::string::npos};
    });
    EXPECT_EQ(ok, 1);
    // Checked as root again, which can see into the closed folder, so a missing file here would
    // really have been deleted.
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
