// The disk analyser opens on the saved analysis of a folder at once, marked with its age, and the walk
// that checks it replaces it.

#include <gtest/gtest.h>

#include <QDateTime>

#include "app/features/disk/disk_page.h"
#include "tests/app/screen_fixture.h"

using namespace velarin::app;
using namespace velarin::app::test;

namespace {

// The name is what follows the last slash: "/home/sara/old" gives "old". A node counts as a folder
// only if it has children.
wire::Value savedNode(const std::string& path, std::int64_t size, wire::List children = {}) {
    // Entries in braces are evaluated left to right, so isDir looks at the children before they
    // are moved out. With the two swapped, each folder would be marked as a file.
    return wire::Map{{"name", path.substr(path.rfind('/') + 1)}, {"path", path}, {"size", size}, {"files", 1},
                     {"isDir", !children.empty()}, {"children", std::move(children)}};
}

// The time of the analysis sits on the root node, beside the fields of the tree.
wire::Value savedAnswer(std::int64_t analysed) {
    wire::Value tree = savedNode("/home/sara", 900, {savedNode("/home/sara/old", 900, {savedNode("/home/sara/old/f", 900)})});
    tree.asMap()->emplace("analysed", analysed);
    return tree;
}

// Differs from the saved tree in ways the tests can tell apart: old shrinks from 900 to 500 and
// new adds 1000, which makes 1500.
wire::Value freshAnswer() {
    return savedNode("/home/sara", 1500, {savedNode("/home/sara/old", 500, {savedNode("/home/sara/old/f", 500)}),
                                          savedNode("/home/sara/new", 1000)});
}

class SavedDisk : public Screens {
protected:
    // Ten past nine this morning, local time.
    const std::int64_t analysed = QDateTime(QDate::currentDate(), QTime(9, 10)).toSecsSinceEpoch();
};

TEST_F(SavedDisk, TheSavedMapShowsAtOnceWithItsAgeAndTheCheckReplacesIt) {
    host.answers["savedDiskUsage"] = savedAnswer(analysed);
    host.answers["analyzeDisk"] = freshAnswer();
    // Holding the walk's answer keeps the page in the state between the saved map and the checked
    // one.
    host.held.insert("analyzeDisk");
    DiskAnalyzerPage& page = open<DiskAnalyzerPage>();
    DiskNotifier& disk = stores.disk();
    ASSERT_EQ(callsTo("analyzeDisk"), 1u) << "a folder analysed before is checked at once";
    EXPECT_EQ(disk.state().status, ScanStatus::scanning);
    ASSERT_NE(disk.state().result, nullptr);
    EXPECT_EQ(disk.state().result->size, 900);
    EXPECT_EQ(disk.savedAt(), analysed);
    EXPECT_EQ(page.subtitle(), "As of 09:10 · checking…");
    EXPECT_EQ(page.scanningView(), nullptr) << "the map, not the scanning view";
    EXPECT_EQ(page.bar(), nullptr) << "nothing is offered for deletion from a map not yet checked";
    // Drilled into a folder, the user stays there when the checked map comes.
    page.open(disk.state().result->children.front());
    settle();

    host.release("analyzeDisk");
    settle();
    EXPECT_EQ(disk.state().status, ScanStatus::done);
    // Zero means that the result on show does not come from a saved analysis.
    EXPECT_EQ(disk.savedAt(), 0);
    EXPECT_EQ(disk.state().result->size, 1500);
    EXPECT_EQ(disk.state().result->children.size(), 2u);
    EXPECT_EQ(page.subtitle().contains("As of"), false) << page.subtitle().toStdString();
    // The stack is the root and the opened folder. The folder is found again by path in the new
    // tree, so its size is 500 and no longer the saved 900.
    ASSERT_EQ(page.pathStack().size(), 2u);
    EXPECT_EQ(page.pathStack().back()->path, "/home/sara/old");
    EXPECT_EQ(page.pathStack().back()->size, 500);
}

TEST_F(SavedDisk, AFolderNeverAnalysedWaitsForTheUser) {
    // A time of 0 and no tree is how the host says nothing is saved, so the page offers a start
    // and walks nothing.
    host.answers["savedDiskUsage"] = wire::Map{{"analysed", 0}};
    DiskAnalyzerPage& page = open<DiskAnalyzerPage>();
    EXPECT_EQ(callsTo("savedDiskUsage"), 1u);
    EXPECT_EQ(callsTo("analyzeDisk"), 0u);
    EXPECT_NE(page.hero(), nullptr);
}

TEST_F(SavedDisk, ACheckThatFailsTakesTheSavedMapAway) {
    host.answers["savedDiskUsage"] = savedAnswer(analysed);
    // The error comes as an ordinary answer with an "error" entry, not as a failed call.
    host.answers["analyzeDisk"] = wire::Map{{"error", "not-found"}, {"path", "/home/sara"}, {"message", "gone"}};
    host.held.insert("analyzeDisk");
    DiskAnalyzerPage& page = open<DiskAnalyzerPage>();
    ASSERT_NE(stores.disk().state().result, nullptr);
    host.release("analyzeDisk");
    settle();
    EXPECT_EQ(stores.disk().state().status, ScanStatus::error);
    EXPECT_EQ(stores.disk().state().result, nullptr);
    EXPECT_NE(page.hero(), nullptr);
}

TEST_F(SavedDisk, ASavedTreeThatComesAfterTheWalkIsNotShown) {
    host.answers["savedDiskUsage"] = savedAnswer(analysed);
    // Turns the usual order round: the walk finishes first and the saved tree arrives second. The
    // size must stay 1500 and not fall back to 900.
    host.held.insert("savedDiskUsage");
    host.answers["analyzeDisk"] = freshAnswer();
    stores.disk().analyze("/home/sara");
    settle();
    host.release("savedDiskUsage");
    settle();
    EXPECT_EQ(stores.disk().state().result->size, 1500);
    EXPECT_EQ(stores.disk().savedAt(), 0);
}

}  // namespace
