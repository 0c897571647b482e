/*
 * Runs the optimizer page against a fake host and checks what the page shows, which calls it sends
 * and what the stores hold afterwards. A test sets the host's answers by method name, builds the
 * page under the fixture's frame, then lets the event loop turn before it looks, since answers
 * reach the stores and the page through that loop. Dialogs open under the same frame and are
 * answered with finish(). Calls recorded by the host show what was really asked for, and holding
 * an answer back keeps a running state still long enough to test it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include "app/core/format/format.h"
#include "app/features/optimize/optimizer_page.h"
#include "app/views/ui/choices.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"

using namespace velarin::app;

namespace {

// Only the process numbered 3 gets 900 MB, the others 100 MB, so the largest is not the first in
// the list. With three processes or fewer there is no large one at all.
wire::Value memory(std::int64_t pressure, std::int64_t wired, std::int64_t compressed, int processes) {
    wire::List top;
    for (int i = 0; i < processes; ++i)
        top.push_back(wire::Map{{"name", "proc" + std::to_string(i)}, {"mem", (i == 3 ? 900 : 100) * 1'000'000LL}});
    return wire::Map{{"total", 16'000'000'000LL}, {"used", 8'000'000'000LL}, {"free", 8'000'000'000LL},
                     {"cached", 2'000'000'000LL}, {"wired", wired}, {"compressed", compressed},
                     {"pressure", pressure}, {"topProcesses", std::move(top)}};
}

// The name repeats the id, so a test can find a row by the id it chose. Items start enabled, which
// means a first click on a switch turns it off.
wire::Value item(const char* id, const char* kind, bool editable) {
    return wire::Map{{"id", id}, {"name", id}, {"path", "/usr/bin/x"}, {"kind", kind}, {"enabled", true}, {"editable", editable}};
}

// Pages are created with the frame as parent, so the frame deletes them and the tests never do.
class Optimizer : public ::testing::Test {
protected:
    // Members are built before this body runs, so the stores exist already when the bridge is
    // attached. The answers set here are defaults: a test that needs others must replace them
    // before the page or a refresh asks.
    Optimizer() {
        NativeBridge::attach(host.ui());
        host.answers["memoryInfo"] = memory(85, 0, 0, 12);
        // The order matters: tests pick switches and remove buttons by index, and this list fixes
        // which row each index means.
        host.answers["listStartupItems"] = wire::Map{{"items", wire::List{item("agent", "userAgent", true), item("login", "loginItem", true),
                                                                           item("sshd", "daemon", false)}}};
        frame.resize(1280, 800);
        frame.show();
        context.setOverlayHost(&frame);
    }
    // Runs before the members are destroyed, so the bridge lets go of the host while the host
    // still exists.
    ~Optimizer() override { NativeBridge::detach(); }
    // processEvents returns as soon as nothing is pending, so this seldom takes the full 5 ms a
    // turn. Several turns are needed because handling one answer can post further events.
    void settle(int turns = 20) {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // isVisibleTo() leaves out labels hidden inside the page, whether or not the page itself is on
    // screen.
    QStringList labels(const QWidget& page) {
        QStringList texts;
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (label->isVisibleTo(&page)) texts << label->text();
        return texts;
    }
    int visibleToasts() {
        int n = 0;
        for (QWidget* w : frame.findChildren<QWidget*>())
            if (w->isVisible() && w->metaObject()->className() == QByteArray("velarin::app::Toast")) ++n;
        return n;
    }
    // The visible widgets of type T below root, subclasses included, in the order findChildren
    // gives them. The startup tests index into the result, so they depend on that order.
    template <typename T>
    std::vector<T*> all(QWidget& root) {
        std::vector<T*> out;
        for (QWidget* w : root.findChildren<QWidget*>())
            if (auto* t = dynamic_cast<T*>(w); t != nullptr && w->isVisibleTo(&root)) out.push_back(t);
        return out;
    }

    // Declaration order is building order here: stores needs the plugins' preferences, theme needs
    // the stores' settings, and context needs all three. Destruction runs backwards, so the frame
    // and the pages in it go first, while what they refer to is still alive.
    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
    StoreRegistry stores{plugins.preferences};
    Theme theme{stores.settings()};
    VLContext context{stores, theme, Localization::load("en"), plugins.registry};
    QWidget frame;
};

TEST_F(Optimizer, PanelsSitSideBySideOnlyAbove980Pixels) {
    auto* page = new OptimizerPage(context, &frame);
    page->show();
    // 980 itself belongs to the stacked layout and 981 is the first width with two columns. 1200
    // comes after 980 to show that the panels also move back side by side.
    for (const auto& [width, side] : {std::pair{981, true}, std::pair{980, false}, std::pair{1200, true}}) {
        page->resize(width, 700);
        settle(3);
        EXPECT_EQ(page->sideBySide(), side) << width;
    }
}

TEST_F(Optimizer, MemoryFiguresProcessesAndTheRelease) {
    stores.memory().refresh();
    auto* page = new OptimizerPage(context, &frame);
    page->resize(1280, 800);
    page->show();
    settle();
    QStringList shown = labels(*page);
    EXPECT_FALSE(shown.contains(context.tr("optimize.wired")));  // zero wired and compressed: no lines
    EXPECT_FALSE(shown.contains(context.tr("optimize.compressed")));
    EXPECT_TRUE(shown.contains(context.tr("optimize.cached")));

    // Eight of twelve processes; proc3 is the largest, so the others' bars are a ninth of it.
    int processRows = 0;
    // Rows are counted by accessible name, which starts with the process name that memory() made
    // up.
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->accessibleName().startsWith("proc") && w->isVisibleTo(page)) ++processRows;
    EXPECT_EQ(processRows, 8);

    // Freed 0 reads as no change, while a single byte already counts as freed. When the release
    // fails, the host's own error text is shown as it came.
    const struct {
        wire::Value answer;
        QString outcome;
        bool toast;
    } releases[] = {
        {wire::Map{{"ok", true}, {"freed", 0}}, context.tr("optimize.noChange"), false},
        {wire::Map{{"ok", true}, {"freed", 1}}, context.tr("optimize.freed", {{"size", fmtBytes(1, context.loc())}}), false},
        {wire::Map{{"ok", false}, {"error", "needs a password"}, {"freed", 0}}, "needs a password", true},
    };
    for (const auto& r : releases) {
        host.answers["optimizeMemory"] = r.answer;
        // Taken anew for each round, as the host's count keeps growing through the loop.
        const auto memoryCalls = host.callsTo("memoryInfo");
        page->freeMemory();
        // Checked before the event loop turns: the busy state must start within the call itself,
        // not with the answer. This host does not ask for caches to be dropped, so no dialog comes
        // in between.
        EXPECT_TRUE(page->freeing());
        settle();
        EXPECT_FALSE(page->freeing());
        EXPECT_TRUE(labels(*page).contains(r.outcome)) << r.outcome.toStdString();
        EXPECT_GT(host.callsTo("memoryInfo"),
                  memoryCalls);  // figures read again at once
    }
}

// Where the system hands cache back on demand, the page says so instead of promising to free memory;
// dropping the caches of the whole machine is a small action of its own that runs only after a yes in a
// dialog saying what it costs, and can be cancelled while it runs (password prompt included).
TEST_F(Optimizer, CachesAreDroppedOnlyOnAnInformedYesAndCanBeCancelled) {
    // The "release" entry is what turns the page to dropping caches. It is added to the map in
    // place, and the answer must be set before refresh() reads it.
    wire::Value info = memory(40, 0, 0, 3);
    (*info.asMap())["release"] = "dropCaches";
    host.answers["memoryInfo"] = info;
    stores.memory().refresh();
    auto* page = new OptimizerPage(context, &frame);
    page->resize(1280, 800);
    page->show();
    settle();
    ASSERT_TRUE(page->dropsCaches());
    EXPECT_TRUE(labels(*page).contains(context.tr("optimize.linuxNote")));
    // Looks the button up afresh on each call, since buttons come and go with the page's state.
    // Null means that no visible button carries exactly this label.
    auto visibleButton = [&](const QString& label) -> Pressable* {
        for (Pressable* b : all<Pressable>(*page))
            if (b->accessibleLabel() == label) return b;
        return nullptr;
    };
    EXPECT_EQ(visibleButton(context.tr("optimize.freeMemory")), nullptr) << "no promise to free what is not held";
    ASSERT_NE(visibleButton(context.tr("optimize.dropCaches")), nullptr);
    // Gathers the arguments of each release asked for since the test began. One entry after the
    // second dialog therefore also proves that the first one sent nothing.
    auto releases = [&] {
        std::vector<wire::Value> out;
        for (const wire::MethodCall& c : host.calls)
            if (c.method == "optimizeMemory") out.push_back(c.arguments);
        return out;
    };
    // Hidden dialogs are passed over, because one already answered may still be a child of the
    // frame.
    auto openDialog = [&]() -> Dialog* {
        for (Dialog* d : frame.findChildren<Dialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    };

    // Cancel, or closing the dialog, drops nothing.
    QTest::mouseClick(visibleButton(context.tr("optimize.dropCaches")), Qt::LeftButton);
    settle(3);
    Dialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->accessibleLabel(), context.tr("optimize.dropCachesTitle"));
    QStringList said;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) said << label->text();
    EXPECT_TRUE(said.contains(context.tr("optimize.dropCachesText"))) << "the cost is said before the choice";
    dialog->finish(false);
    settle();
    EXPECT_TRUE(releases().empty());
    EXPECT_FALSE(page->freeing());

    // Yes: the host is asked with the user's consent; while it runs, Cancel stops it.
    host.held.insert("optimizeMemory");
    host.answers["optimizeMemory"] = wire::Map{{"ok", false}, {"error", "Cancelled."}};
    // Called directly this time instead of through the button; the question still comes first, and
    // nothing is sent until finish(true).
    page->freeMemory();
    settle(3);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->finish(true);
    settle();
    ASSERT_EQ(releases().size(), 1u);
    EXPECT_EQ(releases()[0], wire::Value(wire::Map{{"dropCaches", true}}));
    EXPECT_TRUE(page->freeing());
    Pressable* cancel = visibleButton(context.tr("common.cancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    settle();
    // The arguments are compared too, so a cancel sent for some other task would not count.
    const auto cancels = std::count_if(host.calls.begin(), host.calls.end(), [](const wire::MethodCall& c) {
        return c.method == "cancel" && c.arguments == wire::Value(wire::Map{{"task", "memory"}});
    });
    EXPECT_EQ(cancels, 1);
    // Lets the refusal set above through, which ends the busy state and takes the Cancel button
    // away. It also ends the hold: the next run gets its answer without another release().
    host.release("optimizeMemory");
    settle();
    EXPECT_FALSE(page->freeing());
    EXPECT_EQ(visibleButton(context.tr("common.cancel")), nullptr);

    // Freed is 0, which alone would read as no change, so the text expected below has to come from
    // cacheDropped.
    host.answers["optimizeMemory"] = wire::Map{{"ok", true}, {"freed", 0}, {"cacheDropped", 2'000'000'000LL}};
    page->freeMemory();
    settle(3);
    openDialog()->finish(true);
    settle();
    EXPECT_TRUE(labels(*page).contains(context.tr("optimize.cacheDropped", {{"size", fmtBytes(2'000'000'000LL, context.loc())}})));
}

// A Linux autostart entry of the user's own has a switch too; elsewhere a login item can only be removed.
TEST_F(Optimizer, ALoginItemThatCanBeSwitchedHasASwitch) {
    // Both items are editable login items and differ only in "switchable", so the single switch
    // found below must be due to that entry.
    wire::Value login = item("mine", "loginItem", true);
    (*login.asMap())["switchable"] = true;
    host.answers["listStartupItems"] = wire::Map{{"items", wire::List{login, item("theirs", "loginItem", true)}}};
    auto* page = new OptimizerPage(context, &frame);
    page->resize(1280, 800);
    page->show();
    settle();
    std::vector<Toggle*> switches = all<Toggle>(*page);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0]->accessibleName(), "mine");
    host.answers["setStartupItem"] = wire::Map{{"ok", true}};
    QTest::mouseClick(switches[0], Qt::LeftButton);
    settle();
    // The host's list still says enabled, so this false comes from the store changing its own
    // entry once the host agreed.
    EXPECT_FALSE(stores.startup().state().value->front().enabled);
}

TEST_F(Optimizer, StartupRowsSwitchAndRemoveOnlyOnYes) {
    auto* page = new OptimizerPage(context, &frame);
    page->resize(1280, 800);
    page->show();
    settle();
    // The login item has no switch; the daemon shows the lock.
    std::vector<Toggle*> switches = all<Toggle>(*page);
    // Index 0 is the user agent and index 1 the daemon; the login item between them in the list
    // adds no switch.
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0]->accessibleName(), "agent");
    EXPECT_EQ(switches[1]->accessibleName(), "sshd");
    // Locks are found by their accessible name. Only sshd was sent as not editable, hence exactly
    // one.
    int locks = 0;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->accessibleName() == context.tr("optimize.requiresAdmin")) ++locks;
    EXPECT_EQ(locks, 1);

    // A refused change leaves the switch as it was.
    host.answers["setStartupItem"] = wire::Map{{"ok", false}};
    QTest::mouseClick(switches[1], Qt::LeftButton);
    settle();
    // The switches are fetched again after each change instead of using the earlier pointers, as a
    // row may have been rebuilt.
    EXPECT_TRUE(all<Toggle>(*page)[1]->isChecked());
    host.answers["setStartupItem"] = wire::Map{{"ok", true}};
    QTest::mouseClick(all<Toggle>(*page)[0], Qt::LeftButton);
    settle();
    EXPECT_FALSE(all<Toggle>(*page)[0]->isChecked());
    EXPECT_FALSE(stores.startup().state().value->front().enabled);

    // Removing asks first; Cancel removes nothing, Remove does.
    host.answers["removeStartupItem"] = wire::Map{{"ok", true}};
    // Matches the start of the name only, so text after the word for removing does not matter. All
    // three rows have such a button, and index 1 is the login item.
    auto removeButtons = [&] {
        std::vector<IconGhostButton*> out;
        for (IconGhostButton* b : all<IconGhostButton>(*page))
            if (b->accessibleName().startsWith(context.tr("common.remove"))) out.push_back(b);
        return out;
    };
    ASSERT_EQ(removeButtons().size(), 3u);
    QTest::mouseClick(removeButtons()[1], Qt::LeftButton);
    settle(3);
    // No dialog was opened before in this test, so the first one found is the right one. The
    // second time the dismissed one may still be there, so visibility decides.
    Dialog* dialog = frame.findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->finish(false);
    settle();
    EXPECT_EQ(stores.startup().state().value->size(), 3u);
    QTest::mouseClick(removeButtons()[1], Qt::LeftButton);
    settle(3);
    dialog = nullptr;
    for (Dialog* d : frame.findChildren<Dialog*>())
        if (d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    dialog->finish(true);
    settle();
    // The host would still list three items, so two here means the store took the entry out
    // itself.
    ASSERT_EQ(stores.startup().state().value->size(), 2u);
    EXPECT_EQ(removeButtons().size(), 2u);
}

TEST_F(Optimizer, ASwitchFlippedByKeyboardKeepsTheFocusAndChangesInPlace) {
    auto* page = new OptimizerPage(context, &frame);
    page->resize(1280, 800);
    page->show();
    frame.activateWindow();
    // A widget has keyboard focus only in the active window, so the focus checks below would mean
    // nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    settle();
    host.answers["setStartupItem"] = wire::Map{{"ok", true}};
    Toggle* agent = all<Toggle>(*page)[0];
    agent->setFocus(Qt::TabFocusReason);
    // Off comes first because the agent starts enabled; the second press brings it back on.
    for (const bool on : {false, true}) {
        QTest::keyClick(agent, Qt::Key_Space);
        settle();
        // Stops the test here if the row was rebuilt, because the lines below still use the old
        // pointer.
        ASSERT_EQ(all<Toggle>(*page)[0], agent) << on;  // the same control, not a rebuilt one
        EXPECT_EQ(agent->isChecked(), on);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(agent)->state().checked, on);
        EXPECT_TRUE(agent->hasFocus()) << on;
        EXPECT_EQ(stores.startup().state().value->front().enabled, on);
    }
    // A list that changed otherwise is built afresh.
    host.answers["listStartupItems"] = wire::Map{{"items", wire::List{item("agent", "userAgent", true)}}};
    // The new list lacks the login item and the daemon, so two switches become one. The old agent
    // pointer is not used after this, since its row may be gone.
    stores.startup().refresh();
    settle();
    EXPECT_EQ(all<Toggle>(*page).size(), 1u);
}

// A kind that is not known gets the same colour as a user agent, so an unexpected kind from the
// host still has one.
TEST(StartupKinds, Colours) {
    EXPECT_EQ(startupKindColour("daemon"), vl::danger);
    EXPECT_EQ(startupKindColour("globalAgent"), vl::amber);
    EXPECT_EQ(startupKindColour("loginItem"), vl::violet);
    EXPECT_EQ(startupKindColour("userAgent"), vl::sky);
    EXPECT_EQ(startupKindColour("anything"), vl::sky);
}

}  // namespace
