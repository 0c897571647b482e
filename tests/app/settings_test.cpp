#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/core/settings/settings_notifier.h"
#include "tests/fakes/memory_preferences.h"

using namespace velarin::app;
using velarin::testing::MemoryPreferences;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(Settings, DefaultsFirstThenTheStoredValues) {
    MemoryPreferences prefs;
    prefs.values = {{"themeMode", 7}, {"toTrash", true}, {"largeMinBytes", qint64(5000) * 1048576}};
    SettingsNotifier settings(prefs, [] { return std::int64_t{1'700'000'000}; });
    EXPECT_EQ(settings.state(), Settings{});  // dark, direct deletes, confirmation on, 100 MiB
    settings.setConfirmDeletes(false);  // before the load: published, not written
    EXPECT_FALSE(prefs.values.contains("confirmDeletes"));
    settle();
    EXPECT_EQ(settings.state().themeMode, ThemeMode::dark);  // 7 clamps to dark
    EXPECT_TRUE(settings.state().toTrash);
    EXPECT_TRUE(settings.state().confirmDeletes);  // the load overwrote the early change
    EXPECT_EQ(settings.state().largeMinBytes, std::int64_t{5000} * 1048576);

    prefs.values["themeMode"] = -1;
    SettingsNotifier again(prefs);
    settle();
    EXPECT_EQ(again.state().themeMode, ThemeMode::system);
}

TEST(Settings, SettersWriteTheirKeyAndStatisticsAddUp) {
    MemoryPreferences prefs;
    SettingsNotifier settings(prefs, [] { return std::int64_t{1'700'000'000}; });
    settle();
    settings.setThemeMode(ThemeMode::light);
    settings.setLargeMin(std::int64_t{5000} * 1048576);
    EXPECT_EQ(prefs.values["themeMode"].toInt(), 1);
    EXPECT_EQ(prefs.values["largeMinBytes"].toLongLong(), std::int64_t{5000} * 1048576);

    settings.recordFreed(0);
    EXPECT_EQ(settings.state().lastCleaned, 0);
    settings.recordFreed(300);
    settings.recordFreed(200);
    EXPECT_EQ(settings.state().totalFreed, 500);
    EXPECT_EQ(settings.state().lastCleaned, 1'700'000'000);
    EXPECT_EQ(prefs.values["totalFreed"].toLongLong(), 500);

    settings.resetStats();
    EXPECT_EQ(settings.state().totalFreed, 0);
    EXPECT_FALSE(prefs.values.contains("totalFreed"));
    EXPECT_FALSE(prefs.values.contains("lastCleaned"));
}

// The host refuses a pattern that cannot be meant, and so does the store before keeping it: the list
// never holds what would make every scan fail.
TEST(Settings, ExclusionsAreCheckedKeptAsBytesAndReadBack) {
    MemoryPreferences prefs;
    SettingsNotifier settings(prefs);
    settle();
    const std::pair<std::string, std::optional<QString>> cases[] = {
        {"node_modules", std::nullopt},
        {"/home/me/VMs/", std::nullopt},  // kept without the trailing slash
        {"caf\xe9", std::nullopt},        // not UTF-8: kept as its bytes
        {"node_modules", std::nullopt},   // there already: nothing changes
        {"", "settings.exclusionEmpty"},
        {"/", "settings.exclusionEverything"},
        {"//", "settings.exclusionEverything"},
        {"a/b", "settings.exclusionRelative"},
        {std::string("a\0b", 3), "settings.exclusionNul"},
        {"/home/me//./VMs", std::nullopt},  // the same folder, tidied: there already
        {"/srv/x/../etc", "settings.exclusionDotDot"},
        {"..", "settings.exclusionRelative"},
    };
    for (const auto& [pattern, refused] : cases) EXPECT_EQ(settings.addExclusion(pattern), refused) << pattern;
    const std::vector<std::string> kept = {"node_modules", "/home/me/VMs", "caf\xe9"};
    EXPECT_EQ(settings.state().exclusions, kept);

    SettingsNotifier again(prefs);
    settle();
    EXPECT_EQ(again.state().exclusions, kept);

    again.removeExclusion("node_modules");
    again.removeExclusion("not there");
    EXPECT_EQ(again.state().exclusions, (std::vector<std::string>{"/home/me/VMs", "caf\xe9"}));
    SettingsNotifier third(prefs);
    settle();
    EXPECT_EQ(third.state().exclusions, again.state().exclusions);
}

}  // namespace
