/*
 * Exercises the treemap at three levels: the functions that lay out tiles, pick label colours and
 * place the tooltip; the widget under synthetic keys and clicks; and the disk page on top of a
 * fake host. Layout tests build small trees by hand and compare rectangles. Page tests set the
 * host's "analyzeDisk" answer first, start an analysis and then run the event loop, because the
 * page shows a result only after it has travelled through the store. Widget and page tests share
 * one fixture chain, whose base attaches the bridge to the host and detaches it at the end.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include <algorithm>

#include "app/features/disk/disk_page.h"
#include "app/core/format/format.h"
#include "app/features/disk/treemap.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_notes.h"
#include <QLabel>
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"

using namespace velarin::app;

namespace {

// The root starts at size 0 and adds up its direct children, so a test states only the sizes of
// the leaves: 50 and 50 give a root of 100. The children have been moved into the node by then,
// which is why the loop reads n.children and not the parameter.
DiskNode folder(std::vector<DiskNode> children) {
    DiskNode n{"root", "/r", 0, 0, true, false, std::move(children)};
    for (const DiskNode& c : n.children) n.size += c.size;
    return n;
}

// isDir marks the node as a folder but gives it no contents. A test that needs some assigns
// children afterwards and keeps the sizes consistent itself.
DiskNode leaf(const char* name, std::int64_t size, bool isDir = false) {
    return {name, std::string("/r/") + name, size, 1, isDir, false, {}};
}

// The summary has an empty path and the flag after isDir set. It still has a size, so it takes
// part in the layout like a real child.
DiskNode other(std::int64_t size) { return {"…", "", size, 0, false, true, {}}; }

// Each row of tiles runs along the shorter side of the free area. With sizes 75 and 25 in 400 ×
// 100, the larger one gets 75% of 40000 = 30000, which on a height of 100 is 300 wide and leaves
// 100 for the other.
TEST(TreemapLayout, WorkedCases) {
    const struct {
        const char* what;
        DiskNode shown;
        QSizeF size;
        // Listed in the order of the tiles, which is by size and not by position among the
        // children.
        std::vector<QRectF> expected;
    } cases[] = {
        // Adding the second square to the first row would raise the worst ratio from 1 to 4.
        {"two equal children", folder({leaf("a", 50), leaf("b", 50)}), {200, 100}, {{0, 0, 100, 100}, {100, 0, 100, 100}}},
        {"one child fills all", folder({leaf("a", 7)}), {300, 120}, {{0, 0, 300, 120}}},
        {"sizes of 0 get no tile", folder({leaf("a", 0), leaf("b", 10), leaf("c", 0)}), {100, 100}, {{0, 0, 100, 100}}},
        {"nothing of size", folder({leaf("a", 0), leaf("b", 0)}), {100, 100}, {}},
        {"no children", folder({}), {100, 100}, {}},
        // A tall area lays its first row along the top.
        {"tall area", folder({leaf("a", 50), leaf("b", 50)}), {100, 200}, {{0, 0, 100, 100}, {0, 100, 100, 100}}},
        // Children out of order are laid out largest first.
        {"largest first", folder({leaf("small", 25), leaf("big", 75)}), {400, 100}, {{0, 0, 300, 100}, {300, 0, 100, 100}}},
    };
    for (const auto& c : cases) {
        const std::vector<Tile> tiles = layoutTiles(c.shown, c.size);
        // Has to stop the test on a mismatch, because the loop below uses the tile index to read
        // expected.
        ASSERT_EQ(tiles.size(), c.expected.size()) << c.what;
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            EXPECT_NEAR(tiles[k].rect.left(), c.expected[k].left(), 1e-9) << c.what << " " << k;
            EXPECT_NEAR(tiles[k].rect.top(), c.expected[k].top(), 1e-9) << c.what << " " << k;
            EXPECT_NEAR(tiles[k].rect.width(), c.expected[k].width(), 1e-9) << c.what << " " << k;
            EXPECT_NEAR(tiles[k].rect.height(), c.expected[k].height(), 1e-9) << c.what << " " << k;
        }
    }
    // Rectangles do not show which child received the wide tile, so this ties the first tile to
    // its node. The node is reached through a pointer, and the temporary tree lives until the end
    // of this expression.
    EXPECT_EQ(layoutTiles(folder({leaf("small", 25), leaf("big", 75)}), {400, 100})[0].node->name, "big");
}

// Checks properties instead of fixed rectangles: proportional areas, no tile outside the frame and
// no two overlapping. Together with the sum of the areas at the end they also exclude gaps.
TEST(TreemapLayout, TilesCoverTheAreaInProportionWithoutOverlap) {
    std::vector<DiskNode> children;
    // 37 and 41 share no factor, so the 40 remainders are all different and come in a scattered
    // order: 0, 37, 33 and so on give sizes 1000, 37889, 33901. The input is irregular yet the
    // same on every run.
    for (int i = 0; i < 40; ++i) children.push_back(leaf("f", 1000 + 997 * ((i * 37) % 41)));
    children.push_back(other(5000));
    const DiskNode shown = folder(children);
    const QSizeF size(913, 577);
    const std::vector<Tile> tiles = layoutTiles(shown, size);
    ASSERT_EQ(tiles.size(), 41u);
    double covered = 0;
    for (std::size_t a = 0; a < tiles.size(); ++a) {
        const QRectF& r = tiles[a].rect;
        covered += r.width() * r.height();
        EXPECT_NEAR(r.width() * r.height(),
                    static_cast<double>(tiles[a].node->size) / static_cast<double>(shown.size) * size.width() * size.height(),
                    1e-6);
        // The frame is widened by a millionth on each side, since rounding can push the edge of an
        // outer tile just past it and contains() would then refuse the tile.
        EXPECT_TRUE(QRectF(QPointF(0, 0), size).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(r));
        // Starting at a + 1 visits each pair once and never compares a tile with itself.
        // Neighbours share an edge, and rounding can turn that into a sliver, so the overlap is
        // measured as an area with a tolerance.
        for (std::size_t b = a + 1; b < tiles.size(); ++b) {
            const QRectF overlap = r.intersected(tiles[b].rect);
            EXPECT_LT(overlap.width() * overlap.height(), 1e-6) << a << " " << b;
        }
    }
    EXPECT_NEAR(covered, size.width() * size.height(), 1e-6);
}

TEST(TreemapLayout, TheSummaryIsSlateAndTakesNoPaletteColour) {
    // The tree is a temporary that is gone after this line. The checks below therefore read the
    // colour kept in each tile and leave the node pointer alone.
    const std::vector<Tile> tiles = layoutTiles(folder({leaf("a", 40), other(30), leaf("b", 20)}), {300, 200});
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].colour, vl::categoryColour(0));
    EXPECT_EQ(tiles[1].colour, vl::slate);
    // The summary lies between the two by size, yet the next child gets palette entry 1 and not 2:
    // the colour index counts real children, not tile positions.
    EXPECT_EQ(tiles[2].colour, vl::categoryColour(1));
    // The palette has entries 0 to 13 and starts over at 14.
    EXPECT_EQ(vl::categoryColour(14), vl::categoryColour(0));
    EXPECT_EQ(vl::categoryColour(13), QColor(0xC0, 0x84, 0xFC));
}

// The ratio is that of the lighter luminance plus 0.05 to the darker plus 0.05. White on black
// gives 1.05 / 0.05 = 21, the highest possible, and a colour on itself gives 1, the lowest.
TEST(TreemapLabels, ContrastRatiosOfKnownPairs) {
    struct Case {
        QColor a, b;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},          // either order
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},  // the grey that just misses 4.5 on white
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0xFF, 0x00, 0x00), Qt::white, 4.0},
        {QColor(0x00, 0x00, 0xFF), Qt::white, 8.59},
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " " << c.b.name().toStdString();
    // Half of white over black is 127.5, which must round up to 128 and not be cut to 127.
    EXPECT_EQ(composite(Qt::white, 0.5, Qt::black).red(), 128);
}

// Every tile colour, at rest and hovered, in both themes: its label reads at 4.5 : 1 or more. White
// labels on the light theme's pastel tiles read at about 1.5 : 1.
TEST(TreemapLabels, EveryTileColourHasAReadableLabelInBothThemes) {
    for (const VLColors& theme : {VLColors::dark(), VLColors::light()}) {
        // The glass is translucent, so what lies behind a tile is the glass mixed with the page
        // background. rgb() drops the alpha from the colour, because composite() takes it as a
        // separate argument.
        const QColor backdrop = composite(QColor(theme.glass.rgb()), theme.glass.alphaF(), theme.bg);
        // Slate and the 14 palette colours make 15, each tested at rest and hovered in two themes:
        // 60 combinations.
        std::vector<QColor> colours{vl::slate};
        for (int i = 0; i < 14; ++i) colours.push_back(vl::categoryColour(i));
        for (const QColor& tile : colours)
            for (bool hot : {false, true}) {
                // Tiles are painted translucent as well, and hovering changes the alpha. Contrast
                // has to be measured against this mixed colour, since the pure tile colour is not
                // what ends up behind the text.
                const QColor fill = composite(tile, tileLabelAlpha(hot), backdrop);
                EXPECT_GE(contrastRatio(tileLabelColour(tile, tileLabelAlpha(hot), backdrop), fill), 4.5)
                    << tile.name().toStdString() << (hot ? " hovered" : "") << " on " << theme.bg.name().toStdString();
            }
    }
    // The ratio test would accept either text colour wherever both are readable, so these two pin
    // which one is chosen.
    EXPECT_EQ(tileLabelColour(QColor(0xFB, 0xBF, 0x24), 0.9, QColor(0xF3, 0xF6, 0xFA)), vl::ink);  // amber: dark text
    EXPECT_EQ(tileLabelColour(vl::slate, 0.9, QColor(0x14, 0x1A, 0x24)), QColor(Qt::white));       // slate: white
}

TEST(TreemapLayout, WorstRatioLabelRoomAndTooltipPlace) {
    // worst() takes the areas in a row and the length the row runs along. One area of 10000 on 100
    // is a square, ratio 1. Two of them make a row 20000 / 100 = 200 deep in which each gets a
    // length of 50, ratio 200 / 50 = 4.
    EXPECT_DOUBLE_EQ(worst({10000}, 100), 1);
    EXPECT_DOUBLE_EQ(worst({10000, 10000}, 100), 4);

    // The painted rectangle is 1.5 px in on every side: 58 × 34 paints 55 × 31.
    const struct {
        QSizeF tile;
        bool label;
    } labels[] = {{{57, 60}, false}, {{60, 33}, false}, {{58, 34}, true}};
    // Each refused tile fails on one side only: 57 × 60 paints 54 × 57 and is too narrow, 60 × 33
    // paints 57 × 30 and is too low. The node can be null because only the rectangle counts here.
    for (const auto& l : labels)
        EXPECT_EQ(roomForLabel(paintedRect(Tile{nullptr, QRectF(QPointF(10, 10), l.tile), {}})), l.label) << l.tile.width();

    // The box starts 16 right of and 14 below the pointer. Where it would not fit, it starts 272
    // to the left or 80 above instead, and each direction is decided on its own: (600, 100)
    // becomes 600 - 272 = 328 across but still 100 + 14 = 114 down.
    const QSizeF area(800, 500);
    const struct {
        QPointF pointer;
        QPointF origin;
    } places[] = {
        {{100, 100}, {116, 114}},  // right of and below the pointer
        {{600, 100}, {328, 114}},  // near the right edge: to the left
        {{100, 450}, {116, 370}},  // near the bottom: above
        {{10, 20}, {26, 34}},
        {{200, 40}, {216, 54}},
        {{255, 499}, {271, 419}},
        {{270, 60}, {286, 74}},
        {{525, 60}, {253, 74}},    // 525 + 16 + 260 = 801 > 800
        {{524, 60}, {540, 74}},    // fits exactly
    };
    for (const auto& place : places) EXPECT_EQ(tooltipOrigin(place.pointer, area), place.origin) << place.pointer.x();
    EXPECT_EQ(tooltipOrigin({100, 30}, {200, 60}), QPointF(0, 0));  // too small for the box: pinned to the corner
}

// Supplies what a widget needs to run without a real host. Members are built in the order they are
// declared, and the later ones take the earlier ones as arguments, so the order cannot be changed
// freely.
class TreemapWidget : public ::testing::Test {
protected:
    TreemapWidget() { NativeBridge::attach(host.ui()); }
    // Runs before the members are destroyed, so the bridge has let go of the host by the time the
    // host goes away.
    ~TreemapWidget() override { NativeBridge::detach(); }

    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
    StoreRegistry stores{plugins.preferences};
    Theme theme{stores.settings()};
    VLContext context{stores, theme, Localization::load("en"), plugins.registry};
};

TEST_F(TreemapWidget, KeysAndClicksReachTheTilesAndTheScreenReaderNamesThem) {
    DiskNode photos = leaf("Photos", 3000, true);
    // leaf() made the folder without contents; one child of the same size keeps the tree
    // consistent.
    photos.children = {leaf("x.jpg", 3000)};
    const DiskNode shown = folder({photos, leaf("notes.txt", 1000)});
    std::vector<std::string> primary, secondary;
    int ups = 0;
    // The callbacks stand for the primary action, the secondary action and going up. Recording the
    // names shows which tile was hit as well as which action ran.
    Treemap map(
        context, shown, [&](const DiskNode& n) { primary.push_back(n.name); },
        [&](const DiskNode& n) { secondary.push_back(n.name); }, [&] { ++ups; });
    map.resize(400, 200);
    map.show();
    map.activateWindow();
    // Qt gives keyboard focus only within an active window, so without this wait the focus checks
    // below would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&map));
    ASSERT_EQ(map.tiles().size(), 2u);  // Photos on the left (300 px), notes.txt on the right

    map.setFocus();
    // Focusing the widget puts the tile focus on the first tile, so the arrow keys have a place to
    // start from.
    EXPECT_EQ(map.focusedTile(), 0);
    QTest::keyClick(&map, Qt::Key_Right);
    EXPECT_EQ(map.focusedTile(), 1);
    QTest::keyClick(&map, Qt::Key_Right);  // nothing further right
    EXPECT_EQ(map.focusedTile(), 1);
    // Moves back to the first tile, which is why the next keys report "Photos": Return as primary,
    // Menu as secondary. Backspace goes up whatever tile is focused.
    QTest::keyClick(&map, Qt::Key_Left);
    QTest::keyClick(&map, Qt::Key_Return);
    QTest::keyClick(&map, Qt::Key_Menu);
    QTest::keyClick(&map, Qt::Key_Backspace);
    EXPECT_EQ(primary, std::vector<std::string>{"Photos"});
    EXPECT_EQ(secondary, std::vector<std::string>{"Photos"});
    EXPECT_EQ(ups, 1);

    // The boundary between the tiles is at x = 300, so 350 hits the second tile and 10 the first.
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(350, 100));
    QTest::mouseClick(&map, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(primary, (std::vector<std::string>{"Photos", "notes.txt"}));
    EXPECT_EQ(secondary, (std::vector<std::string>{"Photos", "Photos"}));

    // Left and top edges belong to the tile, right and bottom edges to the next.
    EXPECT_EQ(map.tileAt(QPointF(300, 0))->node->name, "notes.txt");
    EXPECT_EQ(map.tileAt(QPointF(299.9, 199.9))->node->name, "Photos");
    // x = 400 is the right edge of the whole map. It belongs to no tile, and the answer is null.
    EXPECT_EQ(map.tileAt(QPointF(400, 10)), nullptr);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&map);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::List);
    ASSERT_EQ(face->childCount(), 2);
    EXPECT_EQ(face->child(0)->role(), QAccessible::ListItem);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), map.describe(map.tiles()[0]));
    EXPECT_TRUE(map.describe(map.tiles()[1]).startsWith("notes.txt, "));
    // 1000 of 4000 is 25%.
    EXPECT_TRUE(map.describe(map.tiles()[1]).endsWith("25%")) << map.describe(map.tiles()[1]).toStdString();
    EXPECT_TRUE(face->child(0)->state().focused);
    map.resize(200, 400);  // a new layout: the screen reader sees the new tiles
    EXPECT_EQ(face->childCount(), 2);
    // Only sizes are compared: the accessible rectangle is in screen coordinates, the tile's in
    // those of the widget.
    EXPECT_EQ(face->child(1)->rect().size(), map.tiles()[1].rect.toAlignedRect().size());
}

}  // namespace

namespace {

// Builds one tree node in the form the host sends. The file count is a fixed filler, 2 for a
// folder and 1 for a file, and is not derived from the children.
wire::Value node(const char* name, const std::string& path, std::int64_t size, bool isDir, wire::List children = {},
                 bool isOther = false) {
    return wire::Map{{"name", name}, {"path", path},   {"size", size},         {"files", isDir ? 2 : 1},
                     {"isDir", isDir}, {"isOther", isOther}, {"children", std::move(children)}};
}

// The sizes add up, 600 + 300 + 100 = 1000, and the first child nests two more levels to drill
// into. Tests address the children by index: 0 is the folder, 1 the file, 2 the summary.
wire::Value analysed(const char* rootName) {
    const std::string r = std::string("/data/") + rootName;
    return node(rootName, r, 1000, true,
                {node("Photos", r + "/Photos", 600, true, {node("2025", r + "/Photos/2025", 600, true, {node("a.jpg", r + "/Photos/2025/a.jpg", 600, false)})}),
                 node("movie.mp4", r + "/movie.mp4", 300, false), node("…", "", 100, false, {}, true)});
}

// Completes one analysis before any page exists, so a page made by a test finds a result in the
// store and opens with a map.
class DiskPage : public TreemapWidget {
protected:
    DiskPage() {
        frame.resize(1000, 700);
        frame.show();
        host.answers["analyzeDisk"] = analysed("one");
        stores.disk().analyze("/data/one");  // the store keeps the root for the page
        settle();
    }
    // One answer can post further events, such as a store change and then a rebuild of the page,
    // so a single pass is not enough. Each of the 20 passes is limited to 5 ms.
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Names from the root down to the folder on screen; an empty list means no tree is shown.
    std::vector<std::string> trail(const DiskAnalyzerPage& page) {
        std::vector<std::string> names;
        for (const DiskNode* n : page.pathStack()) names.push_back(n->name);
        return names;
    }
    // Parent of the pages, which tests create with new and do not delete. It is destroyed, with
    // its pages, before the base fixture detaches the bridge.
    QWidget frame;
};

TEST_F(DiskPage, DrillsDownAndBackUpAndStartsAfreshOnANewAnalysis) {
    auto* page = new DiskAnalyzerPage(context, &frame);
    page->resize(frame.size());
    page->show();
    settle();
    EXPECT_EQ(page->root(), "/data/one");
    page->analyze();
    settle();
    ASSERT_EQ(trail(*page), std::vector<std::string>{"one"});
    ASSERT_NE(page->treemap(), nullptr);

    // A file and the summary lead nowhere; folders with children do, by click and by key.
    const DiskNode& root = *page->pathStack()[0];
    page->open(root.children[1]);
    page->open(root.children[2]);
    EXPECT_EQ(trail(*page), std::vector<std::string>{"one"});
    page->open(root.children[0]);
    settle();
    EXPECT_EQ(trail(*page), (std::vector<std::string>{"one", "Photos"}));
    // Focus lands on the first tile, and this folder has just one, so Return opens "2025".
    page->treemap()->setFocus();
    QTest::keyClick(page->treemap(), Qt::Key_Return);
    settle();
    EXPECT_EQ(trail(*page), (std::vector<std::string>{"one", "Photos", "2025"}));
    QTest::keyClick(page->treemap(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(trail(*page), (std::vector<std::string>{"one", "Photos"}));
    page->goBackTo(1);  // the shown folder: nothing changes
    EXPECT_EQ(trail(*page), (std::vector<std::string>{"one", "Photos"}));
    page->goBackTo(0);
    EXPECT_EQ(trail(*page), std::vector<std::string>{"one"});

    // The breadcrumb's entries are buttons, not check boxes: pressing one goes there, and the last one,
    // where the user is, reads as selected.
    page->open(page->pathStack()[0]->children[0]);
    // Relies on the line above having changed the trail at once, without the event loop: entry 1
    // exists only after that.
    page->open(page->pathStack()[1]->children[0]);
    settle();
    std::vector<Chip2*> crumbs;
    for (Chip2* chip : page->findChildren<Chip2*>())
        if (chip->isVisibleTo(page)) crumbs.push_back(chip);
    // findChildren() follows the object tree, not the screen. Positions are mapped to the page so
    // that chips with different parents can still be compared.
    std::sort(crumbs.begin(), crumbs.end(), [page](Chip2* a, Chip2* b) { return a->mapTo(page, QPoint()).x() < b->mapTo(page, QPoint()).x(); });
    ASSERT_EQ(crumbs.size(), 3u);
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(crumbs[i]);
        EXPECT_EQ(face->role(), QAccessible::Button) << i;
        EXPECT_FALSE(face->state().checkable || face->state().checked) << i;
        EXPECT_EQ(face->state().selected, i == 2) << i;
        ASSERT_NE(face->actionInterface(), nullptr);
        EXPECT_EQ(face->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction()) << i;
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(crumbs[1])->text(QAccessible::Name).startsWith("Photos  "));
    QAccessible::queryAccessibleInterface(crumbs[0])->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(trail(*page), std::vector<std::string>{"one"});

    // Reveal through the secondary action: a path for tiles, nothing for the summary.
    const auto calls = host.calls.size();
    QTest::mouseClick(page->treemap(), Qt::RightButton, {}, page->treemap()->tiles()[2].rect.center().toPoint());
    QTest::mouseClick(page->treemap(), Qt::RightButton, {}, page->treemap()->tiles()[0].rect.center().toPoint());
    settle();
    // Tiles are ordered by size, 600, 300, 100, so tile 2 is the summary and tile 0 the folder.
    // Two clicks must add exactly one call.
    ASSERT_EQ(host.calls.size(), calls + 1);
    EXPECT_EQ(host.calls.back().method, "revealPath");

    // Drilled in, a new analysis returns to its root; a failed one drops the last tree for the hero with
    // its error (see AFailedReanalysisShowsItsErrorAndTheWayToAnalyseAgain).
    page->open(page->pathStack()[0]->children[0]);
    host.answers["analyzeDisk"] = analysed("two");
    page->analyze();
    settle();
    EXPECT_EQ(trail(*page), std::vector<std::string>{"two"});
    page->open(page->pathStack()[0]->children[0]);
    host.answers["analyzeDisk"] = wire::MethodError{"io", "Permission denied", wire::Value()};
    page->analyze();
    settle();
    EXPECT_TRUE(trail(*page).empty());
    EXPECT_EQ(page->treemap(), nullptr);
}

// A stopped analysis shows the stopped banner over its partial map; folders it could not read are said
// over the map and marked on their tiles; a folder that is not there is the hero with its error.
TEST_F(DiskPage, SaysWhatTheAnalysisCouldNotDo) {
    // Both marks sit on the root of the answer, beside its ordinary fields, so the tree itself
    // remains usable.
    wire::Value partial = analysed("one");
    partial.asMap()->insert_or_assign("cancelled", true);
    partial.asMap()->insert_or_assign("unreadable", wire::Map{{"count", 3}, {"paths", wire::List{}}});
    host.answers["analyzeDisk"] = partial;
    stores.disk().analyze("/data/one");
    settle();
    auto* page = new DiskAnalyzerPage(context, &frame);
    page->show();
    settle();
    ASSERT_NE(page->treemap(), nullptr);
    bool stopped = false;
    for (const ResultBanner* banner : page->findChildren<ResultBanner*>()) stopped = stopped || banner->isStopped();
    EXPECT_TRUE(stopped) << "a partial map never passes for a whole one";
    ASSERT_NE(page->unreadableNote(), nullptr);
    // The number comes from "count": the list of paths is empty here and the note still speaks of
    // 3.
    EXPECT_EQ(page->unreadableNote()->message(), trCount("scan.unreadable", 3, context.loc()));

    host.answers["analyzeDisk"] = analysed("one");
    page->analyze();
    settle();
    // A banner may stay in the object tree while hidden, so only one that is both visible and
    // stopped counts.
    for (const ResultBanner* banner : page->findChildren<ResultBanner*>())
        EXPECT_FALSE(banner->isVisibleTo(page) && banner->isStopped()) << "a whole analysis is not marked stopped";
    EXPECT_TRUE(page->unreadableNote()->message().isEmpty());

    // Here the call itself succeeds and the answer carries the error, unlike the MethodError used
    // elsewhere.
    host.answers["analyzeDisk"] = wire::Map{{"error", "not-found"}, {"path", "/nowhere"}, {"message", "No such file or directory"}};
    stores.disk().analyze("/nowhere");
    settle();
    auto* fresh = new DiskAnalyzerPage(context, &frame);
    fresh->show();
    settle();
    EXPECT_TRUE(fresh->pathStack().empty());
    bool said = false;
    // The path stands between U+2066 and U+2069, which isolate it as left-to-right text so that it
    // keeps its order inside a right-to-left sentence.
    for (const QLabel* label : fresh->findChildren<QLabel*>())
        said = said || (label->isVisibleTo(fresh) && label->text().contains(context.tr("scan.notFound", {{"path", "\u2066/nowhere\u2069"}})));
    EXPECT_TRUE(said);
}

// The failure replaces the good result from the fixture before the page is made, so the page opens
// with no tree to fall back on.
TEST_F(DiskPage, AFailedFirstAnalysisShowsTheHeroWithTheError) {
    host.answers["analyzeDisk"] = wire::MethodError{"io", "Permission denied", wire::Value()};
    stores.disk().analyze("/data/one");
    settle();
    auto* page = new DiskAnalyzerPage(context, &frame);
    page->show();
    settle();
    EXPECT_TRUE(page->pathStack().empty());
    EXPECT_EQ(page->treemap(), nullptr);
    bool shown = false;
    for (const QLabel* label : page->findChildren<QLabel*>())
        shown = shown || (label->isVisibleTo(page) && label->text().contains("Permission denied"));
    EXPECT_TRUE(shown);
}

}  // namespace

namespace {

// The analyse button of the hero (none when another body shows).
GradientButton* analyseButton(QWidget& page, const QString& label) {
    // isVisibleTo() asks whether the button would show if the page did, so the result does not
    // depend on the window being on screen.
    for (GradientButton* b : page.findChildren<GradientButton*>())
        if (b->isVisibleTo(&page) && b->accessibleLabel() == label) return b;
    return nullptr;
}

bool showsText(QWidget& page, const QString& text) {
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (label->isVisibleTo(&page) && label->text().contains(text)) return true;
    return false;
}

TEST_F(DiskPage, AFailedReanalysisShowsItsErrorAndTheWayToAnalyseAgain) {
    auto* page = new DiskAnalyzerPage(context, &frame);
    page->resize(frame.size());
    page->show();
    settle();
    ASSERT_NE(page->treemap(), nullptr);

    host.answers["analyzeDisk"] = wire::MethodError{"io", "Input/output error", wire::Value()};
    page->analyze();
    settle();
    // Not the last map under a plain subtitle with no way on: the hero, its error and its button.
    EXPECT_EQ(page->treemap(), nullptr);
    EXPECT_TRUE(page->pathStack().empty());
    EXPECT_TRUE(showsText(*page, "Input/output error"));
    GradientButton* again = analyseButton(*page, context.tr("disk.analyze"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isActive());

    host.answers["analyzeDisk"] = analysed("one");
    // The new answer is in place before the click, so the button alone has to lead from the error
    // back to a map.
    again->click();
    settle();
    EXPECT_NE(page->treemap(), nullptr);
}

TEST_F(DiskPage, AnotherFolderDropsTheMapOfTheOneBefore) {
    auto* page = new DiskAnalyzerPage(context, &frame);
    page->show();
    settle();
    ASSERT_NE(page->treemap(), nullptr);

    // Choosing a folder asks the host, which answers at once with another path than the analysed
    // one.
    host.answers["pickFolder"] = wire::Value("/data/two");
    page->chooseFolder();
    settle();
    EXPECT_EQ(page->root(), "/data/two");
    EXPECT_EQ(page->treemap(), nullptr);  // one's map under two's chip would lie
    EXPECT_EQ(stores.disk().state().result, nullptr);
    EXPECT_NE(analyseButton(*page, context.tr("disk.analyze")), nullptr);

    // Choosing the analysed folder again keeps its map.
    host.answers["analyzeDisk"] = analysed("two");
    page->analyze();
    settle();
    // The host still answers "/data/two", by now the root of the result in the store, so nothing
    // is dropped.
    page->chooseFolder();
    settle();
    EXPECT_NE(page->treemap(), nullptr);
}

}  // namespace
