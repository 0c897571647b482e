/*
 * Drives the whole application window through GoogleTest and checks the frame around its pages:
 * footer, sidebar, language mirroring, page changes, toasts, update banner and themes. Window
 * tests build a VelarinApp on fake plugins and a fake host, change a preference, a store or a
 * canned answer, let the Qt event loop run, and then read geometry, focus or accessibility data
 * from the live widgets. Preferences, host answers and server replies are mostly set before the
 * app is built, because it takes its starting state from them. The waits matter: loading,
 * rebuilding the frame and animations finish on later turns of the event loop. The remaining tests
 * call the disk colour, portal value, theme, block comparison and changelog code directly, without
 * a window.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDBusVariant>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/app.h"
#include "app/core/theme/desktop_scheme.h"
#include "app/features/shell/ambient_background.h"
#include "app/features/settings/settings_page.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/sidebar.h"
#include "app/features/shell/update_banner.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "tests/fakes/canned_server.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"
#include "tests/fixtures/scoped_env.h"

using namespace velarin::app;

namespace {

// Fixture for tests that need a window. The host is a member, so it exists before SetUp attaches
// its UI and outlives the detach in TearDown. An app declared inside a test body is destroyed
// before TearDown runs, and so still has the bridge while it closes down.
class Shell : public ::testing::Test {
protected:
    void SetUp() override { NativeBridge::attach(host.ui()); }
    void TearDown() override { NativeBridge::detach(); }
    // Searches all descendants and returns the first whose minimum and maximum height are both 64,
    // or null. Another widget fixed at that height could be picked up instead, and changing the
    // footer's height means changing the number here.
    static QWidget* footerOf(QWidget& root) {
        // The footer is the one child that paints a disk: found by its fixed height.
        for (QWidget* w : root.findChildren<QWidget*>())
            if (w->minimumHeight() == 64 && w->maximumHeight() == 64) return w;
        return nullptr;
    }
    static QWidget* sidebarOf(QWidget& root) { return root.findChild<QWidget*>("sidebar"); }
    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
};

// The limit itself still counts as normal: 0.90 keeps the accent colour, and 0.91 is already red.
TEST(DiskBar, TurnsRedOnlyPastNinetyPercent) {
    EXPECT_EQ(diskBarColour(0.90), vl::accent);
    EXPECT_EQ(diskBarColour(0.91), vl::danger);
}

TEST_F(Shell, ShowsTheFooterOnlyWithADisk) {
    host.answers["systemInfo"] = wire::Map{{"disks", wire::List{}}};
    VelarinApp app(plugins.registry);
    app.resize(1280, 800);
    QTest::qWait(50);
    ASSERT_NE(footerOf(app), nullptr);
    EXPECT_TRUE(footerOf(app)->isHidden());  // no volumes: no footer

    // One volume with 91 of 100 used. Changing the canned answer does not reach the app by itself;
    // marking the store stale makes it ask the host again, and the wait gives the reply time to
    // reach the footer.
    host.answers["systemInfo"] = wire::Map{
        {"disks", wire::List{wire::Map{{"name", "Data"}, {"total", 100}, {"free", 9}, {"used", 91}, {"isSystem", true}}}}};
    app.stores().systemInfo().markStale();
    QTest::qWait(50);
    EXPECT_FALSE(footerOf(app)->isHidden());
}

TEST_F(Shell, ALanguageSwitchMirrorsTheFrameAndBack) {
    plugins.preferences.values["locale"] = "en";
    VelarinApp app(plugins.registry);
    app.resize(1280, 800);
    app.show();
    // Looks the sidebar up again on each call, since a language switch rebuilds the frame and a
    // pointer kept from before would be dangling. It returns the sidebar's left edge in window
    // coordinates and the header's vertical position inside its parent.
    auto sidebarSide = [&] {
        QTest::qWait(20);
        QWidget* sidebar = sidebarOf(app);
        return std::pair{sidebar->mapTo(&app, QPoint(0, 0)).x(), sidebar->findChild<QWidget*>("sidebarHeader")->y()};
    };
    const auto [enX, enHeaderY] = sidebarSide();
    EXPECT_EQ(enX, 0);

    app.context().requestLanguage("fa");  // as the settings screen asks, from inside the frame
    QTest::qWait(20);
    EXPECT_EQ(plugins.preferences.values["locale"], "fa");
    EXPECT_EQ(app.shell()->layoutDirection(), Qt::RightToLeft);
    const auto [faX, faHeaderY] = sidebarSide();
    // Mirrored, the sidebar ends at the window's right edge, so its left edge is the window width
    // of 1280 less its own width.
    EXPECT_EQ(faX, 1280 - sidebarOf(app)->width());
    EXPECT_LT(faHeaderY, enHeaderY);  // no room kept for window buttons on the right

    app.setLanguage("en");
    // Both numbers must return exactly, which shows that mirroring leaves no offset behind. The
    // helper waits 20 ms before measuring, so the rebuilt frame has been laid out.
    EXPECT_EQ(sidebarSide(), std::pair(enX, enHeaderY));
    app.setLanguage("de");  // not ours: nothing changes
    EXPECT_EQ(plugins.preferences.values["locale"], "en");
}

TEST_F(Shell, TheLanguageChoiceKeepsTheKeyboardInTheNewFrame) {
    plugins.preferences.values["locale"] = "en";
    VelarinApp app(plugins.registry);
    app.resize(1280, 800);
    app.show();
    app.activateWindow();
    // Qt reports a focus widget only for an active window, so the focus checks below would mean
    // nothing before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    app.stores().nav().set(AppSection::settings);
    // Finds the button by object name in the current shell each time it is called. After the
    // switch the same name leads to the new button, which is what the focus check compares
    // against.
    auto choice = [&](const char* language) { return app.shell()->findChild<QWidget*>(SettingsPage::languageChoiceName(language)); };
    ASSERT_NE(choice("fa"), nullptr);
    choice("fa")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(choice("fa"), Qt::Key_Space);
    // Polls instead of checking at once, so the switch may finish after the key event has been
    // handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.context().loc().language() == "fa"; }));
    EXPECT_EQ(QApplication::focusWidget(), choice("fa"));  // the same choice, in the rebuilt frame

    // Chosen from outside the frame, nothing takes the keyboard.
    QApplication::focusWidget()->clearFocus();
    app.setLanguage("en");
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(Shell, ChoosingTheShownSectionChangesNothing) {
    VelarinApp app(plugins.registry);
    app.resize(1280, 800);
    // The page's pointer serves as its identity: the same pointer afterwards means the page was
    // kept, not rebuilt.
    QWidget* dashboard = app.shell()->currentPage();
    app.stores().nav().set(AppSection::dashboard);
    EXPECT_EQ(app.shell()->currentPage(), dashboard);
    EXPECT_EQ(dashboard->graphicsEffect(), nullptr);  // no animation started
    app.stores().nav().set(AppSection::junk);
    EXPECT_NE(app.shell()->currentPage(), dashboard);
    EXPECT_NE(app.shell()->currentPage()->graphicsEffect(), nullptr);  // the new page fades in
    // The effect has to be gone once the fade ends. While one is set, Qt draws the page through it
    // on each repaint.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.shell()->currentPage()->graphicsEffect() == nullptr; }));
}

TEST_F(Shell, WithReducedMotionPagesChangeWithoutSliding) {
    plugins.preferences.values["reducedMotion"] = true;
    VelarinApp app(plugins.registry);
    app.resize(1280, 800);
    QTest::qWait(10);  // the settings load on the next turn
    // Confirms that the preference has reached the store; otherwise a failure below could come
    // from late loading and not from the page change.
    ASSERT_TRUE(app.stores().settings().state().reducedMotion);
    app.stores().nav().set(AppSection::junk);
    EXPECT_EQ(app.shell()->currentPage()->graphicsEffect(), nullptr);
}

// The sidebar by keyboard and as a screen reader reads it, in both languages.
TEST_F(Shell, TheSidebarWalksByKeyboardAndReadsAsTabs) {
    // Each pass builds its own app, which is destroyed at the end of the pass, so the second
    // language starts from a fresh window and not from a switch.
    for (const char* language : {"en", "fa"}) {
        SCOPED_TRACE(language);
        plugins.preferences.values["locale"] = language;
        VelarinApp app(plugins.registry);
        app.resize(1280, 800);
        app.show();
        app.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
        QWidget* sidebar = sidebarOf(app);
        auto entry = [&](const char* key) { return sidebar->findChild<QWidget*>(key); };
        QWidget* dashboard = entry("nav.dashboard");
        ASSERT_NE(dashboard, nullptr);

        // Tab from nothing lands on the first entry; Down walks the list, across the divider.
        app.setFocus();
        QTest::keyClick(&app, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dashboard);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), entry("nav.junk"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        EXPECT_EQ(QApplication::focusWidget(), entry("nav.about"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), entry("nav.settings"));
        // Home returns to the dashboard entry, Down moves to junk, and Return opens it. The
        // section is checked only after Return, as moving the focus and opening a section are
        // separate steps.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(app.stores().nav().state(), AppSection::junk);

        const Localization& loc = app.context().loc();
        QAccessibleInterface* junk = QAccessible::queryAccessibleInterface(entry("nav.junk"));
        EXPECT_EQ(junk->role(), QAccessible::PageTab);
        EXPECT_EQ(junk->text(QAccessible::Name), loc.translate("nav.junk"));
        // Selected marks the shown section and focused marks the keyboard's place. Both are on
        // junk here because it was opened from the keyboard, while the dashboard entry must have
        // lost its selection.
        EXPECT_TRUE(junk->state().selected);
        EXPECT_TRUE(junk->state().focused);
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(dashboard)->state().selected);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar->findChild<QWidget*>("sidebarList"));
        EXPECT_EQ(list->role(), QAccessible::PageTabList);
        EXPECT_EQ(list->text(QAccessible::Name), loc.translate("a11y.sections"));
        // A screen reader's press opens a section too.
        QAccessible::queryAccessibleInterface(entry("nav.disk"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(app.stores().nav().state(), AppSection::disk);
        app.stores().nav().set(AppSection::dashboard);
    }
}

// The keyboard sits on the first entry from the start; a section opened by mouse or by the program takes
// it along, so that only the current entry ever looks active.
TEST_F(Shell, TheKeyboardFollowsTheShownSectionInTheSidebar) {
    VelarinApp app(plugins.registry);
    app.resize(1280, 800);
    app.show();
    app.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    QWidget* sidebar = sidebarOf(app);
    auto entry = [&](const char* key) { return sidebar->findChild<QWidget*>(key); };
    // Starts the keyboard on an entry that is not a target, so the checks in the loop can pass
    // only if the focus really moves.
    entry("nav.dashboard")->setFocus(Qt::ActiveWindowFocusReason);
    // The second step starts from settings, not from the dashboard, so the focus has to follow
    // from one opened section to the next.
    for (const auto& [section, key] : {std::pair{AppSection::settings, "nav.settings"}, std::pair{AppSection::disk, "nav.disk"}}) {
        app.stores().nav().set(section);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), entry(key));
        EXPECT_FALSE(entry("nav.dashboard")->hasFocus());
    }
    app.stores().nav().set(AppSection::dashboard);
}

TEST_F(Shell, TheSidebarListScrollsInAShortWindowAndGrowsWithTheFont) {
    VelarinApp app(plugins.registry);
    // A height of 420 is too short for the list. A scroll bar maximum above 0 means the content is
    // taller than the viewport.
    app.resize(1000, 420);
    app.show();
    QTest::qWait(20);
    auto* scroll = sidebarOf(app)->findChild<QScrollArea*>("sidebarScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The keyboard brings a hidden entry into view.
    QWidget* disk = sidebarOf(app)->findChild<QWidget*>("nav.disk");
    app.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    disk->setFocus(Qt::TabFocusReason);
    const QRect shown = scroll->viewport()->rect();
    // The entry's rectangle is mapped into viewport coordinates and must lie wholly inside, so a
    // partly scrolled entry fails.
    EXPECT_TRUE(shown.contains(QRect(disk->mapTo(scroll->viewport(), QPoint(0, 0)), disk->size())));
    for (QWidget* entry : sidebarOf(app)->findChildren<QWidget*>()) {
        if (!entry->objectName().startsWith("nav.")) continue;
        // The bound comes from the font's own metrics plus 16 px, not from a fixed height. With a
        // text height of 20 px, for example, an entry must be at least 36 px tall.
        EXPECT_GE(entry->height(), QFontMetrics(uiFont(10.5, QFont::Bold)).height() + 16) << entry->objectName().toStdString();
    }
}

// The update banner against a real server on the loopback interface.
class Banner : public Shell {
protected:
    // Sets the reply before building the app, since the update check runs from startup, then waits
    // until the store stops loading and returns the banner, hidden or not. On a repeated call the
    // new app is built before the old one is destroyed, and widgets returned by the earlier call
    // are then gone.
    QWidget* open(const QByteArray& answer) {
        server.body = answer;
        app = std::make_unique<VelarinApp>(plugins.registry);
        app->resize(1280, 800);
        app->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !app->stores().update().state().loading; }));
        QTest::qWait(20);
        return app->findChild<QWidget*>("updateBanner");
    }
    // Recognises the close button by its empty tooltip and returns null if there is none. Giving
    // that button a tooltip would make this search miss it.
    IconGhostButton* closeButton(QWidget* banner) {
        for (auto* b : banner->findChildren<IconGhostButton*>())
            if (b->toolTip().isEmpty()) return b;
        return nullptr;
    }
    // The order of these three members matters. The server must exist before the environment
    // variable can take its origin, and the app is destroyed first, while both are still in place.
    velarin::testing::CannedServer server;
    velarin::testing::ScopedEnv env{{"VELARIN_UPDATE_ORIGIN", server.origin().toStdString()}};
    std::unique_ptr<VelarinApp> app;
};

TEST_F(Banner, OffersTheUpdateAndCloseSilencesThatVersion) {
    QWidget* banner = open(R"({"ok": true, "update_available": true, "latest": {"version": "1.2.0",
        "url": "https://example.com/v.dmg", "changelog": "fa notes", "changelog_en": "en notes", "size": "40 MB"}})");
    ASSERT_TRUE(banner->isVisible());
    QTest::mouseClick(banner->findChild<GradientButton*>(), Qt::LeftButton);
    // The address lands in the fake URL opener, so the click can be checked without starting a
    // browser.
    EXPECT_EQ(plugins.urls.opened, QList<QUrl>{QUrl("https://example.com/v.dmg")});
    IconGhostButton* close = closeButton(banner);
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_FALSE(banner->isVisible());
    // Hidden is not enough: the height must also fall to 0 so that the banner leaves no empty
    // strip above or below its neighbours.
    EXPECT_EQ(banner->height(), 0);
    // The stored value is the version and not a plain flag, which ties the dismissal to 1.2.0.
    EXPECT_EQ(plugins.preferences.values["update.dismissed"], "1.2.0");
    EXPECT_EQ(app->findChild<Dialog*>(), nullptr);
}

TEST_F(Banner, AMandatoryUpdateCannotBeClosedOrWaved) {
    // Pretends that this very version was dismissed earlier; a mandatory update must appear all
    // the same.
    plugins.preferences.values["update.dismissed"] = "2.0.0";
    QWidget* banner = open(R"({"ok": true, "update_available": true, "mandatory": true,
        "latest": {"version": "2.0.0", "url": ""}})");
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(closeButton(banner), nullptr);
    EXPECT_FALSE(banner->findChild<GradientButton*>()->isActive());  // no address: shown, disabled
    auto* dialog = app->findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));  // outside the card
    QTest::qWait(10);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(Banner, StaysHiddenWithoutAnUpdate) {
    // Each reply breaks one condition and keeps the others: ok is false, update_available is a
    // string instead of a boolean, or latest is absent. One failed condition is enough to keep
    // both the banner and the dialog away.
    for (const QByteArray& answer : {QByteArray(R"({"ok": false, "update_available": true, "latest": {"version": "3"}})"),
                                     QByteArray(R"({"ok": true, "update_available": "true", "latest": {"version": "3"}})"),
                                     QByteArray(R"({"ok": true, "update_available": true})")}) {
        QWidget* banner = open(answer);
        EXPECT_FALSE(banner->isVisible()) << answer.constData();
        EXPECT_EQ(app->findChild<Dialog*>(), nullptr);
    }
}

// A toast sits over the page, not over the frame with its sidebar, on one line above the bottom bar.
TEST_F(Shell, ToastsCentreOnThePageOnOneLine) {
    for (const QString language : {"en", "fa"}) {
        plugins.preferences.setValue("locale", language);
        VelarinApp app(plugins.registry);
        app.resize(1280, 800);
        app.show();
        QTest::qWait(50);
        QWidget* page = app.findChild<QWidget*>("pageArea");
        ASSERT_NE(page, nullptr);
        // The page's rectangle in window coordinates, the same system the toast's geometry is
        // compared in below.
        const QRect area(page->mapTo(&app, QPoint(0, 0)), page->size());
        EXPECT_EQ(toastArea(&app, app.context().contentArea()), area);
        // About 330 characters, far more than fits on one line at this window size.
        showToast(app.context(), QString("A message long enough to wrap over the rows beneath it ").repeated(6));
        QWidget* toast = app.context().toasts().shown();
        ASSERT_NE(toast, nullptr);
        // One pixel of tolerance, because the centre of a QRect is rounded to whole pixels and
        // differs between odd and even widths.
        EXPECT_NEAR(toast->geometry().center().x(), area.center().x(), 1) << language.toStdString();
        // For a centred toast, 48 px less than the page leaves at least 24 px free on each side.
        EXPECT_LE(toast->width(), area.width() - 48);
        EXPECT_LE(toast->height(), 50);  // one line
        EXPECT_LT(toast->geometry().bottom(), area.bottom());
        // The sidebar stays clear of it.
        const QWidget* sidebar = sidebarOf(app);
        EXPECT_FALSE(QRect(sidebar->mapTo(&app, QPoint(0, 0)), sidebar->size()).intersects(toast->geometry()));
    }
}

TEST_F(Shell, CtrlQClosesTheWindow) {
    QWidget window;
    // The window owns the app through Qt's parent link and deletes it, so there is no delete here.
    // The shortcut is sent to the child, yet it is the enclosing top-level window that has to
    // close.
    auto* app = new VelarinApp(plugins.registry, &window);
    window.resize(1280, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(app, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

// Context menus of text fields come from Qt; in Persian they are in Persian (Debian's
// qt6-translations-l10n, installed by scripts/setup).
TEST_F(Shell, QtsOwnTextsFollowTheLanguage) {
    QTranslator probe;
    ASSERT_TRUE(VelarinApp::loadQtTexts(probe, "fa")) << "qtbase_fa.qm is missing: scripts/setup installs it";
    plugins.preferences.setValue("locale", "fa");
    VelarinApp app(plugins.registry);
    const QString undo = QCoreApplication::translate("QLineEdit", "&Undo");
    // Qt returns the source text when no installed translator knows it, so a different text proves
    // that the Persian one is in use. The same rule makes the English check below expect the
    // source text unchanged.
    EXPECT_NE(undo, "&Undo");
    app.setLanguage("en");
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), "&Undo");
    app.setLanguage("fa");
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), undo);
}

// The portal's color-scheme: 1 prefers dark, 2 prefers light, 0 no preference, wrapped once
// (SettingChanged, ReadOne) or twice (Read).
TEST(DesktopScheme, ReadsThePortalsValueHoweverWrapped) {
    auto wrap = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    struct Case {
        QVariant value;
        std::optional<bool> dark;
    };
    // Besides the known numbers, an unknown number, a string and an invalid value must all give no
    // preference instead of being read as light or dark.
    const Case cases[] = {
        {QVariant(1u), true},
        {QVariant(2u), false},
        {QVariant(0u), std::nullopt},
        {QVariant(7u), std::nullopt},
        {wrap(QVariant(1u)), true},
        {wrap(wrap(QVariant(2u))), false},
        {QVariant(QStringLiteral("dark")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopScheme::fromPortalValue(c.value), c.dark) << c.value.typeName();
}

TEST(DesktopScheme, SystemThemeFollowsTheDesktopWhileRunning) {
    velarin::testing::TestPlugins plugins;
    SettingsNotifier settings(*plugins.registry.preferences);
    QTest::qWait(10);  // the settings load on the next turn
    // Set only after the stored settings have loaded, so that the load cannot come later and
    // replace the mode.
    settings.setThemeMode(ThemeMode::system);
    Theme theme(settings);
    theme.setDesktopPreference(true);
    // Colours blend over kTransitionMs, and the palette equals the target exactly only at the end;
    // the extra 100 ms allows for late timers.
    QTest::qWait(Theme::kTransitionMs + 100);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.vl(), VLColors::dark());
    theme.setDesktopPreference(false);
    QTest::qWait(Theme::kTransitionMs + 100);
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.vl(), VLColors::light());
    // A chosen theme stays whatever the desktop says.
    settings.setThemeMode(ThemeMode::dark);
    theme.setDesktopPreference(false);
    QTest::qWait(Theme::kTransitionMs + 100);
    EXPECT_TRUE(theme.isDark());
}

// The ambient light repaints only the blocks of its picture that changed, and nothing when none did.
TEST(AmbientBackground, RepaintsOnlyWhatChanged) {
    QImage before(64, 48, QImage::Format_RGB32);
    before.fill(Qt::black);
    // Works on a copy, so the cases do not affect each other, and raises red by a single step, so
    // even the smallest colour difference has to count.
    auto with = [&](std::initializer_list<QPoint> points) {
        QImage after = before.copy();
        for (QPoint p : points) after.setPixel(p, qRgb(1, 0, 0));
        return after;
    };
    struct Case {
        const char* what;
        QImage after;
        QRegion dirty;
    };
    // With blocks of 16 the 64 by 48 picture has 4 columns and 3 rows. Pixel (17, 3) lies in
    // column 1, row 0, giving the block at (16, 0). Pixels (15, 20) and (16, 20) fall on either
    // side of a column edge in row 1, so two blocks form one area of 32 by 16. A picture of
    // another size is dirty as a whole, in its new size.
    const Case cases[] = {
        {"nothing", with({}), QRegion()},
        {"one pixel", with({{17, 3}}), QRegion(16, 0, 16, 16)},
        {"two blocks side by side", with({{15, 20}, {16, 20}}), QRegion(0, 16, 32, 16)},
        {"the last block", with({{63, 47}}), QRegion(48, 32, 16, 16)},
        {"a corner each", with({{0, 0}, {63, 47}}), QRegion(0, 0, 16, 16) + QRegion(48, 32, 16, 16)},
        {"another size", QImage(32, 32, QImage::Format_RGB32), QRegion(0, 0, 32, 32)},
    };
    for (const Case& c : cases) EXPECT_EQ(AmbientBackground::changedBlocks(before, c.after, 16), c.dirty) << c.what;
    // A frame whose width is no multiple of the block: the partial block at the end counts.
    QImage narrow(70, 16, QImage::Format_RGB32);
    narrow.fill(Qt::black);
    QImage changed = narrow.copy();
    changed.setPixel(69, 0, qRgb(0, 0, 1));
    // 70 is four blocks of 16 plus 6, so pixel 69 falls in the block starting at 64. Its region is
    // cut to the 6 px that exist and does not reach past the image.
    EXPECT_EQ(AmbientBackground::changedBlocks(narrow, changed, 16), QRegion(64, 0, 6, 16));
}

TEST(Changelog, PersianReadsTheMainOneEnglishTheEnglishOne) {
    UpdateInfo info;
    info.changelog = "main";
    info.changelogEn = "english";
    const Localization fa("fa", {});
    const Localization en("en", {});
    EXPECT_EQ(changelogToShow(info, fa), "main");
    EXPECT_EQ(changelogToShow(info, en), "english");
    // Without an English text, the English interface falls back to the main changelog instead of
    // showing nothing.
    info.changelogEn.clear();
    EXPECT_EQ(changelogToShow(info, en), "main");
}

}  // namespace
