/*
 * Drives the application list, its detail panel and the removal behind them, with a fake host
 * giving the answers. The fixture prepares those answers and a frame; a test opens the page,
 * clicks a row to get a panel, answers the confirmation dialog and then checks rows, toasts,
 * totals and the calls that reached the host. Answers can be held and released to examine the
 * states in between. List and removal live in the stores, so they outlast a page that is closed or
 * rebuilt. The last tests check the list model and the icon's initial without any host.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/core/format/format.h"
#include "app/features/apps/uninstaller_page.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/file_row.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"

using namespace velarin::app;

namespace {

// The system flag travels under the key "isApple" whatever the platform. Bundle id and version
// default to empty, so a test can leave out what it does not examine.
wire::Value app(const char* name, const char* path, std::int64_t size, const char* bundleId = "", bool system = false,
                const char* version = "") {
    return wire::Map{{"name", name}, {"path", path}, {"bundleId", bundleId}, {"version", version}, {"size", size},
                     {"isApple", system}};
}

// The display name replaces the home folder with "~", so a path ending in "/.config/fire" is shown
// as "~/.config/fire". The path must begin with that home folder, because the prefix is cut off by
// length alone.
wire::Value leftover(const std::string& path, std::int64_t size, bool weak = false) {
    return wire::Map{{"path", path}, {"name", "~" + path.substr(std::string("/home/sara").size())}, {"size", size},
                     {"weak", weak}};
}

// Sorted by size, largest first, and tests rely on these positions. The two ordinary applications
// add up to 500; the system's own adds 10 when it is shown.
const wire::Value kApps = wire::Map{{"apps", wire::List{
    app("Firefox", "/usr/share/applications/firefox.desktop", 300, "org.mozilla.firefox", false, "128.0"),
    app("GIMP", "/usr/share/applications/gimp.desktop", 200, "gimp"),
    app("Calculator", "/usr/share/applications/calc.desktop", 10, "org.gnome.Calculator", true)}}};

// The stores on a fake host that lists three applications (one the system's own) and finds three
// leftovers (one a weak match), the real translations, and a frame for dialogs and toasts.
class AppsScreen : public ::testing::Test {
protected:
    AppsScreen() {
        NativeBridge::attach(host.ui());
        host.answers["homeDir"] = wire::Value("/home/sara");
        host.answers["listApps"] = kApps;
        host.answers["appLeftovers"] = wire::Map{{"items", wire::List{
            leftover("/home/sara/.mozilla", 50), leftover("/home/sara/.cache/mozilla", 20),
            leftover("/home/sara/.config/fire", 5, true)}}};
        frame.resize(1200, 800);
        frame.show();
        // Dialogs open inside the overlay host, and dialog() searches the children of frame, so
        // the two have to be the same widget.
        context.setOverlayHost(&frame);
        settle();
    }
    // The page goes first, while the bridge, the stores and the context it was built on still
    // exist; members are destroyed only after this body. A null page is fine for delete.
    ~AppsScreen() override {
        delete page;
        NativeBridge::detach();
    }
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // Objects given to deleteLater() are not freed by processEvents() outside a running event
        // loop. Without this line a finished dialog or a closed panel could still be found by the
        // next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces the page but keeps the stores, as when a user leaves the screen and returns.
    // References to the previous page or to its panel are invalid after this call.
    UninstallerPage& openApps() {
        delete page;
        page = new UninstallerPage(context, &frame);
        page->resize(1100, 760);
        page->show();
        settle();
        return *page;
    }
    // Null when no dialog is open, which tests use to show that nothing was asked.
    Dialog* dialog() { return frame.findChild<Dialog*>(); }
    QStringList dialogTexts() {
        QStringList texts;
        if (dialog())
            for (auto* label : dialog()->findChildren<QLabel*>()) texts << label->text();
        return texts;
    }
    std::size_t callsTo(const std::string& method) const { return host.callsTo(method); }
    const wire::MethodCall* lastCall(const std::string& method) const { return host.lastCall(method); }
    // The rows after search and filters, in the order of the list.
    QStringList names() const {
        QStringList shown;
        for (const AppInfo& a : page->visibleApps()) shown << QString::fromStdString(a.name);
        return shown;
    }
    // Searches the filtered model, so an application that is hidden gives -1 just like one that
    // does not exist.
    int rowOf(const char* name) const {
        const AppListModel& model = page->list()->appModel();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.app(row).name == name) return row;
        return -1;
    }
    void clickRow(const char* name) {
        AppListView* list = page->list();
        const int row = rowOf(name);
        // An ASSERT leaves only the function it stands in, so the test that called this goes on
        // after a failure.
        ASSERT_GE(row, 0) << name;
        // An item view receives its mouse events through the viewport, and visualRect() is given
        // in viewport coordinates too.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        settle();
    }
    // Clicking the row of an open panel closes it, so this is for a row that is not open yet. The
    // reference is good only until the panel is closed or replaced.
    AppDetail& openPanel(const char* name) {
        clickRow(name);
        EXPECT_NE(page->detail(), nullptr);
        return *page->detail();
    }
    // What a screen reader finds for the list's rows: each name, and whether it is selected.
    std::vector<std::pair<QString, bool>> spokenRows() const {
        std::vector<std::pair<QString, bool>> rows;
        // A listening screen reader is told of every reset of the rows; none listens here, so the rows it
        // would have cached are dropped by hand.
        if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(page->list()))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
        // Asking again after the deletion builds a new interface from the rows as they are now.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->list());
        for (int i = 0; list && i < list->childCount(); ++i)
            rows.emplace_back(list->child(i)->text(QAccessible::Name), list->child(i)->state().selected);
        return rows;
    }
    void answerUninstall(std::variant<wire::Value, wire::MethodError> answer) { host.answers["uninstallApp"] = std::move(answer); }
    // Presses Uninstall and says yes.
    void uninstallWithYes(AppDetail& panel) {
        panel.uninstall();
        // No events are processed between the two lines: with the leftovers already known, the
        // question opens inside uninstall() itself.
        ASSERT_NE(dialog(), nullptr);
        dialog()->finish(true);
        settle();
    }

    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
    StoreRegistry stores{plugins.preferences};
    Theme theme{stores.settings()};
    VLContext context{stores, theme, Localization::load("en"), plugins.registry};
    // Declared after context, so it is destroyed before it, along with any dialog still open
    // inside.
    QWidget frame;
    // Deleted by hand in openApps() and the destructor. A deleted widget removes itself from its
    // parent, so frame does not delete it a second time.
    UninstallerPage* page = nullptr;
};

TEST_F(AppsScreen, TheFirstVisitListsAtOnceAndALaterOneReusesTheList) {
    // Holding the answer keeps the page in its scanning state long enough to check it.
    host.held.insert("listApps");
    UninstallerPage& first = openApps();
    EXPECT_EQ(callsTo("listApps"), 1u);
    EXPECT_NE(first.scanningView(), nullptr);
    EXPECT_EQ(first.subtitle(), context.tr("apps.subtitle"));
    EXPECT_FALSE(first.searchShown());
    host.release("listApps");
    settle();
    EXPECT_EQ(names(), (QStringList{"Firefox", "GIMP"}));  // the system's own hidden from the start
    // 300 + 200 = 500: the hidden system application counts neither in the number nor in the size.
    EXPECT_EQ(first.subtitle(), trCount("apps.count", 2, context.loc(), {{"size", fmtBytes(500, context.loc())}}));
    EXPECT_TRUE(first.searchShown());

    openApps();
    // Still one call, although a second page was built: it took the list from the store.
    EXPECT_EQ(callsTo("listApps"), 1u);
    EXPECT_EQ(names(), (QStringList{"Firefox", "GIMP"}));
}

TEST_F(AppsScreen, AFailedListingShowsTheHeroWithItsError) {
    // Set before the page opens, because opening it is what asks for the list.
    host.answers["listApps"] = wire::MethodError{"io", "no applications folder", {}};
    UninstallerPage& apps = openApps();
    ASSERT_NE(apps.hero(), nullptr);
    EXPECT_TRUE(apps.scanError().contains("no applications folder"));
    EXPECT_FALSE(apps.searchShown());
}

TEST_F(AppsScreen, SearchFindsNamesInAnyCaseButNotIdentifiers) {
    UninstallerPage& apps = openApps();
    struct Case { const char* query; QStringList shown; };
    // "i" occurs in both names. "mozilla" occurs only in a bundle id, so it must find nothing, and
    // the count in the subtitle then starts with 0.
    for (const Case& c : {Case{"fire", {"Firefox"}}, Case{"FIRE", {"Firefox"}}, Case{"i", {"Firefox", "GIMP"}},
                          Case{"mozilla", {}}, Case{"", {"Firefox", "GIMP"}}}) {
        apps.searchField()->setText(c.query);
        EXPECT_EQ(names(), c.shown) << c.query;
        EXPECT_EQ(apps.nothingFoundShown(), c.shown.isEmpty()) << c.query;
        EXPECT_EQ(apps.subtitle().startsWith(fmtCount(c.shown.size(), context.loc()) + " "), true) << c.query;
    }
}

TEST_F(AppsScreen, SystemAppsShowWithTheirBadgeAndCannotBeUninstalled) {
    UninstallerPage& apps = openApps();
    QTest::mouseClick(apps.hideSystemChip(), Qt::LeftButton);
    EXPECT_FALSE(apps.hidesSystemApps());
    EXPECT_FALSE(apps.hideSystemChip()->isSelected());
    ASSERT_EQ(names(), (QStringList{"Firefox", "GIMP", "Calculator"}));
    // Row 2 is the system application, the smallest of the three.
    EXPECT_TRUE(spokenRows()[2].first.contains(context.tr("apps.systemApp")));
    AppDetail& panel = openPanel("Calculator");
    EXPECT_FALSE(panel.uninstallButton()->isActive());
    // Calls the panel directly, past the inactive button, so the refusal has to come from the code
    // behind it too.
    panel.uninstall();
    apps.uninstallSelected();  // nor by the Delete key
    // Gives a wrongly opened dialog the time to appear before the check that there is none.
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(callsTo("uninstallApp"), 0u);
}

TEST_F(AppsScreen, RowsOpenCloseAndReplaceThePanelWhichOutlivesTheFilter) {
    UninstallerPage& apps = openApps();
    AppDetail& firefox = openPanel("Firefox");
    EXPECT_EQ(spokenRows()[0], std::pair(QString("Firefox, 128.0, ") + fmtBytes(300, context.loc()), true));
    EXPECT_FALSE(spokenRows()[1].second);
    apps.setQuery("gimp");  // the open app is filtered away, its panel stays
    // Compares addresses: the panel must be the same object, not an equal one built anew.
    EXPECT_EQ(apps.detail(), &firefox);
    apps.setQuery("");
    EXPECT_TRUE(spokenRows()[0].second);  // and its row is marked open again
    clickRow("GIMP");  // another row: a fresh panel
    ASSERT_NE(apps.detail(), nullptr);
    EXPECT_EQ(apps.detail()->app().name, "GIMP");
    // Only one row may read as selected, so opening the second has to clear the first.
    EXPECT_FALSE(spokenRows()[0].second);
    EXPECT_TRUE(spokenRows()[1].second);
    clickRow("GIMP");  // the same row again: closed
    EXPECT_EQ(apps.detail(), nullptr);
    EXPECT_FALSE(apps.selectedApp().has_value());
    EXPECT_FALSE(spokenRows()[1].second);
}

TEST_F(AppsScreen, TheListWorksFromTheKeyboardAndForAScreenReader) {
    frame.activateWindow();
    // Focus works only in an active window, and the keys below go by focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    UninstallerPage& apps = openApps();
    AppListView* list = apps.list();
    list->setFocus(Qt::TabFocusReason);
    settle();
    // Reaching the list by Tab makes the first row current without opening it.
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);  // moving opens nothing
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(apps.detail(), nullptr);
    QTest::keyClick(list, Qt::Key_Space);
    settle();
    ASSERT_NE(apps.detail(), nullptr);
    EXPECT_EQ(apps.detail()->app().name, "GIMP");
    QTest::keyClick(list, Qt::Key_Return);  // the open row again: closed
    settle();
    EXPECT_EQ(apps.detail(), nullptr);

    // A screen reader selects a row (its Toggle action), then another, then unselects it.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(rows, nullptr);
    // Acts as a screen reader does, through the accessible action of a row and without key or
    // mouse events. The action is fetched anew on each call because opening a panel may change the
    // rows.
    auto toggle = [&](int row) {
        QAccessibleActionInterface* action = rows->child(row)->actionInterface();
        ASSERT_NE(action, nullptr);
        action->doAction(QAccessibleActionInterface::toggleAction());
        settle();
    };
    toggle(0);
    ASSERT_NE(apps.detail(), nullptr);
    EXPECT_EQ(apps.detail()->app().name, "Firefox");
    // Toggling another row replaces the open panel; toggling the same row once more closes it.
    toggle(1);
    ASSERT_NE(apps.detail(), nullptr);
    EXPECT_EQ(apps.detail()->app().name, "GIMP");
    toggle(1);
    EXPECT_EQ(apps.detail(), nullptr);

    // Ctrl+F goes to the search; Delete there edits the text and removes nothing.
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(apps.searchField()->hasFocus());
    QTest::keyClicks(apps.searchField(), "gimp");
    // Home puts the cursor before the "g", so Delete leaves "imp". That query proves the key
    // edited the text and did not reach the list.
    QTest::keyClick(apps.searchField(), Qt::Key_Home);
    QTest::keyClick(apps.searchField(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(apps.query(), "imp");
    EXPECT_EQ(dialog(), nullptr);

    // Delete on a row asks to uninstall it, once its leftovers are known, counting them.
    apps.setQuery("");
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    // With the leftovers held back, the Delete key opens the panel but cannot ask yet, since the
    // question has to state how many items go and their size.
    host.held.insert("appLeftovers");
    QTest::keyClick(list, Qt::Key_Delete);
    settle();
    ASSERT_NE(apps.detail(), nullptr);
    EXPECT_EQ(apps.detail()->app().name, "Firefox");
    EXPECT_EQ(dialog(), nullptr);  // not before the leftovers are known
    host.release("appLeftovers");
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialogTexts().contains(context.tr("apps.uninstallConfirm", {{"name", "Firefox"}})));
    // The three items are the application and its two strong leftovers: 300 + 50 + 20 = 370. The
    // weak one is left out.
    EXPECT_TRUE(dialogTexts().contains(trCount("apps.uninstallConfirmBody", 3, context.loc(), {{"size", fmtBytes(370, context.loc())}})));
    dialog()->finish(false);
    settle();
    EXPECT_EQ(callsTo("uninstallApp"), 0u);
}

// A weak match might belong to something else, so it is listed but removed only when the user
// picks it.
TEST_F(AppsScreen, WeakLeftoversStartUnchosenAndTheButtonFollowsTheChoice) {
    openApps();
    AppDetail& panel = openPanel("Firefox");
    const wire::MethodCall* asked = lastCall("appLeftovers");
    ASSERT_NE(asked, nullptr);
    // The host receives both the bundle id and the name to search by.
    EXPECT_EQ(*asked->arguments.find("bundleId"), wire::Value("org.mozilla.firefox"));
    EXPECT_EQ(*asked->arguments.find("name"), wire::Value("Firefox"));
    ASSERT_TRUE(panel.leftovers().has_value());
    EXPECT_EQ(panel.chosen(), (OrderedSet{"/home/sara/.mozilla", "/home/sara/.cache/mozilla"}));
    // The button carries the total of what would go: 300 + 50 + 20 = 370 at first, 375 with the
    // weak leftover of 5, then 325 once the one of 50 is dropped.
    auto label = [&](std::int64_t bytes) { return context.tr("apps.uninstall") + " · " + fmtBytes(bytes, context.loc()); };
    EXPECT_EQ(panel.uninstallButton()->accessibleLabel(), label(370));
    ASSERT_EQ(panel.leftoverRows().size(), 3u);
    QTest::mouseClick(panel.leftoverRows()[2], Qt::LeftButton);  // the weak one, opted in
    EXPECT_EQ(panel.uninstallButton()->accessibleLabel(), label(375));
    QTest::mouseClick(panel.leftoverRows()[0], Qt::LeftButton);
    EXPECT_EQ(panel.uninstallButton()->accessibleLabel(), label(325));
    EXPECT_FALSE(panel.leftoverRows()[0]->accessibleStates().checked);
}

TEST_F(AppsScreen, LeftoversUnderOneLongFolderReadApartByTheirEnds) {
    // Both have the size 40, so the two rows can differ only in how their paths are drawn.
    host.answers["appLeftovers"] = wire::Map{{"items", wire::List{
        leftover("/home/sara/Library/Application Support/com.example.editor", 40),
        leftover("/home/sara/Library/Application Support/com.example.viewer", 40)}}};
    openApps();
    AppDetail& panel = openPanel("Firefox");
    ASSERT_EQ(panel.leftoverRows().size(), 2u);
    // A row under the pointer may be drawn differently, and the images would then differ for the
    // wrong reason.
    QCursor::setPos(frame.mapToGlobal(QPoint(2, 2)));  // neither row under the pointer
    settle();
    // Cut at the end, both rows would read "~/Library/Appli…" and look the same.
    EXPECT_NE(panel.leftoverRows()[0]->grab().toImage(), panel.leftoverRows()[1]->grab().toImage());
}

TEST_F(AppsScreen, TheQuestionCountsTheAppAndItsLeftovers) {
    stores.settings().setConfirmDeletes(false);  // an uninstall asks all the same
    struct Case { const char* app; std::int64_t count; std::int64_t bytes; };
    for (const Case& c : {Case{"Firefox", 3, 370},  // the app and two chosen leftovers
                          Case{"GIMP", 1, 200}}) {  // only the app: one item
        // Changed before the page is opened again, so the second panel is answered with an empty
        // list and only the application itself is counted.
        if (c.app == std::string("GIMP")) host.answers["appLeftovers"] = wire::Map{{"items", wire::List{}}};
        openApps();
        AppDetail& panel = openPanel(c.app);
        panel.uninstall();
        ASSERT_NE(dialog(), nullptr) << c.app;
        EXPECT_TRUE(dialogTexts().contains(
            trCount("apps.uninstallConfirmBody", c.count, context.loc(), {{"size", fmtBytes(c.bytes, context.loc())}})))
            << dialogTexts().join('|').toStdString();
        dialog()->finish(false);  // cancelled: nothing changes
        settle();
        EXPECT_EQ(callsTo("uninstallApp"), 0u);
        // Cancelling leaves the same panel open and ready for another try.
        EXPECT_EQ(page->detail(), &panel);
        EXPECT_FALSE(panel.busy());
    }
    // Pins the singular form, "1 item".
    EXPECT_EQ(trCount("apps.uninstallConfirmBody", 1, context.loc(), {{"size", "9 B"}}), "1 item, 9 B in all, will be removed.");
}

// Where the host lists packages that show no application, "All packages" shows them beside the
// applications, largest first as the host sent them; "Applications" (the start) leaves them out. The
// question names the command the removal runs.
TEST_F(AppsScreen, PackagesShowUnderAllPackagesAndTheQuestionNamesTheCommand) {
    UninstallerPage& plain = openApps();
    EXPECT_TRUE(plain.applicationsChip()->isHidden()) << "no package of its own: no choice to offer";

    // Takes a copy, so that adding a package does not alter the constant the other tests use.
    wire::List apps = *kApps.find("apps")->asList();
    wire::Value lib = app("libbig", "dpkg:libbig", 900, "libbig");
    lib.asMap()->emplace("packageOnly", true);
    lib.asMap()->emplace("removeCommand", "apt-get remove --yes -- libbig");
    // Placed first because it is the largest: the page keeps the order the host sends.
    apps.insert(apps.begin(), lib);
    host.answers["listApps"] = wire::Map{{"apps", apps}};
    // A new page would reuse the list kept in the store, so the changed answer only takes effect
    // after another scan.
    stores.apps().scan();
    settle();
    UninstallerPage& page = openApps();
    ASSERT_FALSE(page.applicationsChip()->isHidden());
    EXPECT_TRUE(page.applicationsChip()->isSelected());
    // The package is known by now but stays out until "All packages" is chosen.
    EXPECT_EQ(names(), (QStringList{"Firefox", "GIMP"}));
    QTest::mouseClick(page.allPackagesChip(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page.showsAllPackages());
    EXPECT_TRUE(page.allPackagesChip()->isSelected());
    EXPECT_FALSE(page.applicationsChip()->isSelected());
    EXPECT_EQ(names(), (QStringList{"libbig", "Firefox", "GIMP"}));
    EXPECT_TRUE(page.subtitle().startsWith(fmtCount(3, context.loc()) + " "));
    // Libraries and tools are not applications: the count says packages.
    EXPECT_EQ(page.subtitle(), trCount("apps.countPackages", 3, context.loc(), {{"size", fmtBytes(1400, context.loc())}}));

    host.answers["appLeftovers"] = wire::Map{{"items", wire::List{}}};
    AppDetail& panel = openPanel("libbig");
    panel.uninstall();
    ASSERT_NE(dialog(), nullptr);
    // The command is wrapped in directional isolates, so that it reads left to right inside a
    // translated sentence of either direction.
    const QString command = QChar(0x2066) + QString("apt-get remove --yes -- libbig") + QChar(0x2069);
    EXPECT_TRUE(dialogTexts().contains(trCount("apps.uninstallConfirmBody", 1, context.loc(), {{"size", fmtBytes(900, context.loc())}}) +
                                       QChar(u'\n') + context.tr("apps.willRun", {{"command", command}})))
        << dialogTexts().join('|').toStdString();
    dialog()->finish(false);
    settle();
    // The command was only shown in the question; after a refusal nothing has been sent to the
    // host.
    EXPECT_EQ(callsTo("uninstallApp"), 0u);

    QTest::mouseClick(page.applicationsChip(), Qt::LeftButton);
    settle();
    EXPECT_EQ(names(), (QStringList{"Firefox", "GIMP"}));
    EXPECT_EQ(page.subtitle(), trCount("apps.count", 2, context.loc(), {{"size", fmtBytes(500, context.loc())}}));
}

TEST_F(AppsScreen, ASuccessfulUninstallRemovesTheRowAndRaisesTheTotals) {
    UninstallerPage& apps = openApps();
    AppDetail& panel = openPanel("Firefox");
    const std::size_t systemLoads = callsTo("systemInfo");
    const std::int64_t freedBefore = stores.settings().state().totalFreed;
    // One chosen leftover stays behind, but the application is not among the failed paths, so the
    // removal counts as a success.
    answerUninstall(wire::Map{{"ok", true}, {"freed", 370}, {"failed", wire::List{"/home/sara/.cache/mozilla"}}});
    uninstallWithYes(panel);
    const wire::MethodCall* call = lastCall("uninstallApp");
    ASSERT_NE(call, nullptr);
    // The application comes first, then the chosen leftovers in their order. The weak one is
    // missing because nobody chose it.
    EXPECT_EQ(*call->arguments.find("paths"), wire::Value(wire::List{"/usr/share/applications/firefox.desktop", "/home/sara/.mozilla",
                                                                     "/home/sara/.cache/mozilla"}));
    EXPECT_EQ(names(), (QStringList{"GIMP"}));
    EXPECT_EQ(apps.detail(), nullptr);
    // The total rises by the amount the host reports as freed, not by one added up from the list.
    EXPECT_EQ(stores.settings().state().totalFreed, freedBefore + 370);
    // Free space has changed, so the system information must be loaded again after the removal.
    EXPECT_GT(callsTo("systemInfo"), systemLoads);
    EXPECT_EQ(stores.uninstall().state().status, UninstallState::Status::succeeded);
    EXPECT_EQ(context.toasts().current(), context.tr("apps.done", {{"name", "Firefox"}}));
    EXPECT_EQ(context.toasts().waiting(), 1u);  // then: one leftover could not be removed
}

TEST_F(AppsScreen, AFailedUninstallKeepsTheAppAndSaysWhy) {
    UninstallerPage& apps = openApps();
    AppDetail& panel = openPanel("GIMP");
    struct Case { std::variant<wire::Value, wire::MethodError> answer; QString shown; };
    const Case cases[] = {
        {wire::Map{{"ok", true}, {"failed", wire::List{"/usr/share/applications/gimp.desktop"}}},
         trCount("common.failedCount", 1, context.loc())},  // "ok" but the app itself stayed
        {wire::Map{{"ok", false}, {"error", "the package manager is busy"}}, "the package manager is busy"},
        {wire::MethodError{"io", "host went away", {}}, "host went away"},
    };
    // All three rounds use the same panel, which shows that a failure leaves it open, no longer
    // busy and ready to try again.
    for (const Case& c : cases) {
        answerUninstall(c.answer);
        uninstallWithYes(panel);
        ASSERT_EQ(apps.detail(), &panel);
        ASSERT_TRUE(panel.errorText().has_value());
        // Only the end is compared, since the message may put words before the reason.
        EXPECT_TRUE(panel.errorText()->endsWith(c.shown)) << panel.errorText()->toStdString();
        EXPECT_FALSE(panel.busy());
        EXPECT_EQ(stores.uninstall().state().status, UninstallState::Status::failed);
        EXPECT_EQ(names(), (QStringList{"Firefox", "GIMP"}));
    }
    // The open panel already shows the reason, so no toast repeats it.
    EXPECT_EQ(context.toasts().current(), std::nullopt);
}

// The panel closed, or the whole screen left, while the host removes: the store keeps the outcome and
// the user hears it all the same.
struct ClosedCase {
    const char* name;
    // True deletes the whole page, false closes only the panel.
    bool leaveScreen;
    // Decides the host's answer, and with it both the toast and the rows expected at the end.
    bool removed;
};
const ClosedCase kClosedCases[] = {{"panel closed, removed", false, true},
                                   {"screen left, removed", true, true},
                                   {"panel closed, refused", false, false},
                                   {"screen left, refused", true, false}};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClosedCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedDuringUninstall : public AppsScreen, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedDuringUninstall, TheOutcomeIsStillReported) {
    const ClosedCase& c = GetParam();
    UninstallerPage& apps = openApps();
    AppDetail& panel = openPanel("GIMP");
    // Held before the question is answered, so that the removal is still running when the panel or
    // the page goes.
    host.held.insert("uninstallApp");
    answerUninstall(c.removed ? wire::Map{{"ok", true}, {"freed", 200}} : wire::Map{{"ok", false}, {"error", "in use"}});
    uninstallWithYes(panel);
    EXPECT_TRUE(panel.busy());
    EXPECT_TRUE(panel.uninstallButton()->isBusy());
    // Closing stays possible during a removal, because the work belongs to the store and not to
    // the panel.
    EXPECT_TRUE(panel.closeButton()->isActive());
    EXPECT_TRUE(stores.uninstall().state().isBusy());
    if (c.leaveScreen) {
        // exchange() leaves page null, so neither openApps() nor the destructor deletes it again.
        delete std::exchange(page, nullptr);
    } else {
        QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(apps.detail(), nullptr);
    }
    host.release("uninstallApp");
    settle();
    // With no panel left to show the outcome, a toast reports it, and in case of a refusal gives
    // the reason.
    EXPECT_EQ(context.toasts().current(), c.removed ? context.tr("apps.done", {{"name", "GIMP"}})
                                                    : context.tr("apps.notUninstalled", {{"name", "GIMP"}, {"reason", "in use"}}));
    // names() reads the page, which no longer exists in these cases. The new one shows the list as
    // the store has it.
    if (c.leaveScreen) openApps();
    EXPECT_EQ(names(), (c.removed ? QStringList{"Firefox"} : QStringList{"Firefox", "GIMP"}));
}

INSTANTIATE_TEST_SUITE_P(AppsScreen, ClosedDuringUninstall, ::testing::ValuesIn(kClosedCases),
                         [](const ::testing::TestParamInfo<ClosedCase>& info) {
                             std::string name = info.param.name;
                             // Test names may not contain spaces or commas: "panel closed,
                             // removed" becomes "panelclosedremoved". The results must stay
                             // distinct. The cast matters because isalnum() is undefined for
                             // negative values.
                             std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
                             return name;
                         });

TEST_F(AppsScreen, ReopeningThePanelDuringItsUninstallShowsItBusy) {
    UninstallerPage& apps = openApps();
    AppDetail& gimp = openPanel("GIMP");
    host.held.insert("uninstallApp");
    answerUninstall(wire::Map{{"ok", false}, {"error", "in use"}});
    uninstallWithYes(gimp);
    clickRow("Firefox");  // another application's panel cannot start a second uninstall meanwhile
    ASSERT_NE(apps.detail(), nullptr);
    EXPECT_FALSE(apps.detail()->busy());
    // Not busy itself, yet its button is inactive: the store runs one removal at a time, and every
    // panel follows that.
    EXPECT_FALSE(apps.detail()->uninstallButton()->isActive());
    apps.uninstallSelected();
    settle();
    EXPECT_EQ(dialog(), nullptr);
    clickRow("GIMP");
    // Fetched again, because the first panel was replaced when the other row was clicked. The new
    // one learns from the store that its application is being removed.
    ASSERT_NE(apps.detail(), nullptr);
    EXPECT_TRUE(apps.detail()->busy());
    host.release("uninstallApp");
    settle();
    ASSERT_TRUE(apps.detail()->errorText().has_value());  // the open panel of that app says why
    EXPECT_EQ(*apps.detail()->errorText(), "in use");
    // The outcome is shown in the reopened panel, so there is no toast, unlike when the panel
    // stays closed.
    EXPECT_EQ(context.toasts().current(), std::nullopt);
}

TEST_F(AppsScreen, FailedLeftoversLookupMeansNoneAndOnlyTheAppGoes) {
    host.answers["appLeftovers"] = wire::MethodError{"io", "denied", {}};
    openApps();
    AppDetail& panel = openPanel("GIMP");
    // A failed lookup counts as known and empty, not as still unknown, so the uninstall need not
    // wait for an answer that will not come.
    ASSERT_TRUE(panel.leftovers().has_value());
    EXPECT_TRUE(panel.leftovers()->empty());
    QStringList texts;
    for (auto* label : panel.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(context.tr("apps.noLeftovers")));
    answerUninstall(wire::Map{{"ok", true}, {"freed", 200}});
    uninstallWithYes(panel);
    EXPECT_EQ(*lastCall("uninstallApp")->arguments.find("paths"), wire::Value(wire::List{"/usr/share/applications/gimp.desktop"}));
}

// --- the store

TEST_F(AppsScreen, TheStoreHoldsTheUninstallItsProgressAndOutcome) {
    // Works on the stores alone, with no page, which shows that the removal does not depend on
    // one.
    stores.apps().scan();
    settle();
    UninstallNotifier& store = stores.uninstall();
    // Copied, because the removal below changes the list. The store holds all three applications,
    // so index 1 counts the system's own too.
    const AppInfo gimp = stores.apps().state().result->at(1);
    host.held.insert("uninstallApp");
    answerUninstall(wire::Map{{"ok", true}, {"freed", 150}, {"failed", wire::List{"/home/sara/.gimp"}}});
    const std::int64_t freedBefore = stores.settings().state().totalFreed;
    QFuture<UninstallState> running = store.uninstall(gimp, {FileItem{.path = "/home/sara/.gimp", .size = 80}}, true);
    EXPECT_TRUE(store.state().runs(gimp));
    host.emitEvent(wire::Map{{"task", "delete"}, {"path", "/home/sara/.gimp"}, {"count", 1}, {"bytes", 80}});
    // An event of another task, sent last on purpose: if the store took it, the path checked below
    // would be "/elsewhere".
    host.emitEvent(wire::Map{{"task", "junk"}, {"path", "/elsewhere"}, {"count", 9}, {"bytes", 9}});
    settle();
    ASSERT_TRUE(store.state().progress.has_value());
    EXPECT_EQ(store.state().progress->path, "/home/sara/.gimp");
    // A second one while the first runs starts nothing and says so.
    const UninstallState refused = velarin::testing::await(store.uninstall(gimp, {}, false));
    // The refusal arrives only in the future of the second call; the state of the store still
    // belongs to the first removal.
    EXPECT_EQ(refused.status, UninstallState::Status::failed);
    EXPECT_TRUE(store.state().isBusy());
    EXPECT_EQ(callsTo("uninstallApp"), 1u);
    EXPECT_EQ(*lastCall("uninstallApp")->arguments.find("toTrash"), wire::Value(true));

    host.release("uninstallApp");
    const UninstallState done = velarin::testing::await(running);
    EXPECT_EQ(done.status, UninstallState::Status::succeeded);
    EXPECT_EQ(store.state().status, UninstallState::Status::succeeded);
    ASSERT_TRUE(store.state().result.has_value());
    // A leftover that could not be removed is reported in the result but does not turn success
    // into failure.
    EXPECT_EQ(store.state().result->failed, std::vector<std::string>{"/home/sara/.gimp"});
    EXPECT_EQ(stores.settings().state().totalFreed, freedBefore + 150);
    // Three applications less the removed one.
    EXPECT_EQ(stores.apps().state().result->size(), 2u);

    // The app stayed: a failure, the list unchanged, what did go still counted.
    answerUninstall(wire::Map{{"ok", true}, {"freed", 30}, {"failed", wire::List{"/usr/share/applications/firefox.desktop"}}});
    const AppInfo firefox = stores.apps().state().result->front();
    EXPECT_EQ(velarin::testing::await(store.uninstall(firefox, {}, false)).status, UninstallState::Status::failed);
    EXPECT_EQ(stores.apps().state().result->size(), 2u);
    // 150 from the first removal and 30 from the second, which failed but did free something.
    EXPECT_EQ(stores.settings().state().totalFreed, freedBefore + 180);
}

// --- the model and its pieces

TEST(AppList, TheModelHoldsUpUnderQtsModelTesterThroughFiltersAndNewLists) {
    const Localization loc = Localization::load("en");
    AppListModel model(loc, "System app");
    // Checks the model's signals and indexes on every change from here on and aborts at the first
    // broken rule, so the calls below are tests even without an EXPECT.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<AppInfo> apps{{.name = "Firefox", .path = "/a/firefox", .bundleId = "org.mozilla", .version = "128.0", .size = 300},
                              {.name = "GIMP", .path = "/a/gimp", .size = 200},
                              {.name = "Calculator", .path = "/a/calc", .size = 10, .isApple = true}};
    model.setApps(apps);
    // System applications are hidden unless setFilter() says otherwise.
    EXPECT_EQ(model.rowCount(), 2);
    // holds() compares with the full list: true here although only two of the three rows show.
    EXPECT_TRUE(model.holds(apps));
    model.setFilter("", false);
    EXPECT_EQ(model.rowCount(), 3);
    // The empty version leaves no gap in the spoken text, and the system badge is read out after
    // the name.
    EXPECT_EQ(model.data(model.index(2), Qt::AccessibleTextRole).toString(), "Calculator, System app, " + fmtBytes(10, loc));
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleDescriptionRole).toString(), "/a/firefox");
    model.setFilter("IM", false);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.rowOf(apps[1]), 0);
    // Present in the list but filtered out, so it has no row.
    EXPECT_EQ(model.rowOf(apps[0]), -1);
    apps.erase(apps.begin() + 1);
    EXPECT_FALSE(model.holds(apps));
    model.setApps(apps);
    // The filter "IM" outlives the new list, and the one name that matched it has just been
    // removed.
    EXPECT_EQ(model.rowCount(), 0);
    model.setFilter("", true);
    // Hiding the system application again leaves a single row.
    EXPECT_EQ(model.rowCount(), 1);
    model.setApps({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(AppIcon, InitialIsTheFirstWholeCharacterInUpperCase) {
    struct Case { QString name, initial; };
    // Taking the first code unit would fail here: "e" with U+0301 is two units and one character,
    // and an emoji is a surrogate pair. Letters without case stay as they are, and an empty name
    // gives "?".
    for (const Case& c : {Case{"firefox", "F"}, Case{"", "?"}, Case{"élan", "É"}, Case{QString::fromUtf8("e\u0301cole"), QString::fromUtf8("E\u0301")},
                          Case{QString::fromUtf8("آرش"), QString::fromUtf8("آ")}, Case{QString::fromUtf8("😀 smile"), QString::fromUtf8("😀")}})
        EXPECT_EQ(appInitial(c.name), c.initial) << c.name.toStdString();
}

}  // namespace
