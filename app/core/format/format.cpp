#include "app/core/format/format.h"

#include <QCalendar>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace velarin::app {

QString localizeDigits(const QString& text, const Localization& loc) {
    if (loc.language() != QLatin1String("fa")) return text;
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) c = QChar(0x06F0 + (c.unicode() - '0'));
    return out;
}

QString fmtBytes(std::int64_t bytes, const Localization& loc) {
    double v = std::fabs(static_cast<double>(bytes));
    const char* unit = "common.b";
    for (auto [limit, key] : {std::pair{1e12, "common.tb"}, {1e9, "common.gb"}, {1e6, "common.mb"}, {1e3, "common.kb"}}) {
        if (v >= limit) {
            v /= limit;
            unit = key;
            break;
        }
    }
    // The number of decimals is chosen before rounding: 99.95 thousand shows as 100.0.
    const int decimals = (v >= 100 || std::string_view(unit) == "common.b") ? 0 : 1;
    QString number = localizeDigits(QString::number(v, 'f', decimals), loc);
    if (loc.isRtl()) number.replace(QLatin1Char('.'), QChar(0x066B));  // the Persian decimal point
    const QString size = number + ' ' + loc.translate(QString::fromLatin1(unit));
    return loc.isRtl() ? isolated(size) : size;
}

QString fmtPercent(double fraction, const Localization& loc) {
    const long long whole = std::llround(fraction * 100.0);
    return localizeDigits(QString::number(whole), loc) + (loc.isRtl() ? QChar(0x066A) : QChar('%'));
}

QString fmtCount(std::int64_t n, const Localization& loc) {
    const QString digits = QString::number(n);
    QString out;
    const int start = digits.startsWith('-') ? 1 : 0;
    out += digits.left(start);
    for (int i = start; i < digits.size(); ++i) {
        out += digits[i];
        const int left = digits.size() - 1 - i;
        // Persian groups thousands with its own separator: a Latin comma reads as its decimal point.
        if (left > 0 && left % 3 == 0) out += loc.isRtl() ? QChar(0x066C) : QChar(',');
    }
    return localizeDigits(out, loc);
}

QString pluralForm(std::int64_t count, const Localization& loc) {
    if (loc.language() == QLatin1String("en") && count == 1) return QStringLiteral("one");
    return QStringLiteral("other");
}

QString trCount(const QString& key, std::int64_t count, const Localization& loc, QHash<QString, QString> values) {
    values.insert(QStringLiteral("count"), fmtCount(count, loc));
    for (const QString& form : {pluralForm(count, loc), QStringLiteral("other")}) {
        const QString formKey = key + '.' + form;
        if (QString text = loc.translate(formKey, values); text != formKey) return text;
    }
    return loc.translate(key, values);
}

QString factSeparator(const Localization& loc) {
    return loc.isRtl() ? QStringLiteral("، ") : QStringLiteral(" · ");
}

QString fmtUptime(std::int64_t seconds, const Localization& loc) {
    const std::int64_t days = seconds / 86400;
    const std::int64_t hours = (seconds % 86400) / 3600;
    const std::int64_t minutes = (seconds % 3600) / 60;
    auto n = [&loc](std::int64_t v) { return localizeDigits(QString::number(v), loc); };
    if (days > 0) return loc.translate("dashboard.days", {{"d", n(days)}, {"h", n(hours)}});
    return loc.translate("dashboard.hours", {{"h", n(hours)}, {"m", n(minutes)}});
}

QString fmtDate(std::int64_t seconds, const Localization& loc, const QDateTime& now) {
    if (seconds < 1) return {};
    // Calendar days between local dates, so a day with a daylight-saving change still counts as one.
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
    const qint64 d = date.daysTo(now.date());
    if (d < 1) return loc.translate("common.today");
    if (d == 1) return loc.translate("common.yesterday");
    if (d < 30) return trCount("common.daysAgo", d, loc);
    // The language's own way of writing a date: "Feb 28, 2026"; in Persian the solar calendar, its month
    // names and digits ("۹ اسفند ۱۴۰۴").
    if (loc.language() == QLatin1String("fa"))
        return QLocale(QLocale::Persian, QLocale::Iran).toString(date, QStringLiteral("d MMMM yyyy"), QCalendar(QCalendar::System::Jalali));
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("MMM d, yyyy"));
}

QString shortPath(const QString& path, int max) {
    if (path.size() <= max) return path;
    return QChar(0x2026) + path.right(std::max(max - 1, 0));
}

QString isolatePaths(const QString& text) {
    // A quoted path (“/home/me/My Files”) is isolated whole, spaces and all.
    static const QRegularExpression quoted(QStringLiteral("\u201C((?:~/|/)[^\u201D\u2066]*)\u201D"));
    // Else a path starts a word with "/" or "~/" (or follows a quote or parenthesis) and runs to the next
    // space or Persian comma; the punctuation that closes a clause after it ("/x/y: Permission denied",
    // "'/x/y'.") is left outside.
    static const QRegularExpression bare(QStringLiteral(
        "(^|[\\s('\"])((?:~/|/)[^\\s\u060C]*?)(?=[:.,;!?)'\"\u201D]*(?:[\\s\u060C]|$))"));
    QString out = text;
    out.replace(quoted, QStringLiteral("\u201C\u2066\\1\u2069\u201D"));
    out.replace(bare, QStringLiteral("\\1\u2066\\2\u2069"));
    return out;
}

QString wrappablePaths(const QString& text) {
    // After a slash that has more of the path behind it: "/a/b/" may break as "/a/" + "b/".
    static const QRegularExpression slash(QStringLiteral("/(?=[^\\s/\u2069])"));
    QString out = text;
    out.replace(slash, QStringLiteral("/\u200B"));
    return out;
}

QString hostText(const QString& text, const Localization& loc) { return loc.isRtl() ? isolatePaths(text) : text; }

QString hostText(const std::string& text, const Localization& loc) { return hostText(QString::fromStdString(text), loc); }

// Texts that name places or settings only macOS has carry a Linux twin under the same name with
// "Linux" appended to its prefix ("junk.catHintLinux.userCache"); the Linux build shows the twin.
QString trPlatform(const QString& prefix, const QString& id, const Localization& loc) {
    QString text = loc.translate(prefix + '.' + id);
#if !defined(__APPLE__)
    const QString twin = prefix + QStringLiteral("Linux.") + id;
    if (QString twinText = loc.translate(twin); twinText != twin) text = std::move(twinText);
#endif
    // These texts name folders: in a right-to-left line "/var/log" would show as "var/log/".
    return loc.isRtl() ? isolatePaths(text) : text;
}

QString diskName(const std::string& name, const Localization& loc) {
    return name.empty() ? loc.translate("common.systemDisk") : QString::fromStdString(name);
}

QString platformPermissionHint(const Localization& loc) {
#if defined(__APPLE__)
    return loc.translate("common.permissionHint");
#else
    return loc.translate("common.permissionHintLinux");
#endif
}

}  // namespace velarin::app
