#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/core/format/format.h"
#include "tests/fakes/memory_preferences.h"

using namespace velarin::app;

namespace {

const QByteArray kTexts = R"({"common": {"b": "B", "kb": "KB", "mb": "MB", "gb": "GB", "tb": "TB", "today": "Today",
  "yesterday": "Yesterday", "daysAgo": "{count} days ago", "permissionHint": "hint", "permissionHintLinux": "linux hint",
  "systemDisk": "System"},
  "dashboard": {"days": "{d}d {h}h", "hours": "{h}h {m}m"}})";

const Localization en = Localization::fromJson("en", kTexts);
const Localization fa = Localization::fromJson("fa", kTexts);

TEST(Format, SizesPercentsAndCounts) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case sizes[] = {{0, "0 B"},          {999, "999 B"},        {1000, "1.0 KB"},       {99950, "100.0 KB"},
                          {123'400'000, "123 MB"}, {-2048, "2.0 KB"}, {1'500'000'000'000, "1.5 TB"}};
    for (const Case& c : sizes) EXPECT_EQ(fmtBytes(c.bytes, en), c.text) << c.bytes;
    // In Persian a size is isolated, so a sentence around it cannot reorder number and unit.
    // Persian numbers take the Persian decimal point and thousands separator, as a Latin "." or ","
    // between Persian digits reads as a different number.
    EXPECT_EQ(fmtBytes(1500, fa), isolated(QString::fromUtf8("۱٫۵ KB")));
    EXPECT_EQ(isolated(isolated("x")), isolated("x"));

    EXPECT_EQ(fmtPercent(0.456, en), "46%");
    EXPECT_EQ(fmtPercent(0.456, fa), QString::fromUtf8("۴۶٪"));
    EXPECT_EQ(fmtCount(1234567, en), "1,234,567");
    EXPECT_EQ(fmtCount(-1234, en), "-1,234");
    EXPECT_EQ(fmtCount(999, en), "999");
    EXPECT_EQ(fmtCount(1234567, fa), QString::fromUtf8("۱٬۲۳۴٬۵۶۷"));
    EXPECT_EQ(fmtCount(-1234, fa), QString::fromUtf8("-۱٬۲۳۴"));
    EXPECT_EQ(localizeDigits("1.5", fa), QString::fromUtf8("۱.۵"));
    EXPECT_EQ(localizeDigits("1.5", en), "1.5");
}

TEST(Format, UptimeDatesAndPaths) {
    EXPECT_EQ(fmtUptime(86400 + 3600 + 60, en), "1d 1h");
    EXPECT_EQ(fmtUptime(3599, en), "0h 59m");

    const QDateTime now(QDate(2026, 3, 30), QTime(0, 1));  // the day after a daylight-saving change in Europe
    const std::int64_t lateYesterday = QDateTime(QDate(2026, 3, 29), QTime(23, 59)).toSecsSinceEpoch();
    EXPECT_EQ(fmtDate(0, en, now), "");
    EXPECT_EQ(fmtDate(now.toSecsSinceEpoch(), en, now), "Today");
    EXPECT_EQ(fmtDate(now.toSecsSinceEpoch() + 86400 * 3, en, now), "Today");  // the future
    EXPECT_EQ(fmtDate(lateYesterday, en, now), "Yesterday");
    EXPECT_EQ(fmtDate(QDateTime(QDate(2026, 3, 25), QTime(12, 0)).toSecsSinceEpoch(), en, now), "5 days ago");
    // Older dates in the language's own form: Persian counts in the solar calendar.
    EXPECT_EQ(fmtDate(QDateTime(QDate(2026, 2, 28), QTime(12, 0)).toSecsSinceEpoch(), en, now), "Feb 28, 2026");
    EXPECT_EQ(fmtDate(QDateTime(QDate(2026, 2, 28), QTime(12, 0)).toSecsSinceEpoch(), fa, now),
              QString::fromUtf8("۹ اسفند ۱۴۰۴"));

    const QString path = QString(60, 'a') + QString(40, 'b');
    EXPECT_EQ(shortPath(path, 40), QChar(0x2026) + QString(39, 'b'));
    EXPECT_EQ(shortPath(QString(40, 'c'), 40), QString(40, 'c'));

    EXPECT_EQ(diskName("", en), "System");  // the system disk without a label of its own
    EXPECT_EQ(diskName("Work Disk", en), "Work Disk");
}

// In a right-to-left line a bare path reorders around its slashes ("/var/log" shows as "var/log/");
// isolated, it keeps its own order.
TEST(Localization, PathsInsideRightToLeftTextsAreIsolated) {
    const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
    struct Case {
        const char* text;
        QString isolated;
    };
    const Case cases[] = {
        {"/var/log", lri + "/var/log" + pdi},
        {"~/.cache", lri + "~/.cache" + pdi},
        {"/tmp \u0648 /var/tmp", lri + "/tmp" + pdi + QString::fromUtf8(" \u0648 ") + lri + "/var/tmp" + pdi},
        {"\u06AF\u0632\u0627\u0631\u0634 /var/crash\u060C \u06A9\u0634",
         QString::fromUtf8("\u06AF\u0632\u0627\u0631\u0634 ") + lri + "/var/crash" + pdi + QString::fromUtf8("\u060C \u06A9\u0634")},
        {"npm, Gradle and/or pip", "npm, Gradle and/or pip"},  // a slash inside a word is no path
        {"", ""},
        // The host's own errors: the punctuation after a path stays outside it, a quoted path is one
        // path however many spaces it holds.
        {"Could not read /x/y: Permission denied", "Could not read " + lri + "/x/y" + pdi + ": Permission denied"},
        {"\u201C/home/me/My Files/a b\u201D is a mount point and is never deleted.",
         QString::fromUtf8("\u201C") + lri + "/home/me/My Files/a b" + pdi +
             QString::fromUtf8("\u201D is a mount point and is never deleted.")},
        {"Cannot remove '/srv/a.b'.", "Cannot remove '" + lri + "/srv/a.b" + pdi + "'."},
        {"(/tmp/x)", "(" + lri + "/tmp/x" + pdi + ")"},
        {"/var/log.old is gone", lri + "/var/log.old" + pdi + " is gone"},
    };
    for (const Case& c : cases) EXPECT_EQ(isolatePaths(QString::fromUtf8(c.text)), c.isolated) << c.text;
    // A text already isolated is left as it is.
    for (const Case& c : cases) EXPECT_EQ(isolatePaths(c.isolated), c.isolated) << c.text;

    // The host's free texts are isolated only where a path could be scrambled: in a right-to-left language.
    const std::string failure = "Could not read /x/y: Permission denied";
    EXPECT_EQ(hostText(failure, Localization::fromJson("fa", "{}")), "Could not read " + lri + "/x/y" + pdi + ": Permission denied");
    EXPECT_EQ(hostText(failure, Localization::fromJson("en", "{}")), QString::fromStdString(failure));

    const QByteArray hints = R"({"junk": {"catHint": {"userLogs": "/var/log"}, "catHintLinux": {"userLogs": "/var/log"}}})";
    EXPECT_EQ(trPlatform("junk.catHint", "userLogs", Localization::fromJson("fa", hints)), lri + "/var/log" + pdi);
    EXPECT_EQ(trPlatform("junk.catHint", "userLogs", Localization::fromJson("en", hints)), "/var/log");
}

TEST(Localization, KeysPlaceholdersAndTheStartLanguage) {
    EXPECT_EQ(en.translate("common.daysAgo", {{"count", "3"}}), "3 days ago");
    EXPECT_EQ(en.translate("no.such.key"), "no.such.key");
    // Right to left, each value is isolated from the sentence around it.
    EXPECT_EQ(fa.translate("common.daysAgo", {{"count", "3"}}), QChar(0x2068) + QString("3") + QChar(0x2069) + " days ago");
    EXPECT_EQ(trPlatform("common", "today", en), "Today");
#if defined(__APPLE__)
    EXPECT_EQ(platformPermissionHint(en), "hint");
#else
    EXPECT_EQ(platformPermissionHint(en), "linux hint");  // names what this system has, not a macOS pane
#endif

    velarin::testing::MemoryPreferences prefs;
    EXPECT_EQ(startLanguage(prefs, QLocale(QLocale::Persian)), "fa");
    EXPECT_EQ(startLanguage(prefs, QLocale(QLocale::German)), "en");
    prefs.values["locale"] = "fa";
    EXPECT_EQ(startLanguage(prefs, QLocale(QLocale::English)), "fa");
    prefs.values["locale"] = "xx";
    EXPECT_EQ(startLanguage(prefs, QLocale(QLocale::English)), "en");
}

}  // namespace
