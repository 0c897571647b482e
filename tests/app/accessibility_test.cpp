/*
 * Drives real widgets with synthetic keys, clicks and accessibility actions, and checks what the
 * keyboard and a screen reader get from them: focus, role, name, state, and which callback runs.
 * The tests share a fixture that supplies the theme, the context and a top-level frame, and they
 * wait for a window to become active before they rely on focus. Callbacks mostly log or count
 * instead of changing the control, so a request from the user can be told apart from the state its
 * owner sets. The last test uses window activation to see when animations run.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <set>

#include "app/core/format/format.h"
#include "app/features/shell/ambient_background.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/check_box.h"
#include "app/views/ui/choices.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/scan_views.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"

using namespace velarin::app;
using velarin::testing::await;

namespace {

// A shown, active top-level window: keyboard focus and animations need one.
class Keyboard : public ::testing::Test {
protected:
    // The fake host is attached before a test builds its widgets. The frame is also the overlay
    // host, which is why the dialog test can look for its dialog among the frame's children.
    Keyboard() {
        NativeBridge::attach(host.ui());
        frame.resize(900, 600);
        context.setOverlayHost(&frame);
    }
    // A destructor's body runs before the members are destroyed, so the bridge is detached while
    // the host still exists.
    ~Keyboard() override { NativeBridge::detach(); }
    // A failed assertion returns from this helper only: the failure is recorded, but the calling
    // test goes on.
    void showActive(QWidget& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Qt keeps ownership of the interface and hands out the same one while the widget lives, so
    // callers never delete it.
    static QAccessibleInterface* a11y(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

    // The order matters: stores take the preferences from the plugins, the theme takes its
    // settings from the stores, and the context takes all of these. The frame comes last, so it
    // and its child widgets are destroyed first, while the theme and context they were built with
    // still exist.
    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
    StoreRegistry stores{plugins.preferences};
    Theme theme{stores.settings()};
    VLContext context{stores, theme, Localization::load("en"), plugins.registry};
    QWidget frame;
};

// Each control goes through the same steps: first without an action, then with one, by three keys
// and by an accessibility action, and last with and without focus. Busy, selected and mixed states
// follow after the loop.
TEST_F(Keyboard, ButtonsPressOnSpaceAndEnterAndTellTheirRoleNameAndState) {
    auto* row = new QHBoxLayout(&frame);
    auto* gradient = new GradientButton(theme, "Clean", vl::brandGradient({}), &frame);
    auto* ghost = new GhostButton(theme, "Cancel", &frame);
    auto* icon = new IconGhostButton(theme, Icon::close, 32, &frame);
    // This button is built from an icon alone, so its name has to be given by hand.
    icon->setAccessibleName("Close");
    auto* chip = new Chip2(theme, "100 MB", &frame);
    // The element type is spelled out because the pointers have different types, from which the
    // loop could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{gradient, ghost, icon, chip}) row->addWidget(w);
    showActive(frame);

    struct Case {
        Pressable* control;
        QAccessible::Role role;
        QString name;
    };
    const Case cases[] = {{gradient, QAccessible::Button, "Clean"},
                          {ghost, QAccessible::Button, "Cancel"},
                          {icon, QAccessible::Button, "Close"},
                          {chip, QAccessible::CheckBox, "100 MB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* iface = a11y(c.control);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        // Without an action: disabled, out of the Tab order, deaf to keys.
        EXPECT_TRUE(iface->state().disabled);
        EXPECT_FALSE(c.control->isEnabled());

        int presses = 0;
        c.control->setAction([&] { ++presses; });
        // The interface is the one fetched before the action was set: it reads the control's
        // present state, not a copy from when it was queried.
        EXPECT_FALSE(iface->state().disabled);
        EXPECT_TRUE(c.control->focusPolicy() & Qt::TabFocus);
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.control->hasFocus());
        // Space, Return and the keypad's Enter are separate key codes; one press for each makes
        // the count 3, and the accessibility action below makes it 4.
        QTest::keyClick(c.control, Qt::Key_Space);
        QTest::keyClick(c.control, Qt::Key_Return);
        QTest::keyClick(c.control, Qt::Key_Enter);
        EXPECT_EQ(presses, 3);
        // A screen reader's press runs the action too.
        ASSERT_NE(iface->actionInterface(), nullptr);
        iface->actionInterface()->doAction(iface->actionInterface()->actionNames().first());
        EXPECT_EQ(presses, 4);
        // The focus ring: the accent colour along the top edge.
        const QImage shot = c.control->grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, 1).rgb(), vl::accent.rgb());
        c.control->clearFocus();
        // The same pixel without focus must differ, otherwise the match above could come from the
        // control's own colours and not from the ring.
        EXPECT_NE(c.control->grab().toImage().pixelColor(shot.width() / 2, 1).rgb(), vl::accent.rgb());
    }

    // The button already has an action from the loop, so it is being busy that disables it here.
    gradient->setBusy(true);
    EXPECT_TRUE(a11y(gradient)->state().busy);
    EXPECT_TRUE(a11y(gradient)->state().disabled);
    chip->setSelected(true);
    EXPECT_TRUE(a11y(chip)->state().checked);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_TRUE(chip->isSelected());  // a click runs the action; only the owner changes the state
    // The chip is still selected at this point: mixed takes precedence, and the state must not
    // read as checked and mixed at once.
    chip->setMixed(true);
    EXPECT_TRUE(a11y(chip)->state().checkStateMixed);
    EXPECT_FALSE(a11y(chip)->state().checked);
}

TEST_F(Keyboard, AScreenReadersToggleOnAChoiceTheOwnerSetsAsksTheOwner) {
    // Segments, switches and tri-state boxes keep the state their owner sets. Qt's own interface toggles
    // that state without a click: the control would read "checked" and nothing would have happened.
    auto* row = new QHBoxLayout(&frame);
    // Each control's callback writes its own word here, so the log shows which one was asked and
    // how many times.
    std::vector<QString> asked;
    auto* segment = new Segment(theme, "فارسی", std::nullopt, [&] { asked.push_back("segment"); }, &frame);
    // The callback gets the value asked for, not the present one: the switch starts off, so a
    // toggle must ask for "on".
    auto* toggle = new Toggle(theme, "Reduce motion", [&](bool on) { asked.push_back(on ? "on" : "off"); }, &frame);
    auto* box = new TriStateBox(theme, "User caches", &frame);
    QObject::connect(box, &QAbstractButton::clicked, &frame, [&] { asked.push_back("box"); });
    // Starting from the partial state makes a toggle by Qt itself visible, since it would leave
    // the box checked or unchecked.
    box->setCheckState(Qt::PartiallyChecked);
    for (QWidget* w : std::initializer_list<QWidget*>{segment, toggle, box}) row->addWidget(w);
    showActive(frame);

    const struct {
        QAbstractButton* control;
        QAccessible::Role role;
        QString name;
        QString heard;
    } cases[] = {{segment, QAccessible::RadioButton, "فارسی", "segment"},
                 {toggle, QAccessible::CheckBox, "Reduce motion", "on"},
                 {box, QAccessible::CheckBox, "User caches", "box"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* iface = a11y(c.control);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        EXPECT_TRUE(iface->state().checkable);
        // The box is compared by its three-valued state, because isChecked() has only two values
        // and could hide a move away from partial.
        const Qt::CheckState before = c.control == box ? box->checkState() : (c.control->isChecked() ? Qt::Checked : Qt::Unchecked);
        // Clearing the log for each control lets the check below demand exactly one entry, from
        // this control alone.
        asked.clear();
        ASSERT_NE(iface->actionInterface(), nullptr);
        iface->actionInterface()->doAction(iface->actionInterface()->actionNames().first());
        EXPECT_EQ(asked, std::vector<QString>{c.heard});
        const Qt::CheckState after = c.control == box ? box->checkState() : (c.control->isChecked() ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(after, before);  // until the owner answers
    }
    EXPECT_TRUE(a11y(box)->state().checkStateMixed);
    // Now the owner answers: the setters change the state, and the interface reports it.
    toggle->setValue(true);
    EXPECT_TRUE(a11y(toggle)->state().checked);
    segment->setSelected(true);
    EXPECT_TRUE(a11y(segment)->state().checked);
}

// Focus goes from chip 0 to 1, to 2, stays at 2, returns to 1, and then Tab takes it to 2 and on
// to the button. Keys are sent to whichever widget has focus, so each step starts where the one
// before it ended.
TEST_F(Keyboard, ArrowsMoveThroughAChipGroupInReadingOrder) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "ltr" : "rtl");
        // A window of its own for each direction, destroyed at the end of the pass, so that no
        // chips from the first pass are left in the second.
        QWidget window;
        window.setLayoutDirection(direction);
        auto* row = new QHBoxLayout(&window);
        std::vector<Chip2*> chips;
        for (const char* label : {"All", "Video", "Image"}) {
            chips.push_back(new Chip2(theme, label, &window));
            // An empty action is enough, but needed: without one a chip is disabled and cannot
            // take focus.
            chips.back()->setAction([] {});
            row->addWidget(chips.back());
        }
        // A focusable neighbour that is not a chip: the arrows must stop before it, while Tab must
        // reach it.
        auto* after = new GhostButton(theme, "Scan", &window);
        after->setAction([] {});
        row->addWidget(after);
        showActive(window);
        chips[0]->setFocus(Qt::TabFocusReason);
        // Right and Left swap meaning with the layout: in a right-to-left row the next chip lies
        // to the left. Down moves on in both.
        const Qt::Key onward = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key back = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        QTest::keyClick(QApplication::focusWidget(), onward);
        EXPECT_EQ(QApplication::focusWidget(), chips[1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), chips[2]);
        QTest::keyClick(QApplication::focusWidget(), onward);  // the group ends here; arrows do not leave it
        EXPECT_EQ(QApplication::focusWidget(), chips[2]);
        QTest::keyClick(QApplication::focusWidget(), back);
        EXPECT_EQ(QApplication::focusWidget(), chips[1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Tab goes on in logical order
        EXPECT_EQ(QApplication::focusWidget(), chips[2]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after);
    }
}

TEST_F(Keyboard, CardsAndFileRowsAreButtonsAndCheckBoxes) {
    auto* column = new QVBoxLayout(&frame);
    // This card gets no action, so it should read as a plain group and stay out of the Tab order,
    // unlike the next one.
    auto* plain = new GlassCard(theme, new QLabel("Storage"), 18, 18, &frame);
    auto* card = new GlassCard(theme, new QLabel("Clean junk"), 18, 18, &frame);
    int opened = 0;
    card->setAction([&] { ++opened; });
    auto* row = new FileRow(theme, context.loc(), {"/data/movie.mp4", "movie.mp4", "mp4", 2048, 0}, &frame);
    int toggles = 0;
    row->setToggle([&] { ++toggles; });
    row->setReveal([] {});
    for (QWidget* w : std::initializer_list<QWidget*>{plain, card, row}) column->addWidget(w);
    showActive(frame);

    EXPECT_EQ(a11y(plain)->role(), QAccessible::Grouping);
    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(a11y(card)->role(), QAccessible::Button);
    // The card was given no accessible name of its own; the expected one is the text of the label
    // inside it.
    EXPECT_EQ(a11y(card)->text(QAccessible::Name), "Clean junk");
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(opened, 1);

    QTest::keyClick(card, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);
    EXPECT_TRUE(row->revealShown());  // the keyboard can reach the reveal button: it follows the row
    QAccessibleInterface* iface = a11y(row);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    // The expected size is formatted with the same localization the row was given, so the check
    // does not depend on how sizes are written.
    EXPECT_EQ(iface->text(QAccessible::Name), "movie.mp4, " + fmtBytes(2048, context.loc()));
    EXPECT_EQ(iface->text(QAccessible::Description), "/data/movie.mp4");
    EXPECT_FALSE(iface->state().checked);
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(toggles, 1);
    // The toggle callback only counts, so the test plays the owner and sets the selection itself.
    row->setSelected(true);
    EXPECT_TRUE(iface->state().checked);
    QTest::keyClick(row, Qt::Key_Tab);
    // The next Tab stop is the reveal button. Focus has then left the row itself, yet the button
    // must stay shown, or it would vanish under the keyboard user.
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), context.tr("a11y.reveal"));
    EXPECT_TRUE(row->revealShown());
}

// Files are numbered from 0, so row i holds f<i>.iso with a size of 1024 * (i + 1) bytes. Fifty
// rows put the last one far from the first, which End has to reach.
TEST_F(Keyboard, FileListRowsMoveToggleAndReadByKeyboard) {
    std::vector<FileItem> items;
    for (int i = 0; i < 50; ++i)
        items.push_back({"/data/f" + std::to_string(i) + ".iso", "f" + std::to_string(i) + ".iso", "iso", 1024 * (i + 1), 0});
    std::set<std::string> selected;
    // The model keeps no ticks of its own here: it asks this predicate, and the set is the only
    // record of what is ticked.
    FileListModel model([&](const FileItem& f) { return selected.contains(f.path); });
    model.setItems(items);
    auto* view = new FileListView(theme, context.loc(), &model, &frame);
    std::vector<std::string> toggled, revealed;
    view->delegate().setToggle([&](const FileItem& f) {
        toggled.push_back(f.path);
        selected.insert(f.path);
        // The set changes outside the model, so the model has to be told before views and screen
        // readers can show the new tick.
        model.selectionChanged();
    });
    view->delegate().setReveal([&](const FileItem& f) { revealed.push_back(f.path); });
    (new QVBoxLayout(&frame))->addWidget(view);
    showActive(frame);
    view->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(view->currentIndex().row(), 0);  // the keyboard starts on the first row in view
    // Two steps down from row 0 reach row 2, which Space ticks; End goes to row 49, which
    // Ctrl+Return reveals. The two logs show that neither key runs the other's callback.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(toggled, std::vector<std::string>{"/data/f2.iso"});
    EXPECT_EQ(revealed, std::vector<std::string>{"/data/f49.iso"});

    const QModelIndex third = model.index(2);
    // Row 2 has a size of 1024 * 3 = 3072 bytes.
    EXPECT_EQ(third.data(Qt::AccessibleTextRole).toString(), "f2.iso, " + fmtBytes(3072, context.loc()));
    EXPECT_EQ(third.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_TRUE(model.flags(third) & Qt::ItemIsUserCheckable);
    // The screen reader's view of the list holds the rows by those names.
    QAccessibleInterface* list = a11y(view);
    ASSERT_NE(list, nullptr);
    bool found = false;
    // The children are searched by name and not by row number, and a match counts only if that
    // child also reads as checked.
    for (int i = 0; i < list->childCount() && !found; ++i)
        found = list->child(i)->text(QAccessible::Name) == third.data(Qt::AccessibleTextRole).toString() &&
                list->child(i)->state().checked;
    EXPECT_TRUE(found);
}

// Ticked, current and selected are three different things in this list. The test moves the first
// two and checks that the view's own selection stays empty throughout.
TEST_F(Keyboard, AScreenReadersToggleTicksAFileRowAndTheViewSelectsNothingOfItsOwn) {
    std::vector<FileItem> items;
    for (int i = 0; i < 5; ++i)
        items.push_back({"/data/f" + std::to_string(i) + ".iso", "f" + std::to_string(i) + ".iso", "iso", 1024 * (i + 1), 0});
    std::set<std::string> selected;
    FileListModel model([&](const FileItem& f) { return selected.contains(f.path); });
    model.setItems(items);
    auto* view = new FileListView(theme, context.loc(), &model, &frame);
    std::vector<std::string> toggled;
    view->delegate().setToggle([&](const FileItem& f) {
        toggled.push_back(f.path);
        // erase() returns 0 when the path was not in the set, and only then is it inserted; a
        // second toggle of the same file therefore unticks it.
        if (!selected.erase(f.path)) selected.insert(f.path);
        model.selectionChanged();
    });
    (new QVBoxLayout(&frame))->addWidget(view);
    showActive(frame);

    // Qt's Toggle on a row selects it in the view; here it ticks the file, and again unticks it.
    QAccessibleInterface* list = a11y(view);
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* row = nullptr;
    // Rows are told apart by their description, which is the full path.
    for (int i = 0; i < list->childCount() && !row; ++i)
        if (list->child(i)->text(QAccessible::Description) == "/data/f3.iso") row = list->child(i);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->actionInterface(), nullptr);
    ASSERT_TRUE(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The tick shows up as checked and not as selected: the action has to reach the delegate's
    // callback instead of the view's selection.
    EXPECT_EQ(toggled, std::vector<std::string>{"/data/f3.iso"});
    EXPECT_TRUE(row->state().checked);
    EXPECT_FALSE(row->state().selected);
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The log holds the path twice because it records calls, not ticks; the checked state shows
    // that the second call undid the first.
    EXPECT_EQ(toggled, (std::vector<std::string>{"/data/f3.iso", "/data/f3.iso"}));
    EXPECT_FALSE(row->state().checked);

    // A click ticks once; keys move, Space ticks once, Ctrl+A ticks nothing; the view keeps no selection.
    toggled.clear();
    // An item view gets its mouse events through the viewport, and visualRect() is in viewport
    // coordinates, so the click lands on row 1.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model.index(1)).center());
    view->setFocus(Qt::TabFocusReason);
    // Starting again from row 0 makes the steps below independent of where the click left the
    // current row.
    view->setCurrentIndex(model.index(0));
    // Shift+Down would normally extend a selection; here it only moves to row 1. Down then reaches
    // row 2, which Space ticks, so the log holds f1 from the click and f2 from the key.
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(toggled, (std::vector<std::string>{"/data/f1.iso", "/data/f2.iso"}));
    EXPECT_FALSE(view->selectionModel()->hasSelection());
}

// The button behind the dialog has focus first, so the test can see focus leave it, stay among the
// dialog's buttons and come back after the answer.
TEST_F(Keyboard, ADialogTakesTheKeyboardKeepsItAndGivesItBack) {
    auto* before = new GhostButton(theme, "Elsewhere", &frame);
    before->setAction([] {});
    (new QVBoxLayout(&frame))->addWidget(before, 0, Qt::AlignTop);
    showActive(frame);
    before->setFocus(Qt::TabFocusReason);
    // The call returns at once with a future, leaving the dialog open for the keys below. The 2 is
    // the count that the expected title is built from.
    QFuture<bool> answer = confirmDelete(context, 10, 2, false);
    auto* dialog = frame.findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(a11y(dialog)->role(), QAccessible::Dialog);
    EXPECT_EQ(a11y(dialog)->text(QAccessible::Name), trCount("common.deleteConfirmTitle", 2, context.loc()));
    // Looks up the focused widget on each call, so the same lambda serves after every key.
    auto name = [] { return a11y(QApplication::focusWidget())->text(QAccessible::Name); };
    EXPECT_EQ(name(), context.tr("common.cancel"));  // the safe answer first
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(name(), context.tr("common.delete"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // round again, never to the frame behind
    EXPECT_EQ(name(), context.tr("common.cancel"));
    // Backtab from Cancel wraps the other way to Delete, and Return presses it, which is why the
    // answer is true.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(await(answer));
    EXPECT_EQ(QApplication::focusWidget(), before);
}

// Decorative animations wake the processor only while someone can see them.
TEST_F(Keyboard, AnimationsHoldStillInTheBackgroundAndWithReducedMotion) {
    auto* background = new AmbientBackground(theme, &frame);
    auto* orb = new ScanOrb(theme, 120, true, nullptr, &frame);
    auto* button = new GradientButton(theme, "Clean", vl::brandGradient({}), &frame);
    button->setAction([] {});
    button->setBusy(true);
    // Reads both animations together, background first and orb second, so each comparison covers
    // the pair.
    auto running = [&] { return std::tuple{background->isDrifting(), orb->isAnimating()}; };
    EXPECT_EQ(running(), std::tuple(false, false));  // not shown yet
    showActive(frame);
    EXPECT_EQ(running(), std::tuple(true, true));

    QWidget other;  // another window takes the focus
    other.resize(200, 100);
    showActive(other);
    EXPECT_EQ(running(), std::tuple(false, false));
    showActive(frame);
    EXPECT_EQ(running(), std::tuple(true, true));

    frame.showMinimized();
    // The window system may report the minimized state later, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !background->isDrifting(); }));
    EXPECT_FALSE(orb->isAnimating());
    frame.showNormal();
    // Restoring the window does not by itself guarantee that it is active again, and the
    // animations need that.
    showActive(frame);
    EXPECT_EQ(running(), std::tuple(true, true));

    QTest::qWait(10);  // the settings load on the next turn
    stores.settings().setReducedMotion(true);
    // There is no wait after the setter: the change must reach running animations at once.
    EXPECT_EQ(running(), std::tuple(false, false));
    EXPECT_TRUE(a11y(button)->state().busy);  // still busy, only still
    // Motion is allowed again before the window is hidden, so that hiding alone accounts for the
    // last stop.
    stores.settings().setReducedMotion(false);
    EXPECT_EQ(running(), std::tuple(true, true));
    frame.hide();
    EXPECT_EQ(running(), std::tuple(false, false));
}

}  // namespace
