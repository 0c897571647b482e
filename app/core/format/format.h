#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

#include "app/core/format/localization.h"

namespace velarin::app {

// Every number, size, date and path the UI shows goes through these; `loc` is the caller's language.
QString localizeDigits(const QString& text, const Localization& loc);
QString fmtBytes(std::int64_t bytes, const Localization& loc);
QString fmtPercent(double fraction, const Localization& loc);
QString fmtCount(std::int64_t n, const Localization& loc);
// The text of `key` for `count` things, in the language's plural form, with `{count}` = fmtCount(count)
// and the other values filled. A key with forms holds them below it ("common.items.one", ".other");
// English tells one from other, Persian keeps the noun singular after a number and has "other" only.
// A key without forms is used as it is.
QString trCount(const QString& key, std::int64_t count, const Localization& loc, QHash<QString, QString> values = {});
// The plural form a count takes in `loc`'s language: "one" or "other".
QString pluralForm(std::int64_t count, const Localization& loc);
// What stands between two facts on one line ("12 files · 3 GB"). Persian uses its comma: a middle dot
// beside Persian digits reads as the digit zero (۰).
QString factSeparator(const Localization& loc);
QString fmtUptime(std::int64_t seconds, const Localization& loc);
QString fmtDate(std::int64_t seconds, const Localization& loc, const QDateTime& now = QDateTime::currentDateTime());
// At most `max` UTF-16 code units: "…" and the end of the path when it is longer.
QString shortPath(const QString& path, int max);
// The text of prefix.id (or its Linux twin); in a right-to-left language its paths are isolated.
QString trPlatform(const QString& prefix, const QString& id, const Localization& loc);
// `text` with each path in it ("/var/log", "~/.cache") between left-to-right isolate marks (U+2066 …
// U+2069), so that a right-to-left sentence keeps the path's own order.
QString isolatePaths(const QString& text);
// `text` with a break opportunity (U+200B) after each slash inside a path, so that a path longer than
// its line wraps there instead of running past the edge; for display only.
QString wrappablePaths(const QString& text);
// A free text of the host's (an error that names files: "Could not read /x/y: Permission denied"), as
// it is shown: in a right-to-left language its paths are isolated, so that they keep their own order.
QString hostText(const QString& text, const Localization& loc);
QString hostText(const std::string& text, const Localization& loc);
QString platformPermissionHint(const Localization& loc);
// A disk's name as the host gives it; the system disk without a label of its own has none, and is
// called "System" in the user's language.
QString diskName(const std::string& name, const Localization& loc);

}  // namespace velarin::app
