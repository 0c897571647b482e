// The disk analyser's list beside the treemap, the delete from it and the search in the analysed tree.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

#include "app/core/format/format.h"
#include "app/core/stores/disk_tree.h"
#include "app/features/disk/disk_list.h"
#include "app/features/disk/disk_page.h"
#include "app/features/disk/disk_search.h"
#include "app/features/disk/treemap.h"
#include "app/features/large/large_files_page.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/search_field.h"
#include "tests/app/screen_fixture.h"

using namespace velarin::app;
using namespace velarin::app::test;

namespace {

wire::Value node(const std::string& path, std::int64_t size, std::int64_t files, wire::List children = {}) {
    const bool isDir = files != 1 || !children.empty();
    return wire::Map{{"name", path.substr(path.rfind('/') + 1)}, {"path", path}, {"size", size}, {"files", files},
                     {"isDir", isDir}, {"children", std::move(children)}};
}

// /d: Photos (2024: a.jpg, b.jpg; 2025: c.jpg), movie.mp4, "big, \"odd\"\nname", and the remainder.
wire::Value tree() {
    return node("/d", 1000, 7,
                {node("/d/Photos", 600, 3,
                      {node("/d/Photos/2024", 400, 2, {node("/d/Photos/2024/a.jpg", 300, 1), node("/d/Photos/2024/b.jpg", 100, 1)}),
                       node("/d/Photos/2025", 200, 1, {node("/d/Photos/2025/c.jpg", 200, 1)})}),
                 node("/d/movie.mp4", 250, 1), node("/d/big, \"odd\"\nname", 100, 1),
                 wire::Map{{"name", "…"}, {"path", ""}, {"size", 50}, {"files", 0}, {"isDir", false}, {"isOther", true},
                           {"children", wire::List{}}}});
}

std::vector<std::string> names(const DiskNode& folder) {
    std::vector<std::string> out;
    for (const DiskNode& child : folder.children) out.push_back(child.name);
    return out;
}

TEST(DiskTree, ADeleteTakesItsSizeAndFilesFromEveryFolderAbove) {
    const DiskNode root = velarin::protocol::decode<velarin::protocol::DiskUsage>(tree()).root;
    struct Case {
        std::unordered_set<std::string> removed;
        std::int64_t rootSize, rootFiles, photosSize, photosFiles;
        std::vector<std::string> rootChildren;
    };
    const Case cases[] = {
        {{"/d/Photos/2024/a.jpg"}, 700, 6, 300, 2, {"Photos", "movie.mp4", "big, \"odd\"\nname", "…"}},
        {{"/d/Photos/2024/a.jpg", "/d/Photos/2025"}, 500, 5, 100, 1, {"Photos", "movie.mp4", "big, \"odd\"\nname", "…"}},
        {{"/d/Photos", "/d/movie.mp4"}, 150, 3, -1, -1, {"big, \"odd\"\nname", "…"}},
        // The last file of a folder goes: the emptied folder goes with it.
        {{"/d/Photos/2025/c.jpg"}, 800, 6, 400, 2, {"Photos", "movie.mp4", "big, \"odd\"\nname", "…"}},
        // Not in the tree, or the remainder's empty path: nothing changes.
        {{"/d/Photo", "/d/Photos/", "", "/elsewhere/a.jpg"}, 1000, 7, 600, 3, {"Photos", "movie.mp4", "big, \"odd\"\nname", "…"}},
    };
    for (const Case& c : cases) {
        const DiskNode after = withoutPaths(root, c.removed);
        SCOPED_TRACE(*c.removed.begin());
        EXPECT_EQ(after.size, c.rootSize);
        EXPECT_EQ(after.files, c.rootFiles);
        EXPECT_EQ(names(after), c.rootChildren);
        if (c.photosSize >= 0) {
            EXPECT_EQ(after.children[0].size, c.photosSize);
            EXPECT_EQ(after.children[0].files, c.photosFiles);
        }
    }
    EXPECT_EQ(names(withoutPaths(root, {"/d/Photos/2025/c.jpg"}).children[0]), std::vector<std::string>{"2024"});
    EXPECT_EQ(root.size, 1000) << "the tree before stays as it was";
}

TEST(DiskSearch, FindsNamesNearestTheRootFirstAndNeverTheRemainder) {
    const DiskNode root = velarin::protocol::decode<velarin::protocol::DiskUsage>(tree()).root;
    auto found = [&](const char* query) {
        std::vector<std::string> paths;
        for (const auto& chain : findInTree(root, query)) paths.push_back(chain.back()->path);
        return paths;
    };
    EXPECT_EQ(found("JPG"), (std::vector<std::string>{"/d/Photos/2024/a.jpg", "/d/Photos/2024/b.jpg", "/d/Photos/2025/c.jpg"}));
    EXPECT_EQ(found("o"), (std::vector<std::string>{"/d/Photos", "/d/movie.mp4", "/d/big, \"odd\"\nname"}));
    EXPECT_TRUE(found("…").empty());
    EXPECT_TRUE(found("  ").empty());
    EXPECT_TRUE(found("d").size() == 1u) << "the root itself is not a result";
    const auto chain = chainTo(root, "/d/Photos/2025/c.jpg");
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[2]->name, "2025");
    EXPECT_TRUE(chainTo(root, "/d/Photos/2025/c.jp").empty());
    EXPECT_TRUE(chainTo(root, "/d/Photos/2025/c.jpg/x").empty());
}

class DiskActions : public Screens {
protected:
    DiskActions() {
        host.answers["analyzeDisk"] = tree();
        stores.disk().analyze("/d");
        settle();
    }
    DiskAnalyzerPage& page() {
        if (page_ == nullptr) page_ = &open<DiskAnalyzerPage>();
        return *page_;
    }
    std::vector<std::string> trail() {
        std::vector<std::string> out;
        for (const DiskNode* n : page().pathStack()) out.push_back(n->name);
        return out;
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        DiskListModel& model = page().list()->diskModel();
        for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.node(r).name);
        return out;
    }
    bool rowTicked(const std::string& name) {
        DiskListModel& model = page().list()->diskModel();
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.node(r).name == name) return model.index(r, 0).data(Qt::CheckStateRole) == Qt::Checked;
        return false;
    }
    const Tile* tile(const std::string& name) {
        for (const Tile& t : page().treemap()->tiles())
            if (t.node->name == name) return &t;
        return nullptr;
    }
    QModelIndex rowIndex(const std::string& name) {
        DiskListModel& model = page().list()->diskModel();
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.node(r).name == name) return model.index(r, 0);
        return {};
    }
    // The middle of a row's check box (painted 8 px in from the start edge, 20 px wide).
    QPoint checkBoxOf(const std::string& name) {
        const QRect row = page().list()->visualRect(rowIndex(name));
        return {page().list()->layoutDirection() == Qt::RightToLeft ? row.right() - 18 : row.left() + 18, row.center().y()};
    }
    // A double click as a mouse makes it: press, release, press, double click, release.
    static void doubleClick(QWidget* widget, QPoint at) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::mousePress(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }
    // Every text of the open dialog, joined.
    QString dialogText() {
        QStringList texts;
        if (dialog() != nullptr)
            for (auto* label : dialog()->findChildren<QLabel*>()) texts << label->text();
        return texts.join('|');
    }
    DiskAnalyzerPage* page_ = nullptr;
};

// In the smallest window the list leaves out the file counts and gives their room to the names: a name of
// about twenty characters shows whole beside its size and share.
TEST_F(DiskActions, NamesShowWholeInTheSmallestWindow) {
    DiskAnalyzerPage& shown = open<DiskAnalyzerPage>(980 - 236);  // the window's minimum less the sidebar
    ASSERT_NE(shown.list(), nullptr);
    const DiskListView& list = *shown.list();
    EXPECT_TRUE(list.isColumnHidden(DiskListModel::files));
    // The name starts 64 px in, after the box and the icon, and keeps 6 px from the size.
    const int room = list.columnWidth(DiskListModel::name) - 70;
    EXPECT_GE(room, QFontMetrics(uiFont(9.5, QFont::DemiBold)).horizontalAdvance("IMG_0042 (copy).jpg")) << list.width();
}

// A tick in the list is a tick on the map and the other way round, by mouse, keys and screen reader;
// the remainder is never ticked; another folder starts with nothing ticked.
TEST_F(DiskActions, TheListAndTheMapShareOneSelection) {
    ASSERT_NE(page().list(), nullptr);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Photos", "movie.mp4", "big, \"odd\"\nname", "…"}));
    DiskListView& list = *page().list();
    // Headers and rows are named for a screen reader.
    EXPECT_EQ(list.model()->headerData(DiskListModel::size, Qt::Horizontal).toString(), context.tr("disk.columns.size"));
    EXPECT_EQ(rowIndex("movie.mp4").data(Qt::AccessibleTextRole).toString(), "movie.mp4, 250 B, 25%");
    EXPECT_EQ(list.accessibleName(), context.tr("disk.listName", {{"name", "d"}}));

    // A click on the row's check box ticks the tile.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, checkBoxOf("movie.mp4"));
    settle();
    EXPECT_TRUE(stores.disk().state().selected.contains("/d/movie.mp4"));
    ASSERT_NE(tile("movie.mp4"), nullptr);
    EXPECT_TRUE(page().treemap()->isSelected(*tile("movie.mp4")->node));
    // Ctrl+click on a tile ticks the row; a plain click on a file tile only shows its row, on a folder opens it.
    QTest::mouseClick(page().treemap(), Qt::LeftButton, Qt::ControlModifier, tile("big, \"odd\"\nname")->rect.center().toPoint());
    settle();
    EXPECT_TRUE(rowTicked("big, \"odd\"\nname"));
    QTest::mouseClick(page().treemap(), Qt::LeftButton, Qt::ControlModifier, tile("movie.mp4")->rect.center().toPoint());
    settle();
    EXPECT_FALSE(rowTicked("movie.mp4"));
    QTest::mouseClick(page().treemap(), Qt::LeftButton, {}, tile("movie.mp4")->rect.center().toPoint());
    settle();
    EXPECT_FALSE(rowTicked("movie.mp4"));
    EXPECT_EQ(list.currentIndex().row(), rowIndex("movie.mp4").row());
    // Space on the keyboard's tile ticks it; the remainder's tile and row cannot be ticked.
    page().treemap()->setFocus();
    QTest::keyClick(page().treemap(), Qt::Key_Home);
    QTest::keyClick(page().treemap(), Qt::Key_Space);
    settle();
    EXPECT_TRUE(rowTicked("Photos"));
    QTest::mouseClick(page().treemap(), Qt::LeftButton, Qt::ControlModifier, tile("…")->rect.center().toPoint());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.visualRect(rowIndex("…")).center());
    settle();
    EXPECT_EQ(stores.disk().state().selected.size(), 2u);
    EXPECT_FALSE(rowIndex("…").flags() & Qt::ItemIsUserCheckable);
    // A screen reader's Toggle on a row's cell ticks the row once, whichever cell it is.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&list);
    for (int column : {0, 2}) {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(rowIndex("big, \"odd\"\nname").row(), column);
        ASSERT_NE(cell, nullptr);
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settle();
        EXPECT_EQ(rowTicked("big, \"odd\"\nname"), column != 0) << column;
    }
    // The tile says it is ticked to a screen reader.
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(page().treemap());
    const QAccessible::State photos = map->child(static_cast<int>(tile("Photos") - page().treemap()->tiles().data()))->state();
    EXPECT_TRUE(photos.checkable && photos.checked);
    // The list's keys: Space ticks, Enter opens the folder, Backspace goes back up.
    list.setFocus();
    list.setCurrentIndex(rowIndex("movie.mp4"));
    QTest::keyClick(&list, Qt::Key_Space);
    settle();
    EXPECT_TRUE(rowTicked("movie.mp4"));
    page().list()->setCurrentIndex(rowIndex("Photos"));
    QTest::keyClick(page().list(), Qt::Key_Return);
    settle();
    EXPECT_EQ(trail(), (std::vector<std::string>{"d", "Photos"}));
    EXPECT_TRUE(stores.disk().state().selected.empty()) << "what is out of sight is never deleted unseen";
    EXPECT_EQ(rows(), (std::vector<std::string>{"2024", "2025"}));
    page().list()->setFocus();
    QTest::keyClick(page().list(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(trail(), std::vector<std::string>{"d"});
}

// The delete goes through the host's checked deletion with its confirmation and banner; the map and the
// list lose what went, the folders above shrink, and nothing is analysed again.
TEST_F(DiskActions, DeletingUpdatesTheTreeWithoutANewAnalysis) {
    page().open(page().pathStack()[0]->children[0]);
    page().open(page().pathStack()[1]->children[0]);
    settle();
    ASSERT_EQ(trail(), (std::vector<std::string>{"d", "Photos", "2024"}));
    stores.disk().setSelected(OrderedSet{"/d/Photos/2024/a.jpg", "/d/Photos/2024/b.jpg"});
    settle();
    ASSERT_NE(page().bar(), nullptr);
    stores.settings().setConfirmDeletes(true);
    stores.settings().setToTrash(true);
    host.answers["deleteItems"] = wire::Map{{"freed", 300}, {"failed", wire::List{"/d/Photos/2024/b.jpg"}}, {"error", "Permission denied"}};
    const std::size_t analyses = callsTo("analyzeDisk");
    page().deleteSelection();
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(callsTo("deleteItems"), 0u);
    dialog()->finish(true);
    settle();
    ASSERT_EQ(callsTo("deleteItems"), 1u);
    const wire::Value& args = lastCall("deleteItems")->arguments;
    EXPECT_EQ(*args.find("toTrash")->asBool(), true);
    ASSERT_EQ(args.find("paths")->asList()->size(), 2u);
    EXPECT_EQ(callsTo("analyzeDisk"), analyses);

    // a.jpg went, b.jpg stayed: the place is kept, sizes shrink all the way up.
    EXPECT_EQ(trail(), (std::vector<std::string>{"d", "Photos", "2024"}));
    EXPECT_EQ(rows(), std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(tile("a.jpg"), nullptr);
    EXPECT_EQ(page().pathStack()[0]->size, 700);
    EXPECT_EQ(page().pathStack()[1]->size, 300);
    EXPECT_EQ(page().pathStack()[2]->files, 1);
    EXPECT_TRUE(page().subtitle().startsWith(fmtBytes(700, context.loc())));
    ASSERT_NE(page().banner(), nullptr);
    EXPECT_TRUE(page().banner()->isVisibleTo(&page()));

    // The last item of a folder goes: the view steps up to the nearest folder still holding something.
    stores.disk().setSelected(OrderedSet{"/d/Photos/2024/b.jpg"});
    stores.settings().setConfirmDeletes(false);
    host.answers["deleteItems"] = wire::Map{{"freed", 100}};
    page().deleteSelection();
    settle();
    EXPECT_EQ(trail(), (std::vector<std::string>{"d", "Photos"}));
    EXPECT_EQ(rows(), std::vector<std::string>{"2025"});
    EXPECT_EQ(callsTo("analyzeDisk"), analyses);

    // A new analysis starts afresh at its root.
    page().analyze();
    settle();
    EXPECT_EQ(trail(), std::vector<std::string>{"d"});
    EXPECT_EQ(page().pathStack()[0]->size, 1000);
}

// The search finds a name anywhere in the tree, shows its folder with its row current, and Enter goes on
// to the next; it ticks nothing, and it says when nothing matches.
TEST_F(DiskActions, TheSearchRevealsANameInItsFolder) {
    SearchField& search = page().search();
    EXPECT_TRUE(search.isVisibleTo(&page()));
    QTest::keyClick(&page(), Qt::Key_F, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(search.hasFocus());
    QTest::keyClicks(&search, ".jpg");
    settle();
    EXPECT_EQ(page().searchNote(), trCount("disk.matches", 3, context.loc()));
    QTest::keyClick(&search, Qt::Key_Return);
    settle();
    EXPECT_EQ(trail(), (std::vector<std::string>{"d", "Photos", "2024"}));
    EXPECT_EQ(page().list()->currentIndex().row(), rowIndex("a.jpg").row());
    EXPECT_EQ(page().treemap()->focusedTile(), static_cast<int>(tile("a.jpg") - page().treemap()->tiles().data()));
    // Finding is not choosing: nothing is ticked, and a tick in the match's folder stays.
    EXPECT_TRUE(stores.disk().state().selected.empty());
    EXPECT_FALSE(rowTicked("a.jpg"));
    stores.disk().toggle("/d/Photos/2024/b.jpg");
    QTest::keyClick(&search, Qt::Key_Return);
    settle();
    EXPECT_EQ(page().list()->currentIndex().row(), rowIndex("b.jpg").row());
    EXPECT_EQ(stores.disk().state().selected.items(), std::vector<std::string>{"/d/Photos/2024/b.jpg"});
    // The next match is in another folder: the tick left behind goes with the folder, as with any move.
    QTest::keyClick(&search, Qt::Key_Return);
    settle();
    EXPECT_EQ(trail(), (std::vector<std::string>{"d", "Photos", "2025"}));
    EXPECT_TRUE(stores.disk().state().selected.empty());
    EXPECT_EQ(page().searchNote(), context.tr("disk.matchOf", {{"index", "3"}, {"count", "3"}}));
    QTest::keyClick(&search, Qt::Key_Return);  // round again
    settle();
    EXPECT_EQ(trail(), (std::vector<std::string>{"d", "Photos", "2024"}));
    EXPECT_TRUE(stores.disk().state().selected.empty());

    search.clear();
    QTest::keyClicks(&search, "nothing here");
    QTest::keyClick(&search, Qt::Key_Return);
    settle();
    EXPECT_EQ(page().searchNote(), context.tr("disk.noMatch", {{"query", "nothing here"}}));
    EXPECT_EQ(trail(), (std::vector<std::string>{"d", "Photos", "2024"}));

    // What a delete removed is found no more.
    search.clear();
    stores.disk().setSelected(OrderedSet{"/d/Photos/2024/a.jpg"});
    stores.settings().setConfirmDeletes(false);
    host.answers["deleteItems"] = wire::Map{{"freed", 300}};
    page().deleteSelection();
    settle();
    QTest::keyClicks(&search, "a.jpg");
    settle();
    EXPECT_EQ(page().searchNote(), context.tr("disk.noMatch", {{"query", "a.jpg"}}));
}

// A click selects a row and ticks nothing; a double click or Enter opens a folder; the check box, Space and
// Ctrl+click tick, a double click on the box ticks and unticks without opening anything.
TEST_F(DiskActions, AClickSelectsARowAndOnlyTheBoxSpaceOrCtrlTick) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        page().setLayoutDirection(direction);
        page().goBackTo(0);
        settle();
        DiskListView& list = *page().list();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(rowIndex("Photos")).center());
        settle();
        EXPECT_TRUE(stores.disk().state().selected.empty()) << "a click on a folder's row ticked it";
        EXPECT_EQ(list.currentIndex().row(), rowIndex("Photos").row());
        EXPECT_EQ(trail(), std::vector<std::string>{"d"});
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(rowIndex("movie.mp4")).center());
        settle();
        EXPECT_TRUE(stores.disk().state().selected.empty()) << "a click on a file's row ticked it";

        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, checkBoxOf("movie.mp4"));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.visualRect(rowIndex("big, \"odd\"\nname")).center());
        settle();
        EXPECT_EQ(stores.disk().state().selected, (OrderedSet{"/d/movie.mp4", "/d/big, \"odd\"\nname"}));
        doubleClick(list.viewport(), checkBoxOf("Photos"));
        settle();
        EXPECT_EQ(trail(), std::vector<std::string>{"d"}) << "a double click on the box opened the folder";
        EXPECT_EQ(stores.disk().state().selected.size(), 2u);
        stores.disk().setSelected({});

        doubleClick(list.viewport(), list.visualRect(rowIndex("Photos")).center());
        settle();
        EXPECT_EQ(trail(), (std::vector<std::string>{"d", "Photos"}));
        EXPECT_TRUE(stores.disk().state().selected.empty());
    }
    // The hint under the list says so.
    EXPECT_TRUE(context.tr("disk.clickHint").startsWith("Double-click"));
}

// A tick made in a folder never outlives the folder's view: not through a move up, not through another
// page and back at the top. The bar then says nothing is ticked, Delete is off, the Delete key and the
// bar's action ask nothing and delete nothing.
TEST_F(DiskActions, ATickOutOfSightIsDroppedAndNeverDeleted) {
    stores.settings().setConfirmDeletes(true);
    enum class Leave { anotherPage, breadcrumb, backspace };
    for (const Leave leave : {Leave::anotherPage, Leave::breadcrumb, Leave::backspace}) {
        SCOPED_TRACE(static_cast<int>(leave));
        page().goBackTo(0);
        page().open(page().pathStack()[0]->children[0]);
        page().open(page().pathStack()[1]->children[0]);
        settle();
        ASSERT_EQ(trail(), (std::vector<std::string>{"d", "Photos", "2024"}));
        QTest::mouseClick(page().list()->viewport(), Qt::LeftButton, {}, checkBoxOf("a.jpg"));
        settle();
        ASSERT_EQ(stores.disk().state().selected.items(), std::vector<std::string>{"/d/Photos/2024/a.jpg"});
        switch (leave) {
        case Leave::anotherPage:  // the shell makes a new page each time the section is shown
            delete std::exchange(Screens::page, nullptr);
            page_ = nullptr;
            open<LargeFilesPage>();
            delete std::exchange(Screens::page, nullptr);
            settle();
            break;
        case Leave::breadcrumb: page().goBackTo(0); break;
        case Leave::backspace:
            page().list()->setFocus();
            QTest::keyClick(page().list(), Qt::Key_Backspace);
            QTest::keyClick(page().list(), Qt::Key_Backspace);
            break;
        }
        settle();
        ASSERT_EQ(trail(), std::vector<std::string>{"d"});
        EXPECT_TRUE(stores.disk().state().selected.empty());
        ASSERT_NE(page().bar(), nullptr);
        EXPECT_EQ(page().bar()->summary(), context.tr("common.selected", {{"count", "0"}, {"size", fmtBytes(0, context.loc())}}));
        EXPECT_FALSE(page().bar()->actionButton().isEnabled());
        QTest::keyClick(&page(), Qt::Key_Delete);
        page().deleteSelection();
        settle();
        EXPECT_EQ(dialog(), nullptr) << dialogText().toStdString();
        EXPECT_EQ(callsTo("deleteItems"), 0u);
    }
}

// The confirmation names what goes and counts its size: the ticked children of the folder shown.
TEST_F(DiskActions, TheConfirmationNamesWhatGoesAndItsSize) {
    page().open(page().pathStack()[0]->children[0]);
    settle();
    stores.settings().setConfirmDeletes(true);
    stores.settings().setToTrash(false);
    QTest::mouseClick(page().list()->viewport(), Qt::LeftButton, {}, checkBoxOf("2025"));
    QTest::mouseClick(page().list()->viewport(), Qt::LeftButton, {}, checkBoxOf("2024"));
    settle();
    EXPECT_EQ(page().bar()->summary(), context.tr("common.selected", {{"count", "2"}, {"size", fmtBytes(600, context.loc())}}));
    page().deleteSelection();
    settle();
    ASSERT_NE(dialog(), nullptr);
    const QString said = dialogText();
    EXPECT_TRUE(said.contains(namedItems({"2025", "2024"}, 2, context.loc()))) << said.toStdString();
    EXPECT_TRUE(said.contains(context.tr("common.deleteConfirmPermanent", {{"size", fmtBytes(600, context.loc())}}))) << said.toStdString();
    dialog()->finish(false);
    settle();
    EXPECT_EQ(callsTo("deleteItems"), 0u);
}

}  // namespace
