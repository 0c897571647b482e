// The scan screens' parts that follow their store: what each shows after a stop, a failure, another
// folder or a clean; their keys; how screen readers hear them; and their item models.
#include <gtest/gtest.h>

#include <utility>

#include <QAbstractItemModelTester>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QTest>

#include "app/core/format/format.h"
#include "app/features/duplicates/duplicate_groups_view.h"
#include "app/features/duplicates/duplicates_page.h"
#include "app/features/junk/junk_page.h"
#include "app/features/junk/junk_results.h"
#include "app/features/large/large_files_page.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/search_field.h"
#include "tests/app/screen_fixture.h"

using namespace velarin::app;
using namespace velarin::app::test;

namespace {

// What QAbstractItemModelTester reports (it warns under its own category), collected while alive.
class ModelTestReports {
public:
    // Qt has one message handler for the whole process, so the handler found here is kept and must
    // be put back; instances that overlap have to end in reverse order. While one lives, messages
    // outside the model tester's category are dropped, not passed on to the previous handler.
    ModelTestReports() { previous_ = qInstallMessageHandler(&ModelTestReports::collect); }
    ~ModelTestReports() { qInstallMessageHandler(previous_); }
    // The list is static because Qt takes a plain function pointer as handler, with no room for an
    // object. It therefore outlives each instance, and a test has to clear it before it starts
    // counting.
    static QStringList& reports() {
        static QStringList all;
        return all;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext& where, const QString& message) {
        // The category is a C string that may be null, so it is checked before it is wrapped and
        // compared by its beginning.
        if (where.category && QByteArray(where.category).startsWith("qt.modeltest")) reports().append(message);
    }
    QtMessageHandler previous_;
};

// Fixture for the tests below, which share one course: put the host's answer in place, run the
// scan through its store, settle, open the page and read what it shows. The helpers find widgets
// by what the user sees or hears, so the tests do not depend on how a page is laid out.
class ScanScreens : public Screens {
protected:
    ScanScreens() {
        QApplication::setActiveWindow(&frame);  // the screens' keys work in the active window
        settle();
    }
    // The answer has to be in place before the scan asks for it; settling afterwards means that
    // callers find the store with its result.
    void scanJunk(wire::Value answer) {
        host.answers["scanJunk"] = std::move(answer);
        stores.junk().scan();
        settle();
    }
    // The total is 10 + 20 + 5 = 35. The first category is the one the tests reach as tile 0 and
    // open by its identifier, so the order matters.
    wire::Value junkReport() {
        return wire::Map{{"categories", wire::List{category("userCache", {file("/c/1", 10), file("/c/2", 20)}),
                                                   category("trash", {file("/t/1", 5)})}},
                         {"total", 35}};
    }
    // The visible ghost button named `name` inside `root`; none when there is none.
    GhostButton* ghost(QWidget& root, const QString& name) {
        // Visibility is asked relative to the root, so a button counts even if the root itself is
        // not on screen, while one hidden inside it is passed over. With several matches the first
        // one found is returned.
        for (GhostButton* b : root.findChildren<GhostButton*>())
            if (b->isVisibleTo(&root) && b->accessibleLabel() == name) return b;
        return nullptr;
    }
    // The whole text of a label has to match; a label that merely contains the text does not
    // count.
    bool showsText(QWidget& root, const QString& text) {
        for (const QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && label->text() == text) return true;
        return false;
    }
    // The key goes to the page itself, not to whichever widget has the focus; tests that type into
    // a field send their keys to that field instead.
    void key(QWidget& page, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&page, static_cast<Qt::Key>(key), mods);
        settle();
    }
};

// Holding back the host's answer stretches the moment between the start and the end of a clean, so
// that the button can be examined in each of the three phases.
TEST_F(ScanScreens, JunkScanAgainWaitsForTheCleanToEnd) {
    scanJunk(junkReport());
    JunkPage& junk = open<JunkPage>();
    GhostButton* again = ghost(junk, context.tr("common.rescan"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isActive());

    // With confirmation on, a dialog would stand between the call and the host, and the store
    // would not reach the cleaning state here.
    stores.settings().setConfirmDeletes(false);
    // The call is made but stays unanswered until it is released, which keeps the store in its
    // cleaning state.
    host.held.insert("deleteItems");
    junk.clean();
    settle();
    ASSERT_EQ(stores.junk().state().status, ScanStatus::cleaning);
    // The button is looked up again after each change of state, because the page may have replaced
    // the earlier one and left the old pointer dangling.
    again = ghost(junk, context.tr("common.rescan"));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isActive());  // pressable, it would do nothing
    EXPECT_FALSE(again->isEnabled());

    host.release("deleteItems");
    settle();
    again = ghost(junk, context.tr("common.rescan"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isActive());
}

TEST_F(ScanScreens, JunkHeroShowsThePermissionHintOnlyAfterAFailure) {
    JunkPage& junk = open<JunkPage>();
    // The hint differs by platform, so the test asks for it instead of spelling it out.
    const QString hint = platformPermissionHint(context.loc());
    ASSERT_NE(junk.hero(), nullptr);
    EXPECT_FALSE(showsText(junk, hint));

    // A method error makes the scan itself fail, unlike a report with nothing in it. The hero is
    // there before and after; only the failure adds the hint.
    host.answers["scanJunk"] = wire::MethodError{"io", "Operation not permitted", {}};
    stores.junk().scan();
    settle();
    ASSERT_NE(junk.hero(), nullptr);
    EXPECT_TRUE(showsText(junk, hint));
}

// The header is driven in two ways, opened by the press action a screen reader uses and closed by
// the space key, and both must end in the same expanded category and the same reported state.
TEST_F(ScanScreens, AJunkCategoryHeaderIsHeardAsAnExpandableButton) {
    scanJunk(junkReport());
    JunkPage& junk = open<JunkPage>();
    ASSERT_NE(junk.results(), nullptr);
    CategoryHeader& header = junk.results()->tiles()[0]->header();
    // Qt's accessibility cache owns this interface, so the test uses it throughout and never
    // deletes it.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&header);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->role(), QAccessible::Button);
    EXPECT_EQ(heard->text(QAccessible::Name), context.tr("junk.cat.userCache"));
    // The state is a copy taken at this moment, so it has to be read again after every change.
    QAccessible::State s = heard->state();
    EXPECT_TRUE(s.expandable);
    EXPECT_TRUE(s.collapsed);
    EXPECT_FALSE(s.expanded);
    EXPECT_FALSE(s.checkable);  // the category's check box is the only check box
    EXPECT_FALSE(s.checked);

    heard->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(junk.expandedCategory(), "userCache");
    s = heard->state();
    EXPECT_TRUE(s.expanded);
    EXPECT_FALSE(s.collapsed);
    EXPECT_FALSE(s.checked);
    QTest::keyClick(&header, Qt::Key_Space);  // the keyboard closes it again
    settle();
    EXPECT_EQ(junk.expandedCategory(), "");
    EXPECT_TRUE(heard->state().collapsed);
}

// What the user's exclusions left out is part of the summary of every scan screen, and only when there
// was something.
TEST_F(ScanScreens, TheSummarySaysHowManyEntriesTheExclusionsLeftOut) {
    const QString separator = factSeparator(context.loc());
    // One file is found and three entries were left out, so the subtitle is the found text, the
    // separator and the excluded text with the count 3.
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{file("/m/a.mov", 200'000'000, "mov")}}, {"excluded", 3}};
    stores.largeFiles().scan("/m", 100);
    settle();
    LargeFilesPage& large = open<LargeFilesPage>();
    const QString found = trCount("large.found", 1, context.loc(), {{"size", fmtBytes(200'000'000, context.loc())}});
    EXPECT_EQ(large.subtitle(), found + separator + trCount("scan.excluded", 3, context.loc()));
    // The same answer without the excluded count: the subtitle must shrink to the found text
    // alone, with no separator left hanging.
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{file("/m/a.mov", 200'000'000, "mov")}}};
    large.startScan();
    settle();
    EXPECT_EQ(large.subtitle(), found);
    // The page is deleted before another one is opened, and the pointer is cleared so that nothing
    // uses or deletes it a second time.
    delete page;
    page = nullptr;

    host.answers["scanDuplicates"] =
        wire::Map{{"groups", wire::List{group({file("/d/1", 10), file("/d/2", 10)})}}, {"excluded", 1}};
    stores.duplicates().scan("/d");
    settle();
    DuplicatesPage& dupes = open<DuplicatesPage>();
    // Only the ending is compared, because the figures about the groups before it are not what
    // this test is about.
    EXPECT_TRUE(dupes.subtitle().endsWith(separator + trCount("scan.excluded", 1, context.loc())))
        << dupes.subtitle().toStdString();
}

TEST_F(ScanScreens, AFilterThatHidesEveryFileOfAStoppedScanSaysSoAndAgreesWithTheCount) {
    wire::List videos;
    // Nine files of 200,000,000 bytes add up to the 1,800,000,000 that the subtitle must name.
    for (int i = 0; i < 9; ++i) videos.push_back(file("/m/" + std::to_string(i) + ".mov", 200'000'000, "mov"));
    host.answers["scanLargeFiles"] = wire::Map{{"items", std::move(videos)}, {"cancelled", true}};
    stores.largeFiles().scan("/m", 100);
    settle();
    LargeFilesPage& large = open<LargeFilesPage>();
    large.setFilter("doc");
    settle();
    // The subtitle counts what the scan found, not what the filter lets through, so it still says
    // nine while the list is empty.
    EXPECT_EQ(large.subtitle(), trCount("large.found", 9, context.loc(), {{"size", fmtBytes(1'800'000'000, context.loc())}}));
    ASSERT_NE(large.hero(), nullptr);
    EXPECT_NE(large.hero()->subtitle(), context.tr("common.stoppedEmpty"));  // nine were found
    EXPECT_EQ(large.hero()->subtitle(), context.tr("large.noneOfType"));
    GhostButton* all = ghost(large, context.tr("large.filters.all"));
    ASSERT_NE(all, nullptr);
    // The hero's button is the way out of the empty view: it sets the filter back, and all nine
    // rows return without another scan.
    all->click();
    settle();
    EXPECT_EQ(large.filter(), "all");
    ASSERT_NE(large.list(), nullptr);
    EXPECT_EQ(large.list()->model()->rowCount(), 9);

    // A stopped scan that found nothing at all still says it stopped before finding anything.
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{}}, {"cancelled", true}};
    large.startScan();
    settle();
    ASSERT_NE(large.hero(), nullptr);
    EXPECT_EQ(large.hero()->subtitle(), context.tr("common.stoppedEmpty"));
}

// The filter that matches nothing brings up the hero with its button, and the page is then
// measured at a small and at a large size.
TEST_F(ScanScreens, InTheSmallestWindowAHeroKeepsItsActionInSightAboveTheBar) {
    wire::List videos;
    for (int i = 0; i < 9; ++i) videos.push_back(file("/m/" + std::to_string(i) + ".mov", 200'000'000, "mov"));
    host.answers["scanLargeFiles"] = wire::Map{{"items", std::move(videos)}};
    stores.largeFiles().scan("/m", 100);
    settle();
    LargeFilesPage& large = open<LargeFilesPage>();
    large.resize(740, 580);  // the page's share of a 980 x 640 window
    large.setFilter("doc");
    settle();
    ASSERT_NE(large.hero(), nullptr);
    ASSERT_NE(large.bar(), nullptr);
    GhostButton* all = ghost(large, context.tr("large.filters.all"));
    ASSERT_NE(all, nullptr);
    // Widgets with different parents have different coordinates, so each rectangle is translated
    // into the page's own before they are compared.
    auto within = [&large](const QWidget* w) { return QRect(w->mapTo(&large, QPoint(0, 0)), w->size()); };
    // The climb stops at the widget whose parent is a scroll area, which is the part the user sees
    // through. If the button sat in no scroll area, it would end at null and the assertion would
    // fail.
    QWidget* viewport = all->parentWidget();
    while (viewport && !qobject_cast<QAbstractScrollArea*>(viewport->parentWidget())) viewport = viewport->parentWidget();
    ASSERT_NE(viewport, nullptr);
    EXPECT_TRUE(within(viewport).contains(within(all))) << "the button lies outside the visible part of the body";
    EXPECT_LE(within(all).bottom(), within(large.bar()).top());
    // The orb is what gives way when height is short, so that the button still fits.
    EXPECT_FALSE(large.hero()->showsOrb());

    large.resize(1100, 900);  // room again: the orb comes back
    settle();
    EXPECT_TRUE(large.hero()->showsOrb());
}

// Both pages start with findings from /a. Choosing /b must bring back the title or subtitle of a
// page not yet scanned, since the old findings do not belong to the new folder.
TEST_F(ScanScreens, AnotherFolderDropsTheFindingsOfTheOneBefore) {
    host.answers["scanDuplicates"] =
        wire::Map{{"groups", wire::List{group({file("/a/x", 2'000'000), file("/a/y", 2'000'000)})}}};
    stores.duplicates().scan("/a");
    settle();
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{file("/a/big.iso", 900'000'000, "iso")}}};
    stores.largeFiles().scan("/a", 100);
    settle();
    // This stands for the user's choice in the folder dialog and serves both clicks below, one on
    // each page.
    host.answers["pickFolder"] = wire::Value("/b");

    DuplicatesPage& dupes = open<DuplicatesPage>();
    ASSERT_NE(dupes.list(), nullptr);
    dupes.folderPill().click();
    settle();
    EXPECT_EQ(dupes.root(), "/b");
    EXPECT_EQ(dupes.list(), nullptr);  // /a's copies under /b's name would lie
    ASSERT_NE(dupes.hero(), nullptr);
    EXPECT_EQ(dupes.hero()->title(), context.tr("dupes.title"));
    EXPECT_EQ(dupes.subtitle(), context.tr("dupes.subtitle"));
    // The pointer is already null when the deletion runs, so nothing reached from the page's
    // destructor can find the half-deleted page through it.
    delete std::exchange(page, nullptr);

    LargeFilesPage& large = open<LargeFilesPage>();
    ASSERT_NE(large.list(), nullptr);
    large.folderPill().click();
    settle();
    EXPECT_EQ(large.root(), "/b");
    EXPECT_EQ(large.list(), nullptr);
    EXPECT_EQ(large.subtitle(), context.tr("large.subtitle"));
}

TEST_F(ScanScreens, F5ScansAgainAndDeleteRunsTheSelectionsActionWithItsConfirmation) {
    scanJunk(junkReport());
    JunkPage& junk = open<JunkPage>();
    // Opening the page follows a scan, so the count is taken here and only the difference is
    // checked.
    const std::size_t scans = callsTo("scanJunk");
    key(junk, Qt::Key_F5);
    EXPECT_EQ(callsTo("scanJunk"), scans + 1);

    stores.settings().setConfirmDeletes(true);
    key(junk, Qt::Key_Delete);
    ASSERT_NE(dialog(), nullptr);  // asks first, as the button does
    EXPECT_EQ(callsTo("deleteItems"), 0u);
    // Closing the dialog leaves the question unanswered, and the selection is still there for the
    // next step to clear.
    dialog()->close();
    settle();

    stores.junk().setSelected({});
    key(junk, Qt::Key_Delete);
    EXPECT_EQ(dialog(), nullptr);  // nothing selected: nothing to ask about
    delete std::exchange(page, nullptr);

    // The duplicates screen keeps its own rule first: the last copy of a group is never deleted.
    host.answers["scanDuplicates"] =
        wire::Map{{"groups", wire::List{group({file("/a/x", 2'000'000), file("/a/y", 2'000'000)})}}};
    stores.duplicates().scan("/a");
    settle();
    DuplicatesPage& dupes = open<DuplicatesPage>();
    // Both copies of the only group are ticked. Unlike the junk case above, the key must not even
    // open the dialog although something is selected.
    stores.duplicates().setSelected(OrderedSet{"/a/x", "/a/y"});
    settle();
    key(dupes, Qt::Key_Delete);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(callsTo("deleteItems"), 0u);
    const std::size_t dupeScans = callsTo("scanDuplicates");
    key(dupes, Qt::Key_F5);
    EXPECT_EQ(callsTo("scanDuplicates"), dupeScans + 1);
}

TEST_F(ScanScreens, CtrlFGoesToTheSearchWhichNarrowsTheFilesByName) {
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{file("/m/Holiday.mov", 300'000'000, "mov"),
                                                                    file("/m/holiday-cut.mp4", 250'000'000, "mp4"),
                                                                    file("/m/Taxes.pdf", 200'000'000, "pdf")}}};
    stores.largeFiles().scan("/m", 100);
    settle();
    LargeFilesPage& large = open<LargeFilesPage>();
    // The focus is first moved elsewhere, so that finding it in the search field afterwards can
    // only come from the key.
    frame.setFocus();
    key(large, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(large.search().hasFocus());
    QTest::keyClicks(&large.search(), "HOLI");
    settle();
    ASSERT_NE(large.list(), nullptr);
    EXPECT_EQ(large.list()->model()->rowCount(), 2);  // any case, anywhere in the name
    // The search leaves two videos and the type hides those as well, so no row remains although
    // three files were found.
    large.setFilter("doc");
    settle();
    ASSERT_NE(large.hero(), nullptr);  // the search and the type hide everything: say so, offer all
    EXPECT_EQ(large.hero()->subtitle(), context.tr("common.nothingFound"));
    // One click has to undo both the search text and the type, or some of the three rows would
    // stay hidden.
    ghost(large, context.tr("large.filters.all"))->click();
    settle();
    EXPECT_EQ(large.search().text(), "");
    ASSERT_NE(large.list(), nullptr);
    EXPECT_EQ(large.list()->model()->rowCount(), 3);
    // Delete typed in the search edits the text; it deletes no file.
    stores.largeFiles().toggle("/m/Taxes.pdf");
    // The ticked file gives the Delete key something to act on if it got past the field. Typing
    // ab, going to the start and pressing Delete removes the a and leaves b.
    QTest::keyClicks(&large.search(), "ab");
    QTest::keyClick(&large.search(), Qt::Key_Home);
    QTest::keyClick(&large.search(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(large.search().text(), "b");
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ScanScreens, EveryModelOfTheScanScreensPassesTheModelTester) {
    // Each model is checked from its first rows on, through its updates.
    ModelTestReports watch;
    ModelTestReports::reports().clear();
    scanJunk(junkReport());
    JunkPage& junk = open<JunkPage>();
    // The category is opened first, because the test needs the list inside the tile and its model.
    junk.flip("userCache");
    settle();
    FileListView* items = junk.results()->tiles()[0]->list();
    ASSERT_NE(items, nullptr);
    {
        // In warning mode a broken rule is logged, where the collector picks it up, and the test
        // runs on to the end. The block makes the tester go before the page and its model do.
        QAbstractItemModelTester tester(items->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        stores.junk().toggle("/c/1");
        settle();
    }
    delete std::exchange(page, nullptr);

    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{file("/m/a.mov", 300'000'000, "mov"),
                                                                    file("/m/b.pdf", 200'000'000, "pdf")}}};
    stores.largeFiles().scan("/m", 100);
    settle();
    LargeFilesPage& large = open<LargeFilesPage>();
    ASSERT_NE(large.list(), nullptr);
    {
        QAbstractItemModelTester tester(large.list()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        stores.largeFiles().toggle("/m/a.mov");
        settle();
    }
    delete std::exchange(page, nullptr);

    // The model does not hold the selection itself; it asks this function about a path.
    auto* groups = new DuplicateGroupsModel(context.loc(), [this](const std::string& p) {
        return stores.duplicates().state().selected.contains(p);
    });
    // The model is the tester's parent, so the tester is deleted together with it and needs no
    // deletion of its own.
    auto* groupsTester = new QAbstractItemModelTester(groups, QAbstractItemModelTester::FailureReportingMode::Warning, groups);
    using Groups = std::vector<DuplicateGroup>;
    // The sequence goes from one group to none, given as null, and then to two groups of other
    // sizes, so that rows are added and removed at both levels. The wasted bytes follow the copies
    // beyond the first: 5 for two files of 5, 10 for three.
    groups->setGroups(std::make_shared<const Groups>(Groups{
        DuplicateGroup{.size = 5, .wasted = 5, .hash = "ab", .files = {FileItem{.path = "/x"}, FileItem{.path = "/y"}}}}));
    groups->setGroups(nullptr);
    groups->setGroups(std::make_shared<const Groups>(Groups{
        DuplicateGroup{.size = 5, .wasted = 10, .hash = "cd", .files = {FileItem{.path = "/p"}, FileItem{.path = "/q"}, FileItem{.path = "/r"}}},
        DuplicateGroup{.size = 7, .wasted = 7, .hash = "ef", .files = {FileItem{.path = "/s"}, FileItem{.path = "/t"}}}}));
    groups->selectionChanged();
    (void)groupsTester;
    delete groups;
    // The collected messages are joined into the failure text, so a broken rule is named in the
    // test's output.
    EXPECT_TRUE(ModelTestReports::reports().isEmpty()) << ModelTestReports::reports().join('\n').toStdString();
}

}  // namespace

// The host keeps only the largest files: a type the kept list may not hold whole is asked of the host, so
// that a document below the cut of four hundred videos is still found; a list that was not cut is
// filtered where it is.
TEST_F(ScanScreens, ATypeTheCutListMayNotHoldIsAskedOfTheHost) {
    struct Case {
        const char* name;
        std::int64_t matched;
        std::size_t scans;  // after choosing "doc"
    };
    // Both cases list three videos. With 401 matched the list is only a part, so choosing the type
    // scans a second time; with 3 matched it is whole, and the one scan is enough.
    for (const Case& c : {Case{"cut", 401, 2}, Case{"whole", 3, 1}}) {
        SCOPED_TRACE(c.name);
        // The calls are counted per case, so those of the case before have to go.
        host.calls.clear();
        wire::List videos;
        for (int i = 0; i < 3; ++i) videos.push_back(file("/m/" + std::to_string(i) + ".mov", 200'000'000, "mov"));
        host.answers["scanLargeFiles"] = wire::Map{{"items", std::move(videos)}, {"matched", c.matched}};
        LargeFilesPage& large = open<LargeFilesPage>();
        large.setRoot("/m");
        // Each case starts with no type chosen, so that choosing doc below is a real change.
        large.setFilter("all");
        stores.largeFiles().scan("/m", 100);
        settle();
        large.setFilter("doc");
        settle();
        EXPECT_EQ(callsTo("scanLargeFiles"), c.scans);
        const wire::MethodCall* last = lastCall("scanLargeFiles");
        ASSERT_NE(last, nullptr);
        const wire::Value* type = last->arguments.find("type");
        // The argument may be absent or of another type, so each step is checked before the text
        // is read. In the whole case the last call is the first scan, which must not name doc.
        EXPECT_EQ(type != nullptr && type->asString() != nullptr && *type->asString() == "doc", c.scans == 2);
    }
}
