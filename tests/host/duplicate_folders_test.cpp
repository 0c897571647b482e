#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <functional>
#include <thread>

#include "host/delete/deleter.h"
#include "host/delete/folder_check.h"
#include "host/delete/link_copies.h"
#include "host/scan/duplicates.h"
#include "protocol/methods.h"
#include "tests/fixtures/recording_context.h"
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

// Writes `text` to the file `rel` (parents made).
void writeFolderFixture(const Sandbox& box, const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(box.path(rel)).parent_path());
    const int fd = ::open(box.path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// A small tree with what a folder comparison must take in: files in a subfolder, an empty file, an empty
// folder, a link, and what the file scan does not look at (a hidden file, a tool folder).
void photoTree(const Sandbox& box, const std::string& at) {
    writeFolderFixture(box, at + "/.meta", "m");
    writeFolderFixture(box, at + "/node_modules/lib.js", "js");
    writeFolderFixture(box, at + "/a.jpg", std::string(3000, 'a'));
    writeFolderFixture(box, at + "/b.jpg", std::string(3000, 'b'));
    writeFolderFixture(box, at + "/raw/c.raw", std::string(5000, 'c'));
    writeFolderFixture(box, at + "/raw/empty", "");
    box.dir(at + "/raw/none");
    box.symlink("a.jpg", at + "/latest");
}

Value scanFolders(const Sandbox& box, const std::string& root, std::int64_t minSize = 1) {
    RecordingContext context;
    return std::get<Value>(wire::StandardCodec::decodeResponse(wire::StandardCodec::encodeResponse(
        velarin::protocol::encode(scanDuplicates(box.path(root), minSize, "/nowhere", context)))));
}

std::vector<std::vector<std::string>> folderGroupsOf(const Sandbox& box, const Value& answer) {
    std::vector<std::vector<std::string>> out;
    for (const Value& g : listAt(answer, "folderGroups")) {
        std::vector<std::string> paths;
        for (const Value& p : *at(g, "paths").asList()) paths.push_back(p.asString()->substr(box.root().size() + 1));
        out.push_back(paths);
    }
    return out;
}

std::vector<std::string> filePathsOf(const Sandbox& box, const Value& answer) {
    std::vector<std::string> out;
    for (const Value& g : listAt(answer, "groups"))
        for (const std::string& p : column(listAt(g, "files"), "path")) out.push_back(p.substr(box.root().size() + 1));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DuplicateFolders, FoldersWithOneTreeAreOneGroupAndTheirFilesAreNotListedAgain) {
    Sandbox box;
    photoTree(box, "r/photos");
    photoTree(box, "r/old backup");
    writeFolderFixture(box, "r/elsewhere/a-copy.jpg", std::string(3000, 'a'));
    // The default threshold of a megabyte leaves no file group, but folders are compared whole.
    for (std::int64_t minSize : {std::int64_t{1}, std::int64_t{1} << 20}) {
        SCOPED_TRACE(minSize);
        const Value r = scanFolders(box, "r", minSize);
        ASSERT_EQ(folderGroupsOf(box, r), (std::vector<std::vector<std::string>>{{"r/old backup", "r/photos"}}));
        const Value& group = listAt(r, "folderGroups")[0];
        EXPECT_EQ(at(group, "files"), Value(6));
        EXPECT_EQ(at(group, "size"), Value(11003));
        EXPECT_EQ(at(group, "wasted"), Value(11003));
        EXPECT_EQ(at(group, "states").asList()->size(), 2u);
        EXPECT_EQ(at(r, "wasted"), Value(11003));
        // The copy outside the folders has no partner left to be listed with.
        EXPECT_EQ(filePathsOf(box, r), std::vector<std::string>{});
    }
}

// Folders alike hold the same names with the same contents, recursively; anything else tells them apart.
TEST(DuplicateFolders, ATreeThatDiffersAnywhereIsNoGroup) {
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> change;  // made to r/two
    };
    const std::vector<Case> cases = {
        {"one file's content", [](const Sandbox& b) { writeFolderFixture(b, "r/two/raw/c.raw", std::string(4999, 'c') + "d"); }},
        {"one name", [](const Sandbox& b) { std::filesystem::rename(b.path("r/two/b.jpg"), b.path("r/two/B.jpg")); }},
        {"an empty folder more", [](const Sandbox& b) { b.dir("r/two/raw/none/deeper"); }},
        {"an empty folder less", [](const Sandbox& b) { std::filesystem::remove(b.path("r/two/raw/none")); }},
        {"an empty file more", [](const Sandbox& b) { writeFolderFixture(b, "r/two/raw/also-empty", ""); }},
        {"a link's target", [](const Sandbox& b) {
             std::filesystem::remove(b.path("r/two/latest"));
             b.symlink("b.jpg", "r/two/latest");
         }},
        {"a file where the other has a link", [](const Sandbox& b) {
             std::filesystem::remove(b.path("r/two/latest"));
             writeFolderFixture(b, "r/two/latest", "a.jpg");
         }},
        {"a hidden file more", [](const Sandbox& b) { writeFolderFixture(b, "r/two/.notes", "x"); }},
        {"a tool folder's file changed", [](const Sandbox& b) { writeFolderFixture(b, "r/two/node_modules/lib.js", "JS"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        photoTree(box, "r/one");
        photoTree(box, "r/two");
        c.change(box);
        const Value r = scanFolders(box, "r");
        // Their subfolders may still be alike; the two folders are not.
        for (const std::vector<std::string>& group : folderGroupsOf(box, r))
            EXPECT_NE(group, (std::vector<std::string>{"r/one", "r/two"}));
        // The files still equal are listed as files.
        const std::vector<std::string> files = filePathsOf(box, r);
        EXPECT_NE(std::find(files.begin(), files.end(), "r/one/a.jpg"), files.end());
    }
}

TEST(DuplicateFolders, OfNestedFoldersAlikeTheOutermostAreTheGroup) {
    Sandbox box;
    photoTree(box, "r/2023/trip");
    writeFolderFixture(box, "r/2023/list.txt", "one\n");
    photoTree(box, "r/copy of 2023/trip");
    writeFolderFixture(box, "r/copy of 2023/list.txt", "one\n");
    photoTree(box, "r/third/trip");  // alike the two trips, but in a folder unlike the others
    const Value r = scanFolders(box, "r");
    std::vector<std::vector<std::string>> groups = folderGroupsOf(box, r);
    std::sort(groups.begin(), groups.end());
    // The trips inside the outer pair are part of it and not listed again; the third, elsewhere, is listed
    // beside the first of them, which stands for both.
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"r/2023", "r/copy of 2023"}, {"r/2023/trip", "r/third/trip"}}));
    EXPECT_EQ(filePathsOf(box, r), std::vector<std::string>{});

    photoTree(box, "r/fourth/trip");
    writeFolderFixture(box, "r/fourth/own", "four");
    groups = folderGroupsOf(box, scanFolders(box, "r"));
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"r/2023", "r/copy of 2023"},
                                                            {"r/2023/trip", "r/fourth/trip", "r/third/trip"}}));
    // Holding nothing else, the folders around the trips are alike themselves, and they are the group.
    std::filesystem::remove(box.path("r/fourth/own"));
    groups = folderGroupsOf(box, scanFolders(box, "r"));
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"r/2023", "r/copy of 2023"}, {"r/fourth", "r/third"}}));
}

TEST(DuplicateFolders, ThreeCopiesAreOneGroupAndAFolderSeenTwiceIsOnce) {
    Sandbox box;
    photoTree(box, "r/a");
    photoTree(box, "r/b");
    photoTree(box, "r/c");
    Value r = scanFolders(box, "r");
    ASSERT_EQ(folderGroupsOf(box, r), (std::vector<std::vector<std::string>>{{"r/a", "r/b", "r/c"}}));
    EXPECT_EQ(at(listAt(r, "folderGroups")[0], "wasted"), Value(22006));

    // Given twice, as two roots, one folder is not its own copy.
    Sandbox one;
    photoTree(one, "only");
    RecordingContext context;
    r = std::get<Value>(wire::StandardCodec::decodeResponse(wire::StandardCodec::encodeResponse(velarin::protocol::encode(
        scanDuplicates(std::vector<std::string>{one.path("only"), one.path("only") + "/"}, 1, "/nowhere", context)))));
    EXPECT_TRUE(listAt(r, "folderGroups").empty());
}

// The folder groups of a scan of `root`, as a deletion sends them back.
std::vector<velarin::protocol::ScannedFolders> scannedFolderGroups(const Sandbox& box, const std::string& root) {
    std::vector<velarin::protocol::ScannedFolders> out;
    for (const auto& group : velarin::protocol::decode<velarin::protocol::Duplicates>(scanFolders(box, root)).folderGroups)
        out.push_back(velarin::protocol::request::asScanned(group));
    return out;
}

// Writes `text` over the file and puts its modification and access times back as they were.
void rewriteKeepingTimes(const std::string& path, const std::string& text) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// A folder is deleted only while every entry in it is exactly as scanned and another folder of its group
// still stands unchanged; otherwise it is refused with the first difference, and nothing in it is touched.
TEST(DuplicateFolders, AFolderChangedSinceTheScanIsNotDeleted) {
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> change;  // between the scan and the deletion
        std::vector<std::string> asked;              // relative to the sandbox
        bool deleted;                                // r/b went
        const char* said;                            // in the error when it stays
    };
    const std::vector<Case> cases = {
        {"unchanged", [](const Sandbox&) {}, {"r/b"}, true, ""},
        {"asked for with a trailing slash", [](const Sandbox&) {}, {"r/b/"}, true, ""},
        {"a file added", [](const Sandbox& b) { writeFolderFixture(b, "r/b/raw/new.txt", "n"); }, {"r/b"}, false, "raw/new.txt"},
        {"a file removed", [](const Sandbox& b) { std::filesystem::remove(b.path("r/b/raw/c.raw")); }, {"r/b"}, false, "removed"},
        {"a file rewritten, its times put back",
         [](const Sandbox& b) { rewriteKeepingTimes(b.path("r/b/a.jpg"), std::string(3000, 'z')); }, {"r/b"}, false, "a.jpg"},
        {"a file swapped for a link", [](const Sandbox& b) {
             std::filesystem::remove(b.path("r/b/b.jpg"));
             b.symlink("/etc/hostname", "r/b/b.jpg");
         }, {"r/b"}, false, "b.jpg"},
        {"an empty folder added", [](const Sandbox& b) { b.dir("r/b/raw/none/deeper"); }, {"r/b"}, false, "raw/none"},
        {"a second name made for a file in it", [](const Sandbox& b) {
             ASSERT_EQ(::link(b.path("r/b/a.jpg").c_str(), b.path("outside.jpg").c_str()), 0);
         }, {"r/b"}, false, "a.jpg"},
        {"the folder kept changed", [](const Sandbox& b) { rewriteKeepingTimes(b.path("r/a/a.jpg"), std::string(3000, 'y')); },
         {"r/b"}, false, "last folder"},
        {"both asked for: the second is the last", [](const Sandbox&) {}, {"r/a", "r/b"}, false, "last folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        photoTree(box, "r/a");
        photoTree(box, "r/b");
        const std::vector<velarin::protocol::ScannedFolders> folders = scannedFolderGroups(box, "r");
        ASSERT_EQ(folders.size(), 1u);
        // Past the clock tick of the files just made, so that a change made now is told from what the scan saw.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(box);
        std::vector<std::string> paths;
        for (const std::string& rel : c.asked) paths.push_back(box.path(rel));
        RecordingContext context;
        const velarin::protocol::DeleteAnswer answer =
            velarin::deletion::deleteItems(paths, false, false, context, {}, {}, folders);
        EXPECT_EQ(std::filesystem::exists(box.path("r/b")), !c.deleted) << answer.error;
        if (c.deleted) {
            EXPECT_TRUE(answer.failed.empty()) << answer.error;
            EXPECT_GT(answer.freed, 0);
        } else {
            EXPECT_NE(answer.error.find(c.said), std::string::npos) << answer.error;
            // What stays is whole: the deletion touched nothing in it.
            EXPECT_TRUE(std::filesystem::exists(box.path("r/b/raw/none")) || std::string(c.name) == "a file removed");
        }
        EXPECT_TRUE(std::filesystem::exists(box.path("r/a/raw/c.raw")) || c.asked.size() == 2);
    }
}

// Only the folders of a group, and the copies of a file group, go in a deletion among duplicates.
TEST(DuplicateFolders, ADeletionAmongFolderGroupsTakesNothingElse) {
    Sandbox box;
    photoTree(box, "r/a");
    photoTree(box, "r/b");
    writeFolderFixture(box, "r/other/note.txt", "keep me");
    const auto folders = scannedFolderGroups(box, "r");
    RecordingContext context;
    const velarin::protocol::DeleteAnswer answer = velarin::deletion::deleteItems(
        {box.path("r/other"), box.path("r/b/raw")}, false, false, context, {}, {}, folders);
    EXPECT_EQ(answer.failed.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(box.path("r/other/note.txt")));
    EXPECT_TRUE(std::filesystem::exists(box.path("r/b/raw/c.raw")));
}

// Replacing a folder by links replaces its files, each by a link to its place in the folder kept, and only
// while both folders are as scanned.
TEST(DuplicateFolders, AFolderIsReplacedByLinksFileByFileWhileUnchanged) {
    Sandbox box;
    photoTree(box, "r/a");
    photoTree(box, "r/b");
    const auto folders = scannedFolderGroups(box, "r");
    RecordingContext context;
    velarin::deletion::FolderFiles files = velarin::deletion::filesOfFolders({box.path("r/b")}, folders, {}, [] { return false; });
    EXPECT_TRUE(files.refused.empty());
    std::vector<std::string> expected = {box.path("r/b/.meta"), box.path("r/b/a.jpg"), box.path("r/b/b.jpg"),
                                         box.path("r/b/node_modules/lib.js"), box.path("r/b/raw/c.raw")};
    EXPECT_EQ(files.paths, expected);  // the empty file gives nothing back
    const auto linked = velarin::deletion::linkCopies(files.paths, velarin::deletion::LinkKind::Hard, files.groups, context);
    EXPECT_EQ(linked.linked, expected) << linked.error;
    struct stat a {}, b {};
    ASSERT_EQ(::stat(box.path("r/a/raw/c.raw").c_str(), &a), 0);
    ASSERT_EQ(::stat(box.path("r/b/raw/c.raw").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);

    Sandbox later;
    photoTree(later, "r/a");
    photoTree(later, "r/b");
    const auto scannedLater = scannedFolderGroups(later, "r");
    writeFolderFixture(later, "r/b/raw/late.txt", "late");
    files = velarin::deletion::filesOfFolders({later.path("r/b")}, scannedLater, {}, [] { return false; });
    EXPECT_TRUE(files.paths.empty());
    ASSERT_EQ(files.refused, std::vector<std::string>{later.path("r/b")});
    EXPECT_NE(files.reasons.front().find("raw/late.txt"), std::string::npos) << files.reasons.front();
    EXPECT_NE(files.reasons.front().find("not replaced"), std::string::npos) << files.reasons.front();
}

}  // namespace
