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
QString fmtUptime(std::int64_t seconds, const Localization& loc);
QString fmtDate(std::int64_t seconds, const Localization& loc, const QDateTime& now = QDateTime::currentDateTime());
// At most `max` UTF-16 code units: "…" and the end of the path when it is longer.
QString shortPath(const QString& path, int max);
QString trPlatform(const QString& prefix, const QString& id, const Localization& loc);
QString platformPermissionHint(const Localization& loc);
// A disk's name as the host gives it; the system disk without a label of its own has none, and is
// called "System" in the user's language.
QString diskName(const std::string& name, const Localization& loc);

}  // namespace velarin::app
