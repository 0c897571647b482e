#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QTest>

#include "app/features/shell/app_shell.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/memory_preferences.h"

using namespace velarin::app;

namespace {

class Shell : public ::testing::Test {
protected:
    void SetUp() override { NativeBridge::attach(host.ui()); }
    void TearDown() override { NativeBridge::detach(); }
    QWidget* footerOf(AppShell& shell) {
        // The footer is the one child that paints a disk: found by its fixed height.
        for (QWidget* w : shell.findChildren<QWidget*>())
            if (w->minimumHeight() == 64 && w->maximumHeight() == 64) return w;
        return nullptr;
    }
    velarin::testing::FakeHost host;
    velarin::testing::MemoryPreferences prefs;
};

TEST(DiskBar, TurnsRedOnlyPastNinetyPercent) {
    EXPECT_EQ(diskBarColour(0.90), vl::accent);
    EXPECT_EQ(diskBarColour(0.91), vl::danger);
}

TEST_F(Shell, FollowsTheLanguageAndShowsTheFooterOnlyWithADisk) {
    host.answers["systemInfo"] = wire::Map{{"disks", wire::List{}}};
    StoreRegistry stores(prefs);
    Theme theme(stores.settings());
    const Localization fa = Localization::load("fa");
    AppShell shell(stores, theme, fa);
    shell.resize(1280, 800);
    EXPECT_EQ(shell.layoutDirection(), Qt::RightToLeft);
    QTest::qWait(50);
    ASSERT_NE(footerOf(shell), nullptr);
    EXPECT_TRUE(footerOf(shell)->isHidden());  // no volumes: no footer

    host.answers["systemInfo"] = wire::Map{
        {"disks", wire::List{wire::Map{{"name", "Data"}, {"total", 100}, {"free", 9}, {"used", 91}, {"isSystem", true}}}}};
    stores.systemInfo().markStale();
    QTest::qWait(50);
    EXPECT_FALSE(footerOf(shell)->isHidden());

    const Localization en = Localization::load("en");
    AppShell english(stores, theme, en);
    EXPECT_EQ(english.layoutDirection(), Qt::LeftToRight);
}

TEST_F(Shell, ChoosingTheShownSectionChangesNothing) {
    StoreRegistry stores(prefs);
    Theme theme(stores.settings());
    const Localization en = Localization::load("en");
    AppShell shell(stores, theme, en);
    QWidget* dashboard = shell.currentPage();
    stores.nav().set(AppSection::dashboard);
    EXPECT_EQ(shell.currentPage(), dashboard);
    EXPECT_EQ(dashboard->graphicsEffect(), nullptr);  // no animation started
    stores.nav().set(AppSection::junk);
    EXPECT_NE(shell.currentPage(), dashboard);
    EXPECT_NE(shell.currentPage()->graphicsEffect(), nullptr);  // the new page fades in
}

}  // namespace
