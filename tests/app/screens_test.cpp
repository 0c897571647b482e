/*
 * Drives the junk, large files, duplicates, dashboard and uninstaller pages over canned host
 * answers and checks what they show, what the stores hold and which calls reach the host. A test
 * sets host.answers before it starts a scan or a delete, acts through a store, a page method or a
 * simulated click, and calls settle() where a reply or a replaced view has to arrive first. The
 * scanWith() helpers do this for one store each. A page opened before the scan is watched as it
 * changes; one opened after it starts from the finished result.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/core/format/format.h"
#include "app/features/apps/uninstaller_page.h"
#include "app/features/dashboard/dashboard_cards.h"
#include "app/features/dashboard/dashboard_page.h"
#include "app/features/duplicates/duplicate_groups_view.h"
#include "app/features/duplicates/duplicates_page.h"
#include "app/features/junk/junk_page.h"
#include "app/features/junk/junk_results.h"
#include "app/features/large/large_files_page.h"
#include "app/views/ui/check_box.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_notes.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/search_field.h"
#include "tests/app/screen_fixture.h"

using namespace velarin::app;
using namespace velarin::app::test;

namespace {

// --- junk

class JunkScreen : public Screens {
protected:
    // Goes through the store and not the page, so it works before open() as well as after. On
    // return the answer has been delivered.
    void scanWith(wire::Value answer) {
        host.answers["scanJunk"] = std::move(answer);
        stores.junk().scan();
        settle();
    }
    // userCache holds 10 + 20 + 30 = 60 and trash 5, together 65. The tests below rely on these
    // figures and on the order: userCache is categories[0] and tiles()[0].
    wire::Value twoCategories() {
        return wire::Map{{"categories", wire::List{category("userCache", {file("/c/1", 10), file("/c/2", 20), file("/c/3", 30)}),
                                                   category("trash", {file("/t/1", 5)})}},
                         {"total", 65}};
    }
};

// One page goes through idle, scanning, error, results and empty without being reopened, so each
// state also has to clear away what the one before it showed.
TEST_F(JunkScreen, EachStoreStateShowsItsBodySubtitleAndBar) {
    JunkPage& junk = open<JunkPage>();
    EXPECT_NE(junk.hero(), nullptr);  // idle: the scan hero
    EXPECT_EQ(junk.bar(), nullptr);
    EXPECT_EQ(junk.subtitle(), context.tr("junk.subtitle"));

    // A MethodError fails the call itself. Its code and message are joined as "io: no access"
    // behind the translated error prefix.
    host.answers["scanJunk"] = wire::MethodError{"io", "no access", {}};
    stores.junk().scan();
    // scan() has returned but no events have run, so the reply is still to come. A settle() before
    // this check would skip the scanning state.
    EXPECT_NE(junk.scanningView(), nullptr);  // before the answer
    EXPECT_EQ(junk.subtitle(), context.tr("junk.subtitle"));
    settle();
    ASSERT_NE(junk.hero(), nullptr);  // error: the hero again, with the error under the button
    EXPECT_EQ(junk.scanError(), context.tr("common.error") + ": io: no access");

    scanWith(twoCategories());
    ASSERT_NE(junk.results(), nullptr);
    EXPECT_EQ(junk.subtitle(), context.tr("junk.found", {{"size", fmtBytes(65, context.loc())}}));
    ASSERT_NE(junk.bar(), nullptr);
    // The subtitle counts everything found, 65 bytes, while the bar counts the selection: the
    // three preselected userCache files with 60 bytes.
    EXPECT_EQ(junk.bar()->summary(), context.tr("common.selected", {{"count", "3"}, {"size", fmtBytes(60, context.loc())}}));

    // A finished scan without categories shows a hero just as idle and error do, so the title is
    // what tells this state apart.
    scanWith(wire::Map{{"categories", wire::List{}}});
    ASSERT_NE(junk.hero(), nullptr);  // nothing found: all clear, plain subtitle, no bar
    EXPECT_EQ(junk.hero()->title(), context.tr("common.allClear"));
    EXPECT_EQ(junk.subtitle(), context.tr("junk.subtitle"));
    EXPECT_EQ(junk.bar(), nullptr);
}

// The limit belongs to the results view, which is resized directly so that the page's own width
// and margins do not enter into it. 980 still hides the overview and 981 shows it; the step down
// to 700 checks that it goes away again once shown.
TEST_F(JunkScreen, OverviewOnlyWiderThan980) {
    scanWith(twoCategories());
    JunkPage& junk = open<JunkPage>();
    JunkResults* results = junk.results();
    ASSERT_NE(results, nullptr);
    for (const auto& [width, shown] : {std::pair{980, false}, std::pair{981, true}, std::pair{700, false}}) {
        results->resize(width, 600);
        EXPECT_EQ(results->overviewShown(), shown) << width;
    }
}

TEST_F(JunkScreen, CategoryCheckboxShowsAllSomeOrNoneAndTogglesTheCategory) {
    scanWith(twoCategories());  // userCache preselected, trash not
    JunkPage& junk = open<JunkPage>();
    // The tile pointers are kept through all the clicks below, so a change of selection has to
    // update the tiles in place. Rebuilding them would leave these pointers dangling.
    CategoryTile* cache = junk.results()->tiles()[0];
    CategoryTile* trash = junk.results()->tiles()[1];
    EXPECT_EQ(cache->checkState(), Qt::Checked);
    EXPECT_EQ(trash->checkState(), Qt::Unchecked);

    QTest::mouseClick(&cache->header().checkBox(), Qt::LeftButton);  // all selected: none
    EXPECT_EQ(cache->checkState(), Qt::Unchecked);
    EXPECT_TRUE(stores.junk().state().selected.empty());

    // One file of three gives the partial state. Pressing the box from there fills the category up
    // and does not clear it, so the selection goes from 1 file to 3.
    stores.junk().toggle("/c/2");
    EXPECT_EQ(cache->checkState(), Qt::PartiallyChecked);
    cache->header().checkBox().setFocus();
    QTest::keyClick(&cache->header().checkBox(), Qt::Key_Space);  // some selected: all, from the keyboard too
    EXPECT_EQ(cache->checkState(), Qt::Checked);
    EXPECT_EQ(stores.junk().state().selected.size(), 3u);
    EXPECT_FALSE(cache->isExpanded());  // the checkbox does not open the category
}

// Ticking an item repaints its own row in the open list; unticking the whole category repaints the list
// at once; the boxes and the overview follow either way.
TEST_F(JunkScreen, ATickUpdatesItsRowTheBoxAndTheOverview) {
    scanWith(twoCategories());  // userCache preselected, trash not
    JunkPage& junk = open<JunkPage>();
    junk.resize(1100, 700);
    // The category has to be open before the spy is made, because the spy watches the model of the
    // list inside the tile.
    junk.flip("userCache");
    CategoryTile* cache = junk.results()->tiles()[0];
    CategoryTile* trash = junk.results()->tiles()[1];
    ASSERT_NE(cache->list(), nullptr);
    QSignalSpy changed(cache->list()->model(), &QAbstractItemModel::dataChanged);

    stores.junk().toggle("/c/2");
    // The files lie at rows 0 to 2, so /c/2 is row 1. The first two arguments of dataChanged are
    // the top left and bottom right index; with both at row 1, no other row is announced.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(cache->checkState(), Qt::PartiallyChecked);
    // All three files were preselected, so this toggle takes one away: 60 - 20 = 40.
    EXPECT_EQ(stores.junk().selectedBytes(), 40);

    changed.clear();
    stores.junk().toggle("/t/1");  // another category's item: not this list's row
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(trash->checkState(), Qt::Checked);
    // The store's sum runs over both categories: 40 left in userCache and 5 from trash make 45.
    EXPECT_EQ(stores.junk().selectedBytes(), 45);

    // A partly selected category is filled first and emptied only when it is full. The bytes go
    // from 45 to 65, then down to 5, because the tick in trash is left alone by both steps.
    stores.junk().toggleCategory(stores.junk().state().result->categories[0]);  // some: all
    EXPECT_EQ(cache->checkState(), Qt::Checked);
    EXPECT_EQ(stores.junk().selectedBytes(), 65);
    changed.clear();
    stores.junk().toggleCategory(stores.junk().state().result->categories[0]);  // all: none
    EXPECT_EQ(cache->checkState(), Qt::Unchecked);
    EXPECT_EQ(stores.junk().selectedBytes(), 5);
    // Reads the rows through the model, as the view does, so a row that kept its old tick after
    // the category was cleared would show up here.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(cache->list()->model()->index(row, 0).data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_EQ(junk.bar()->summary(), context.tr("common.selected", {{"count", fmtCount(1, context.loc())}, {"size", fmtBytes(5, context.loc())}}));
}

TEST_F(JunkScreen, AtMostOneCategoryIsOpen) {
    scanWith(twoCategories());
    JunkPage& junk = open<JunkPage>();
    const auto& tiles = junk.results()->tiles();
    // The click is sent to the header itself and not to its checkbox, so it opens the category and
    // does not tick it. A click on the second header moves the open state there, and a click on
    // the header of the open one closes it.
    QTest::mouseClick(&tiles[0]->header(), Qt::LeftButton, {}, QPoint(300, 30));
    EXPECT_TRUE(tiles[0]->isExpanded());
    ASSERT_NE(tiles[0]->list(), nullptr);
    EXPECT_EQ(tiles[0]->list()->model()->rowCount(), 3);
    QTest::mouseClick(&tiles[1]->header(), Qt::LeftButton, {}, QPoint(300, 30));
    EXPECT_FALSE(tiles[0]->isExpanded());
    EXPECT_TRUE(tiles[1]->isExpanded());
    QTest::mouseClick(&tiles[1]->header(), Qt::LeftButton, {}, QPoint(300, 30));
    EXPECT_FALSE(tiles[1]->isExpanded());
    EXPECT_EQ(junk.expandedCategory(), "");
    // A category id without an icon of its own falls back to the folder, so an id the page does
    // not know can still be drawn.
    EXPECT_EQ(junkCategoryIcon("somethingNew"), Icon::folder);
}

// The unrolling is done with the maximum height of the box around the list: the list has its full
// height from the start and the box shows a growing part of it. The checks right after flip() must
// therefore come before any wait.
TEST_F(JunkScreen, AnOpenedCategoryUnrollsAndRollsBackUp) {
    scanWith(twoCategories());
    JunkPage& junk = open<JunkPage>();
    CategoryTile& tile = *junk.results()->tiles()[0];
    junk.flip("userCache");
    ASSERT_NE(tile.list(), nullptr);
    QWidget& box = *tile.list()->parentWidget();
    EXPECT_TRUE(box.isVisible());
    EXPECT_LT(box.maximumHeight(), tile.list()->height());  // still unrolling
    // The wait has to outlast the animation. Once it is over, the box has the height its contents
    // ask for.
    QTest::qWait(400);
    EXPECT_EQ(box.height(), box.sizeHint().height());
    junk.flip("userCache");
    EXPECT_TRUE(box.isVisible());  // rolling up under its header
    QTest::qWait(400);
    EXPECT_FALSE(box.isVisible());
    // QWIDGETSIZE_MAX is Qt's value for no limit. If the box kept the small limit from rolling up,
    // the opening without animation below would show a clipped list.
    EXPECT_EQ(box.maximumHeight(), QWIDGETSIZE_MAX);  // ready to open at full height again

    stores.settings().setReducedMotion(true);  // with less motion it opens at once
    junk.flip("userCache");
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(JunkScreen, ADeleteThatFailsAsAWholeShowsItsError) {
    scanWith(twoCategories());
    // Without the confirmation, clean() sends the delete straight away. With it, a dialog would
    // wait for an answer and the host would not be called.
    stores.settings().setConfirmDeletes(false);
    JunkPage& junk = open<JunkPage>();
    host.answers["deleteItems"] = wire::Map{{"freed", 10}};
    // setSelected() replaces the preselected files, so this delete covers /c/1 alone and leaves
    // /c/2 in the result for the failing one.
    stores.junk().setSelected({"/c/1"});
    junk.clean();
    settle();
    ASSERT_NE(junk.banner(), nullptr);  // a good delete: the banner, no error
    EXPECT_EQ(junk.deleteError(), "");

    // The failure follows a good delete on the same page on purpose: the banner is already up and
    // has to give way to the error.
    host.answers["deleteItems"] = wire::MethodError{"io", "host went away", {}};
    stores.junk().setSelected({"/c/2"});
    junk.clean();
    settle();
    EXPECT_EQ(junk.deleteError(), context.tr("common.error") + ": io: host went away");
    EXPECT_EQ(junk.banner(), nullptr);  // the earlier delete's figures do not pass for this one's
    // A failed delete keeps both the selection and the results, so the same files can be tried
    // again.
    EXPECT_EQ(stores.junk().state().selected, (OrderedSet{"/c/2"}));
    EXPECT_NE(junk.results(), nullptr);
}

TEST_F(JunkScreen, CleanAsksFirstAndAnswersWithAToast) {
    scanWith(twoCategories());
    JunkPage& junk = open<JunkPage>();
    // The dialog is up as soon as clean() returns, and the delete waits for finish(true).
    junk.clean();
    ASSERT_NE(dialog(), nullptr);
    dialog()->finish(false);  // dismissed: nothing happens
    // Settling also disposes of the dismissed dialog, so the dialog() call below finds the new
    // one. The selection must come through the refusal unchanged, because the second clean() uses
    // it.
    settle();
    EXPECT_EQ(callsTo("deleteItems"), 0u);
    EXPECT_EQ(stores.junk().state().selected.size(), 3u);

    host.answers["deleteItems"] = wire::Map{{"freed", 60}};
    junk.clean();
    ASSERT_NE(dialog(), nullptr);
    dialog()->finish(true);
    settle();
    EXPECT_EQ(callsTo("deleteItems"), 1u);
    EXPECT_EQ(context.toasts().current(), context.tr("junk.done", {{"size", fmtBytes(60, context.loc())}}));
    // The three deleted files were all of userCache, and a category left empty loses its tile;
    // trash stays.
    EXPECT_EQ(junk.results()->tiles().size(), 1u);  // the cleaned category is gone
}

// --- large files

class LargeScreen : public Screens {
protected:
    // Only the items are set here. A test that needs figures for cut lists, hidden folders or
    // unreadable ones writes the whole answer itself.
    void scanWith(wire::List files) {
        host.answers["scanLargeFiles"] = wire::Map{{"items", std::move(files)}};
        stores.largeFiles().scan("/home/sara", 100);
        settle();
    }
};

// A tick is never out of sight: the filter or the search that hides a ticked file unticks it, so the
// bar, the confirmation and the delete hold only files in the list.
TEST_F(LargeScreen, AFileTheFilterOrTheSearchHidesIsUntickedAndNeverDeleted) {
    scanWith({file("/m/film.mov", 4000, "mov"), file("/m/photo.png", 1000, "png"), file("/m/clip.mp4", 500, "mp4")});
    LargeFilesPage& large = open<LargeFilesPage>();
    stores.largeFiles().toggle("/m/photo.png");
    stores.largeFiles().toggle("/m/clip.mp4");
    stores.largeFiles().toggle("/m/film.mov");
    // mov and mp4 both count as video, so two rows remain. Dropping the picture from the selection
    // leaves 4000 + 500 = 4500 bytes.
    QTest::mouseClick(large.filterChips()[1], Qt::LeftButton);  // videos
    EXPECT_EQ(large.filter(), "video");
    ASSERT_NE(large.list(), nullptr);
    EXPECT_EQ(large.list()->model()->rowCount(), 2);  // the image is hidden
    EXPECT_EQ(stores.largeFiles().state().selected, (OrderedSet{"/m/clip.mp4", "/m/film.mov"}));
    EXPECT_EQ(large.bar()->summary(), context.tr("common.selected", {{"count", "2"}, {"size", fmtBytes(4500, context.loc())}}));
    // The search ignores case, as CLIP finds clip.mp4, and works on top of the video filter.
    // film.mov no longer matches, so it loses its tick as well.
    large.setQuery("CLIP");
    EXPECT_EQ(stores.largeFiles().state().selected, (OrderedSet{"/m/clip.mp4"}));
    EXPECT_EQ(large.bar()->summary(), context.tr("common.selected", {{"count", "1"}, {"size", fmtBytes(500, context.loc())}}));
    // Showing everything again brings no tick back.
    large.setQuery({});
    large.setFilter("all");
    EXPECT_EQ(stores.largeFiles().state().selected, (OrderedSet{"/m/clip.mp4"}));

    host.answers["deleteItems"] = wire::Map{{"freed", 500}};
    large.deleteSelection();
    ASSERT_NE(dialog(), nullptr);
    QStringList texts;
    // The dialog is checked by the texts of its labels: the count in the title, the name of the
    // file and the size have to speak of the one file still ticked.
    for (auto* label : dialog()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(trCount("common.deleteConfirmTitle", 1, context.loc()))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(namedItems({"clip.mp4"}, 1, context.loc()))) << texts.join('|').toStdString();
    // Either wording will do, so the test does not depend on whether the delete would go to the
    // trash or be permanent.
    EXPECT_TRUE(texts.contains(context.tr("common.deleteConfirmTrash", {{"size", fmtBytes(500, context.loc())}})) ||
                texts.contains(context.tr("common.deleteConfirmPermanent", {{"size", fmtBytes(500, context.loc())}})))
        << texts.join('|').toStdString();
    dialog()->finish(true);
    settle();
    ASSERT_NE(lastCall("deleteItems"), nullptr);
    // These are the paths the host was told to delete, which is the check that matters most here:
    // the files unticked by the filter and the search must not be among them.
    EXPECT_EQ(*lastCall("deleteItems")->arguments.find("paths"), wire::Value(wire::List{"/m/clip.mp4"}));
    // The filter is back at "all", so the two rows are film.mov and photo.png, both untouched.
    EXPECT_EQ(large.list()->model()->rowCount(), 2);
}

// What the scan could not do is on screen: a folder that is not there is an error, never "all clear";
// folders it could not read, a list cut at 400 and hidden folders left out are said beside the files.
TEST_F(LargeScreen, SaysWhatTheScanCouldNotDo) {
    struct Case {
        std::string code;
        QString message;
    };
    // U+2066 and U+2069 open and close a left-to-right isolate. They keep a path in one piece
    // inside a right-to-left sentence, and the expected text has to contain them too.
    const Case cases[] = {
        {"not-found", context.tr("scan.notFound", {{"path", "\u2066/gone\u2069"}})},
        {"not-a-folder", context.tr("scan.notAFolder", {{"path", "\u2066/gone\u2069"}})},
        {"permission-denied", context.tr("scan.permissionDenied", {{"path", "\u2066/gone\u2069"}})},
    };
    LargeFilesPage& large = open<LargeFilesPage>();
    for (const Case& c : cases) {
        // Here the call succeeds and its answer carries an error code, unlike the MethodError in
        // the junk tests. The page picks its own translated sentence by that code; the host's "No
        // such file" is not part of the expected text.
        host.answers["scanLargeFiles"] = wire::Map{{"error", c.code}, {"path", "/gone"}, {"message", "No such file"}};
        stores.largeFiles().scan("/gone", 100);
        settle();
        ASSERT_NE(large.hero(), nullptr) << c.code;
        EXPECT_EQ(large.hero()->title(), context.tr("large.title")) << c.code;  // the scan hero, not all-clear
        EXPECT_EQ(large.scanError(), context.tr("common.error") + ": " + c.message) << c.code;
    }

    wire::List files;
    // The sizes fall from 1000 to 601, so the files arrive with the largest first.
    for (int i = 0; i < 400; ++i) files.push_back(file("/m/f" + std::to_string(i), 1000 - i));
    // 573 matches with 400 items stand for a list that was cut. Likewise 7 folders were unreadable
    // but just one is named, which leaves 6 to be summed up in the note.
    host.answers["scanLargeFiles"] = wire::Map{
        {"items", std::move(files)}, {"matched", 573}, {"hiddenSkipped", 12},
        {"unreadable", wire::Map{{"count", 7}, {"paths", wire::List{wire::Map{{"path", "/m/closed"}, {"error", "Permission denied"}}}}}}};
    stores.largeFiles().scan("/m", 100);
    settle();
    // 573 is the number that matched and 400 the number listed. Only the beginning is compared, so
    // the total size is not fixed by this test.
    EXPECT_TRUE(large.subtitle().startsWith(trCount("large.foundOf", 573, context.loc(), {{"shown", "400"}, {"size", ""}})))
        << large.subtitle().toStdString();
    EXPECT_EQ(large.hiddenNote(), trCount("large.hiddenSkipped", 12, context.loc()));
    UnreadableNote& note = large.unreadableNote();
    EXPECT_EQ(note.message(), trCount("scan.unreadable", 7, context.loc()));
    EXPECT_TRUE(note.details().isEmpty());
    // The note starts with the count alone; the paths appear once its toggle is pressed.
    QTest::mouseClick(&note.toggle(), Qt::LeftButton);
    // The path is isolated, so it reads whole in either direction.
    EXPECT_EQ(note.details(), QString(QChar(0x2066)) + "/m/closed" + QChar(0x2069) + " \u2014 Permission denied" +
                                  QString(QChar::LineSeparator) +
                                  context.tr("scan.more", {{"count", "6"}}));

    // The switch for hidden folders is kept and goes with the next scan.
    QTest::mouseClick(&large.hiddenChip(), Qt::LeftButton);
    EXPECT_TRUE(stores.settings().state().largeHidden);
    large.startScan();
    settle();
    // The last recorded call is the one made by startScan(), after the chip was clicked, so its
    // "hidden" argument has to show the new setting.
    ASSERT_NE(lastCall("scanLargeFiles"), nullptr);
    EXPECT_EQ(*lastCall("scanLargeFiles")->arguments.find("hidden"), wire::Value(true));
}

// Deleting a sparse file frees its blocks, not its length: the selection counts space on disk.
TEST_F(LargeScreen, TheSelectionCountsSpaceOnDisk) {
    // The length is 60 GiB and the space on disk 96 MiB. The shifts are done in 64 bits because 60
    // << 30 does not fit in an int. Where the host sends onDisk the selection counts that; the
    // other tests leave it out and are counted by size.
    wire::Value image = file("/m/disk.img", std::int64_t{60} << 30, "img");
    image.asMap()->insert_or_assign("onDisk", std::int64_t{96} << 20);
    scanWith({image});
    LargeFilesPage& large = open<LargeFilesPage>();
    stores.largeFiles().toggle("/m/disk.img");
    settle();
    EXPECT_EQ(large.bar()->summary(),
              context.tr("common.selected", {{"count", "1"}, {"size", fmtBytes(std::int64_t{96} << 20, context.loc())}}));
}

TEST_F(LargeScreen, SelectAllUnderAFilterTakesOnlyWhatIsShown) {
    scanWith({file("/m/a.mov", 3000, "mov"), file("/m/b.png", 2000, "png"), file("/m/c.mkv", 1000, "mkv")});
    LargeFilesPage& large = open<LargeFilesPage>();
    // b.png is ticked before the filter is set, so the expected pair shows two things: the filter
    // took this tick away, and select all did not bring it back.
    stores.largeFiles().toggle("/m/b.png");
    large.setFilter("video");
    // findChildren() returns the buttons in the order they were added to their parent, which is
    // why index 0 can stand for select all.
    QList<GhostButton*> buttons = large.bar()->findChildren<GhostButton*>();
    ASSERT_EQ(buttons.size(), 2);  // select all, deselect all
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(stores.largeFiles().state().selected, (OrderedSet{"/m/a.mov", "/m/c.mkv"}));

    // An empty filter is not an empty scan. The chips have to stay, as they are the way back to
    // the files, and the hero names the filter and does not say all clear.
    large.setFilter("doc");  // hides everything: a hero that says so, the chips stay
    ASSERT_NE(large.hero(), nullptr);
    EXPECT_EQ(large.hero()->title(), context.tr("large.filters.doc"));
    EXPECT_EQ(large.hero()->subtitle(), context.tr("large.noneOfType"));
    EXPECT_TRUE(large.filtersShown());
    EXPECT_NE(large.bar(), nullptr);
}

TEST_F(LargeScreen, AnEmptyResultAndTheMinimumSizeChips) {
    LargeFilesPage& large = open<LargeFilesPage>();
    // This is the homeDir answer that the fixture sets before the page is opened.
    EXPECT_EQ(large.root(), "/home/sara");
    EXPECT_FALSE(large.filtersShown());
    // The scan runs while the page is open: the filters, absent before any scan, appear even for
    // an empty result, but without files there is no bar.
    scanWith({});
    EXPECT_EQ(large.subtitle(), trCount("large.found", 0, context.loc(), {{"size", fmtBytes(0, context.loc())}}));
    EXPECT_TRUE(large.filtersShown());
    ASSERT_NE(large.hero(), nullptr);
    EXPECT_EQ(large.bar(), nullptr);

    // A chip lights up on an exact match alone. 1'048'576'000 is 1000 times 1'048'576 and belongs
    // to chip 4; 1'073'741'824 is 1024 times that and matches none, written as -1; 104'857'600 is
    // 100 times that, chip 1.
    const std::pair<std::int64_t, int> cases[] = {{1'048'576'000, 4}, {1'073'741'824, -1}, {104'857'600, 1}};
    for (const auto& [bytes, chip] : cases) {
        stores.settings().setLargeMin(bytes);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(large.sizeChips()[static_cast<std::size_t>(i)]->isSelected(), i == chip) << bytes;
    }
    // The other direction: a click on chip 4 has to store the same byte count that lit it above.
    QTest::mouseClick(large.sizeChips()[4], Qt::LeftButton);
    EXPECT_EQ(stores.settings().state().largeMinBytes, 1'048'576'000);
    // The label turns over at 1000 and not at 1024, so the chip whose value is 1000 reads as a
    // round 1 GB.
    EXPECT_EQ(minSizeLabel(1000, context), "1 GB");
}

TEST(SizeBar, KeepsASliverForTheSmallestFile) {
    const std::pair<double, double> cases[] = {{0.0001, 0.02}, {0.02, 0.02}, {0.5, 0.5}, {1.0, 1.0}};
    for (const auto& [fraction, shown] : cases) {
        const auto segments = sizeBarSegments(fraction);
        EXPECT_DOUBLE_EQ(segments[0].value, shown) << fraction;
        EXPECT_DOUBLE_EQ(segments[1].value, std::clamp(1 - fraction, 0.0, 1.0)) << fraction;
    }
}

// --- duplicates

class DupesScreen : public Screens {
protected:
    // Unlike junk, a duplicates scan ticks nothing by itself, so the counts in the tests below
    // start from zero.
    void scanWith(wire::List groups) {
        host.answers["scanDuplicates"] = wire::Map{{"groups", std::move(groups)}};
        stores.duplicates().scan("/home/sara");
        settle();
    }
};

TEST_F(DupesScreen, EveryCopyOfAGroupSelectedIsRefusedBeforeAnyDialog) {
    scanWith({group({file("/a/1", 10), file("/a/2", 10)}), group({file("/b/1", 20), file("/b/2", 20)})});
    DuplicatesPage& dupes = open<DuplicatesPage>();
    // Group a is selected whole and group b by half. One whole group is enough to refuse the
    // entire delete, so /b/1 is not deleted either, and the refusal comes as a toast.
    stores.duplicates().setSelected({"/a/1", "/a/2", "/b/1"});
    dupes.deleteSelection();
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(callsTo("deleteItems"), 0u);
    EXPECT_EQ(context.toasts().current(), context.tr("dupes.keepOne"));

    // Now one copy stays in each group, so the delete gets as far as the dialog. It frees 10 + 20
    // = 30.
    stores.duplicates().setSelected({"/a/2", "/b/1"});
    host.answers["deleteItems"] = wire::Map{{"freed", 30}};
    dupes.deleteSelection();
    ASSERT_NE(dialog(), nullptr);
    dialog()->finish(true);
    settle();
    EXPECT_EQ(callsTo("deleteItems"), 1u);
    EXPECT_EQ(dupes.hero()->title(), context.tr("common.allClear"));  // both groups left with one file each
}

TEST_F(DupesScreen, KeepNewestThenOldestReplaceTheSelection) {
    // The newest file is in the middle and the oldest first, so neither rule could pass by always
    // keeping the same position.
    scanWith({group({file("/g/old", 5, "", 100), file("/g/new", 5, "", 300), file("/g/mid", 5, "", 200)})});
    DuplicatesPage& dupes = open<DuplicatesPage>();
    EXPECT_TRUE(dupes.autoSelectShown());
    stores.duplicates().toggle("/g/new");  // a choice by hand, forgotten below
    // Keeping the newest means selecting the others: 300 stays, 100 and 200 are ticked. Keeping
    // the oldest then starts afresh and does not add to this.
    QTest::mouseClick(&dupes.keepNewest(), Qt::LeftButton);
    EXPECT_EQ(stores.duplicates().state().selected, (OrderedSet{"/g/mid", "/g/old"}));
    QTest::mouseClick(&dupes.keepOldest(), Qt::LeftButton);
    EXPECT_EQ(stores.duplicates().state().selected, (OrderedSet{"/g/mid", "/g/new"}));
    EXPECT_FALSE(dupes.keepNewest().isSelected());

    // Space on a file row toggles it; the rows are painted, not built.
    DuplicateGroupsView* list = dupes.list();
    ASSERT_NE(list, nullptr);
    // One row for the group's header and three for its files. Files follow in the order of the
    // answer, so row 1 is /g/old.
    EXPECT_EQ(list->model()->rowCount(), 4);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));  // the first file, under the header
    // /g/old was the copy being kept, so Space ticks it and the whole group is now selected. The
    // selection allows that; it is the delete that refuses it.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(stores.duplicates().state().selected.contains("/g/old"));
    EXPECT_EQ(list->model()->index(1, 0).data(Qt::CheckStateRole), Qt::Checked);
}

// "Keep copies in…" asks for a folder and keeps what is in it; a folder no copy is in says so and selects
// nothing. Each copy's row tells its date.
TEST_F(DupesScreen, KeepCopiesInAChosenFolder) {
    // The dates are all equal, so nothing but the folder can decide which copy is kept.
    const std::int64_t day = 1'600'000'000;
    // /p/albums2 begins with the same letters as /p/albums but is a different folder, so the
    // comparison has to respect the slash. The second group has no copy in the chosen folder and
    // must stay unselected.
    scanWith({group({file("/p/albums/a.jpg", 5, "jpg", day), file("/p/albums2/a.jpg", 5, "jpg", day),
                     file("/p/inbox/a.jpg", 5, "jpg", day)}),
              group({file("/q/b.jpg", 9, "jpg", day), file("/q/c.jpg", 9, "jpg", day)})});
    DuplicatesPage& dupes = open<DuplicatesPage>();
    ASSERT_TRUE(dupes.autoSelectShown());
    EXPECT_FALSE(dupes.keepIn().isHidden());
    // Takes the place of the user's choice in the folder picker; the page receives it after the
    // click, hence the settle().
    host.answers["pickFolder"] = wire::Value("/p/albums");
    QTest::mouseClick(&dupes.keepIn(), Qt::LeftButton);
    settle();
    EXPECT_EQ(stores.duplicates().state().selected, (OrderedSet{"/p/albums2/a.jpg", "/p/inbox/a.jpg"}));
    EXPECT_EQ(context.toasts().current(), std::nullopt);

    // Calls the step after the picker directly. No group has a copy there, so the selection made
    // above is emptied too, and the toast names the folder.
    dupes.keepCopiesIn("/elsewhere");
    EXPECT_TRUE(stores.duplicates().state().selected.empty());
    EXPECT_EQ(context.toasts().current(),
              context.tr("dupes.keepInNone", {{"folder", QChar(0x2066) + QString("/elsewhere") + QChar(0x2069)}}));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dupes.list());
    ASSERT_NE(list, nullptr);
    // Child 0 is the group's header and child 1 the first file. The accessible name of a file row
    // ends with its date, so a reader hears it without a separate label.
    EXPECT_TRUE(list->child(1)->text(QAccessible::Name).endsWith(fmtDate(day, context.loc())))
        << list->child(1)->text(QAccessible::Name).toStdString();
}

// The rows are painted and have no widgets of their own, so names, descriptions and actions have
// to come from the accessible interface that the list supplies for each child.
TEST_F(DupesScreen, AScreenReaderTellsTheCopiesApartAndTicksThemByToggle) {
    scanWith({group({file("/home/sara/Pictures/beach.jpg", 5, "jpg", 100), file("/home/sara/Downloads/beach.jpg", 5, "jpg", 200)})});
    DuplicatesPage& dupes = open<DuplicatesPage>();
    ASSERT_NE(dupes.list(), nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dupes.list());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 3);  // the group's header, then its two copies
    QAccessibleInterface* header = list->child(0);
    QAccessibleInterface* first = list->child(1);
    QAccessibleInterface* second = list->child(2);
    // Both copies have the same name and size; the description, their path, tells them apart.
    EXPECT_EQ(first->text(QAccessible::Name), second->text(QAccessible::Name));
    EXPECT_EQ(first->text(QAccessible::Description), "/home/sara/Pictures/beach.jpg");
    EXPECT_EQ(second->text(QAccessible::Description), "/home/sara/Downloads/beach.jpg");
    EXPECT_TRUE(header->text(QAccessible::Description).isEmpty());

    // Toggling goes through the same action a screen reader would call. It has to reach the
    // store's selection, and the row's checked state has to follow from there.
    const QString toggle = QAccessibleActionInterface::toggleAction();
    second->actionInterface()->doAction(toggle);
    EXPECT_EQ(stores.duplicates().state().selected, OrderedSet{"/home/sara/Downloads/beach.jpg"});
    EXPECT_TRUE(second->state().checked);
    header->actionInterface()->doAction(toggle);  // a header is no file: nothing changes
    EXPECT_EQ(stores.duplicates().state().selected, OrderedSet{"/home/sara/Downloads/beach.jpg"});
    second->actionInterface()->doAction(toggle);
    EXPECT_TRUE(stores.duplicates().state().selected.empty());
    // The ticks live in the store. Qt's own selection model must stay empty, or the list would
    // carry a second selection that the bar and the delete know nothing of.
    EXPECT_FALSE(dupes.list()->selectionModel()->hasSelection());
}

// A tick repaints the one row it changed and moves the bar's figures; a selection put in place at once
// (keep newest) repaints every row with one signal.
TEST_F(DupesScreen, ATickUpdatesItsOwnRowAndTheBar) {
    // Rows: header 0, files 1 and 2, header 3, files 4 to 6. So /a/1 is row 1 and /b/2 is row 5.
    scanWith({group({file("/a/1", 10), file("/a/2", 10)}), group({file("/b/1", 20), file("/b/2", 20), file("/b/3", 20)})});
    DuplicatesPage& dupes = open<DuplicatesPage>();
    ASSERT_NE(dupes.list(), nullptr);
    QAbstractItemModel* model = dupes.list()->model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // Builds the expected text of the bar from plain numbers, so each case below can state its
    // figures.
    auto summary = [this](std::int64_t count, std::int64_t bytes) {
        return context.tr("common.selected", {{"count", fmtCount(count, context.loc())}, {"size", fmtBytes(bytes, context.loc())}});
    };
    struct Case {
        const char* path;
        int row;  // headers at rows 0 and 3
        bool ticked;
        std::int64_t count, bytes;
    };
    // The cases build on one another: /b/2 on gives 20, /a/1 on gives 30, /b/2 off leaves 10. A
    // path that is not in the result still joins the selection, so the count rises to 2 while the
    // bytes stay at 10.
    for (const Case& c : {Case{"/b/2", 5, true, 1, 20}, Case{"/a/1", 1, true, 2, 30}, Case{"/b/2", 5, false, 1, 10},
                          Case{"/nowhere", -1, true, 2, 10}}) {
        SCOPED_TRACE(c.path);
        changed.clear();
        stores.duplicates().toggle(c.path);
        if (c.row < 0) {
            EXPECT_EQ(changed.size(), 0);  // not in the result: no row to repaint
        } else {
            ASSERT_EQ(changed.size(), 1);
            EXPECT_EQ(changed[0][0].toModelIndex().row(), c.row);
            EXPECT_EQ(changed[0][1].toModelIndex().row(), c.row);
            EXPECT_EQ(model->index(c.row, 0).data(Qt::CheckStateRole), c.ticked ? Qt::Checked : Qt::Unchecked);
        }
        ASSERT_NE(dupes.bar(), nullptr);
        EXPECT_EQ(dupes.bar()->summary(), summary(c.count, c.bytes));
    }
    changed.clear();
    // The files have no dates, so they tie at 0, and still one copy per group is kept. That ticks
    // one file of 10 and two of 20: 3 files, 50 bytes. The signal spans rows 0 to 6, the whole
    // list.
    stores.duplicates().autoSelect(true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 6);
    EXPECT_EQ(dupes.bar()->summary(), summary(3, 10 + 2 * 20));
    // With nothing selected the bar stays and shows zeros; it goes away only when there is no
    // result to act on.
    stores.duplicates().setSelected({});
    EXPECT_EQ(dupes.bar()->summary(), summary(0, 0));
}

// Where each row lies is worked out, not measured: it must agree with the rows' own heights, find every
// row from any of its pixels, and follow scrolling.
TEST_F(DupesScreen, TheListPlacesEveryRowWithoutMeasuringIt) {
    // Groups have 2, 3, 4 and 5 files in turn, ten times over: 140 files and 40 headers make 180
    // rows. The changing sizes would expose arithmetic that takes all groups to be alike.
    wire::List groups;
    for (int g = 0; g < 40; ++g) {
        wire::List files;
        for (int c = 0; c < 2 + g % 4; ++c) files.push_back(file("/g" + std::to_string(g) + "/" + std::to_string(c), 5));
        groups.push_back(group(std::move(files)));
    }
    scanWith(std::move(groups));
    DuplicatesPage& dupes = open<DuplicatesPage>();
    DuplicateGroupsView* list = dupes.list();
    ASSERT_NE(list, nullptr);
    const int rows = list->model()->rowCount();
    QStyleOptionViewItem option;
    // The width is handed to the delegate as the view would do it; the height is what sizeHint()
    // has to answer.
    option.rect = QRect(0, 0, list->viewport()->width(), 0);
    int top = 0;
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE(row);
        // top is the sum of the heights so far, so a gap or an overlap shows at the very row where
        // it begins.
        const QRect r = list->rowRect(row);
        EXPECT_EQ(r.top(), top);
        EXPECT_EQ(r.height(), list->delegate().sizeHint(option, list->model()->index(row, 0)).height());
        EXPECT_EQ(list->rowAt(r.top()), row);
        // QRect::bottom() is top + height - 1, the last pixel that belongs to the row. Testing
        // both edges catches a lookup that is off by one.
        EXPECT_EQ(list->rowAt(r.bottom()), row);
        top += r.height();
    }
    EXPECT_EQ(list->contentHeight(), top);
    // The rows fill pixels 0 to top - 1, so top itself lies just past the last row and, like -1,
    // belongs to none.
    EXPECT_EQ(list->rowAt(top), -1);
    EXPECT_EQ(list->rowAt(-1), -1);
    // The bar scrolls by pixels and stops when the last row touches the lower edge. This holds
    // because 180 rows are taller than the viewport.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), top - list->viewport()->height());

    // Scrolled: what shows at a point, and where a row shows, move with the bar.
    const QModelIndex last = list->model()->index(rows - 1, 0);
    list->scrollTo(last);
    // visualRect() and indexAt() work in viewport coordinates and so have to subtract the scroll
    // position, which rowRect() above was not tested with. Asking for the row at the centre of its
    // own rectangle checks the two against each other.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(last)));
    EXPECT_EQ(list->indexAt(list->visualRect(last).center()), last);
    list->scrollTo(list->model()->index(0, 0));
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // The keyboard walks the rows in order, down to the last.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    // End has to move the current row and also scroll to it, from the top of the list back down to
    // the last row.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex(), last);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(last)));
}

TEST_F(DupesScreen, AnEmptyResultAndTheHash) {
    DuplicatesPage& dupes = open<DuplicatesPage>();
    EXPECT_FALSE(dupes.autoSelectShown());
    // An empty result has a subtitle with zeros but no bar and no buttons for automatic selection,
    // since there are no copies to choose from.
    scanWith({});
    EXPECT_EQ(dupes.subtitle(), trCount("dupes.found", 0, context.loc(), {{"size", fmtBytes(0, context.loc())}}));
    EXPECT_FALSE(dupes.autoSelectShown());
    EXPECT_EQ(dupes.bar(), nullptr);
    // A hash is cut to its first 12 characters: 64 become 12, while one of 8 is left as it is and
    // not padded.
    EXPECT_EQ(shortHash(std::string(64, 'f')), QString(12, 'f'));
    EXPECT_EQ(shortHash("abcd1234"), "abcd1234");
}

// --- dashboard

class Dashboard : public Screens {};

TEST_F(Dashboard, CardsStackBelow900AndQuickActionsTakeFourColumnsAbove1100) {
    DashboardPage& dash = open<DashboardPage>();
    // The two limits fall on different sides: at exactly 900 the cards are already in one row,
    // while at exactly 1100 the quick actions still have two columns. The last width in each list
    // checks the way back.
    for (const auto& [width, row] : {std::pair{899, false}, std::pair{900, true}, std::pair{640, false}}) {
        dash.cards().resize(width, 400);
        EXPECT_EQ(dash.cards().inOneRow(), row) << width;
    }
    for (const auto& [width, columns] : {std::pair{1100, 2}, std::pair{1101, 4}, std::pair{700, 2}}) {
        dash.quickActions().resize(width, 300);
        EXPECT_EQ(dash.quickActions().columns(), columns) << width;
    }
}

// The storage card names an unlabelled system disk as the sidebar does, and the bars of the other disks
// start and end at the same place whatever the lengths of their names and figures.
TEST_F(Dashboard, TheStorageCardNamesTheSystemDiskAndLinesUpTheOthers) {
    DashboardPage& dash = open<DashboardPage>();
    SystemInfo info;
    // The figures after the name are total, free and used, then the mark of the system disk. One
    // short and one long name, with very different sizes, would push the bars apart if each row
    // were laid out by itself.
    info.disks = {DiskInfo{"", 1000, 500, 500, true}, DiskInfo{"A", 10'000'000'000'000, 5, 9'999'999'999'995, false},
                  DiskInfo{"A much longer volume name", 1000, 999, 1, false}};
    dash.storage().resize(520, 400);
    dash.storage().setInfo(info);
    dash.storage().show();
    QApplication::processEvents();
    QStringList names;
    for (const QWidget* w : dash.storage().findChildren<QWidget*>())
        if (const auto* label = dynamic_cast<const ElidedLabel*>(w)) names << label->text();
    EXPECT_TRUE(names.contains(context.tr("common.systemDisk"))) << names.join('|').toStdString();
    // The missing label has to be replaced by the translated name, not shown as an empty label
    // next to it.
    EXPECT_FALSE(names.contains(QString())) << names.join('|').toStdString();
    std::vector<QRect> bars;
    // A height of 6 picks out the bars of the two other disks; the system disk's bar is not among
    // them. Positions are mapped to the card, since bars with different parents could not be
    // compared by their own coordinates.
    for (const QWidget* bar : dash.storage().findChildren<QWidget*>())
        if (dynamic_cast<const SegmentBar*>(bar) && bar->height() == 6)
            bars.push_back(QRect(bar->mapTo(&dash.storage(), QPoint(0, 0)), bar->size()));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].left(), bars[1].left());
    EXPECT_EQ(bars[0].right(), bars[1].right());
    // Each other disk's figure says it is the free space, not a bare size beside the bar.
    const QString free = context.tr("dashboard.diskFree", {{"size", fmtBytes(5, context.loc())}});
    QStringList figures;
    for (const QLabel* label : dash.storage().findChildren<QLabel*>()) figures << label->text();
    EXPECT_TRUE(figures.contains(free)) << figures.join('|').toStdString();
    EXPECT_FALSE(figures.contains(fmtBytes(5, context.loc()))) << figures.join('|').toStdString();
}

TEST_F(Dashboard, AlarmColoursStartPast90PercentDiskAnd86Pressure) {
    DashboardPage& dash = open<DashboardPage>();
    // Out of a total of 1000, 900 is exactly 90 percent and still calm; 901 is the first value to
    // raise the alarm.
    const std::pair<std::int64_t, bool> disks[] = {{900, false}, {901, true}};
    for (const auto& [used, alarm] : disks) {
        SystemInfo info;
        info.disks = {DiskInfo{"Data", 1000, 1000 - used, used, true}};
        dash.storage().setInfo(info);
        EXPECT_EQ(dash.storage().alarm(), alarm) << used;
    }
    SystemInfo four;  // the system disk and three others: the first two others only
    // The system disk is second in the list on purpose: it has to be found by its mark and not by
    // its position. That leaves A, B and C as the others, of which two are shown.
    four.disks = {DiskInfo{"A", 10, 5, 5, false}, DiskInfo{"Sys", 10, 5, 5, true}, DiskInfo{"B", 10, 5, 5, false},
                  DiskInfo{"C", 10, 5, 5, false}};
    dash.storage().setInfo(four);
    EXPECT_EQ(dash.storage().otherDisksShown(), 2);
    // Keeps A and Sys, then drops A, so the system disk is alone and the rows for other disks have
    // to disappear again.
    four.disks.resize(2);
    four.disks.erase(four.disks.begin());
    dash.storage().setInfo(four);
    EXPECT_EQ(dash.storage().otherDisksShown(), 0);
    // Unlike the disk limit, this one includes its figure: 85 keeps the accent colour and 86
    // already has the danger colour.
    for (const auto& [pressure, colour] : {std::pair{85, vl::accent}, std::pair{86, vl::danger}}) {
        MemoryInfo info{1000, 600, 400, 100, 0, 0, pressure, {}};
        dash.memory().setInfo(info);
        EXPECT_EQ(dash.memory().pressureValueColour(), colour) << pressure;
        EXPECT_FALSE(dash.memory().wiredLegendShown());  // zero wired and compressed: no legend for them
        EXPECT_FALSE(dash.memory().compressedLegendShown());
    }
}

TEST_F(Dashboard, AMemoryRefreshUpdatesInPlace) {
    // Set before the page is opened, so the memory card has its first figures by the time open()
    // returns.
    host.answers["memoryInfo"] = wire::Map{{"total", 1000}, {"used", 500}, {"wired", 100}, {"compressed", 50}, {"pressure", 20}};
    DashboardPage& dash = open<DashboardPage>();
    ASSERT_FALSE(dash.memory().loading());
    EXPECT_TRUE(dash.memory().wiredLegendShown());
    // The pointers themselves are compared later. A legend that is no longer needed must be hidden
    // and not deleted, and a card rebuilt for the new figures would change this list even if it
    // looked the same.
    const QList<QWidget*> before = dash.findChildren<QWidget*>();
    host.answers["memoryInfo"] = wire::Map{{"total", 1000}, {"used", 700}, {"wired", 0}, {"compressed", 50}, {"pressure", 90}};
    stores.memory().refresh();
    settle();
    EXPECT_EQ(dash.memory().pressureValueColour(), vl::danger);
    EXPECT_FALSE(dash.memory().wiredLegendShown());
    EXPECT_EQ(dash.findChildren<QWidget*>(), before);  // the same widgets, no new ones
}

TEST_F(Dashboard, GreetsByFirstNameAndSmartCleanScansOnlyWithoutAReport) {
    // The name is cut at the space, so "Sara Karimi" is greeted as Sara. The answer has no disks,
    // which is why the storage card goes on loading.
    host.answers["systemInfo"] = wire::Map{{"user", "Sara Karimi"}, {"os", "macOS"}, {"osVersion", "15.2"}};
    DashboardPage& dash = open<DashboardPage>();
    EXPECT_EQ(dash.greeting(), context.tr("dashboard.greeting", {{"name", "Sara"}}));
    EXPECT_EQ(greetingName(""), "");
    EXPECT_TRUE(dash.storage().loading());  // no disk: the spinner stays
    EXPECT_EQ(dash.hero().lastCleanedText(), context.tr("dashboard.neverCleaned"));

    host.answers["scanJunk"] = wire::Map{{"categories", wire::List{category("temp", {file("/t/1", 5)})}}, {"total", 5}};
    // Without a report the click does two things: it moves to the junk section at once, checked
    // before settle(), and starts a scan whose result then becomes the button's label.
    QTest::mouseClick(&dash.hero().button(), Qt::LeftButton);
    EXPECT_EQ(stores.nav().state(), AppSection::junk);
    settle();
    EXPECT_EQ(callsTo("scanJunk"), 1u);
    EXPECT_EQ(dash.hero().buttonLabel(), context.tr("junk.found", {{"size", fmtBytes(5, context.loc())}}));
    // Going back to the dashboard first makes the second navigation visible; otherwise the section
    // would be junk already. The call count staying at 1 shows that no new scan was started.
    stores.nav().set(AppSection::dashboard);
    QTest::mouseClick(&dash.hero().button(), Qt::LeftButton);  // with a report: only navigates
    settle();
    EXPECT_EQ(stores.nav().state(), AppSection::junk);
    EXPECT_EQ(callsTo("scanJunk"), 1u);
}


// --- every screen

// What a screen reader would find nameless: controls that take the keyboard but have no name.
QStringList namelessControls(QWidget& page) {
    QStringList nameless;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        // Skips widgets that Tab cannot reach and those hidden within the page. isVisibleTo()
        // judges visibility relative to the page and does not ask whether its window is on screen.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&page)) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).isEmpty()) nameless << w->metaObject()->className();
    }
    return nameless;
}

TEST_F(Screens, EveryControlThatTakesTheKeyboardHasAName) {
    // The answers are set and the scans finished before any page is opened, so the pages come up
    // with their results, and with the bars, lists and chips that idle pages would not have.
    host.answers["scanJunk"] = wire::Map{{"categories", wire::List{category("temp", {file("/t/1", 5), file("/t/2", 6)})}}};
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{file("/m/a.mov", 50, "mov")}}};
    host.answers["scanDuplicates"] = wire::Map{{"groups", wire::List{group({file("/a/1", 10), file("/a/2", 10)})}}};
    host.answers["memoryInfo"] = wire::Map{{"total", 1000}, {"used", 500}};
    stores.junk().scan();
    stores.largeFiles().scan("/m", 1);
    stores.duplicates().scan("/a");
    settle();
    // Opens the category so that the list inside it is checked as well as the header.
    static_cast<JunkPage&>(open<JunkPage>()).flip("temp");
    EXPECT_EQ(namelessControls(*page), QStringList()) << "junk";
    // open() overwrites the pointer without deleting the page before it, so each page is removed
    // here. Setting the pointer to null as well keeps the fixture's destructor from deleting it a
    // second time.
    delete std::exchange(page, nullptr);
    open<LargeFilesPage>();
    EXPECT_EQ(namelessControls(*page), QStringList()) << "large files";
    delete std::exchange(page, nullptr);
    open<DuplicatesPage>();
    EXPECT_EQ(namelessControls(*page), QStringList()) << "duplicates";
    delete std::exchange(page, nullptr);
    open<DashboardPage>();
    EXPECT_EQ(namelessControls(*page), QStringList()) << "dashboard";
    delete std::exchange(page, nullptr);
    // The uninstaller is not scanned through a store above, so its answers have to be in place
    // before the page is opened.
    host.answers["listApps"] = wire::Map{{"apps", wire::List{wire::Map{{"name", "GIMP"}, {"path", "/a/gimp.desktop"}, {"size", 9}}}}};
    host.answers["appLeftovers"] = wire::Map{{"items", wire::List{file("/home/sara/.config/GIMP", 5)}}};
    auto& apps = open<UninstallerPage>();
    // Pressing the first app makes the page show its details; settle() lets the leftovers arrive,
    // so the controls that come with them are checked too.
    apps.press(apps.visibleApps().front());
    settle();
    EXPECT_EQ(namelessControls(*page), QStringList()) << "uninstaller";
}

}  // namespace
