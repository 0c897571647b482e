/*
 * Packs exclusion patterns into one NUL-joined byte array for QSettings and unpacks them again.
 * Reading the saved value goes through the same unpacking, so both directions must agree on the
 * separator.
 */
#include "settings/stored_exclusions.h"

#include <QByteArray>
#include <QList>
#include <QSettings>

namespace velarin::settings {

std::vector<std::string> exclusionsFromStored(const QVariant& stored) {
    QList<QByteArray> parts;
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList) {
        for (const QVariant& v : stored.toList())
            parts << (v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
    } else if (stored.isValid()) {
        parts = (stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8()).split('\0');
    }
    std::vector<std::string> out;
    // Empty pieces are dropped: an empty byte string, which splits into one empty piece, gives no
    // patterns, and doubled separators add none.
    for (const QByteArray& p : parts)
        if (!p.isEmpty()) out.emplace_back(p.constData(), static_cast<std::size_t>(p.size()));
    return out;
}

QVariant storedExclusions(const std::vector<std::string>& patterns) {
    QByteArray joined;
    for (const std::string& p : patterns) {
        if (!joined.isEmpty()) joined += '\0';
        joined += QByteArray(p.data(), static_cast<qsizetype>(p.size()));
    }
    return joined;
}

std::optional<std::vector<std::string>> savedExclusions() {
    // The organisation and application names the window's settings are kept under.
    const QSettings saved(QStringLiteral("Velarin"), QStringLiteral("Velarin"));
    const QVariant stored = saved.value(QString::fromUtf8(kExclusionsKey.data(), static_cast<qsizetype>(kExclusionsKey.size())));
    // A missing key leaves the status at NoError and gives an empty list; only a read error gives
    // nullopt.
    if (saved.status() != QSettings::NoError) return std::nullopt;
    return exclusionsFromStored(stored);
}

}  // namespace velarin::settings
