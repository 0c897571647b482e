#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <string>
#include <vector>

namespace velarin::app {

// The user's exclusions as the settings keep them, read by the window and by the command line alike (Qt
// Core only, so the command line reads them without the widget library). Kept as one byte string, the
// patterns separated by NUL (which no pattern holds): a folder whose name is not UTF-8 is left out by its
// own bytes, and a list of one does not come back from the settings file as something else. A list
// (written by hand) is read too.
inline std::vector<std::string> exclusionsFromStored(const QVariant& stored) {
    QList<QByteArray> parts;
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList) {
        for (const QVariant& v : stored.toList())
            parts << (v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
    } else if (stored.isValid()) {
        parts = (stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8()).split('\0');
    }
    std::vector<std::string> out;
    for (const QByteArray& p : parts)
        if (!p.isEmpty()) out.emplace_back(p.constData(), static_cast<std::size_t>(p.size()));
    return out;
}

inline QVariant storedExclusions(const std::vector<std::string>& patterns) {
    QByteArray joined;
    for (const std::string& p : patterns) {
        if (!joined.isEmpty()) joined += '\0';
        joined += QByteArray(p.data(), static_cast<qsizetype>(p.size()));
    }
    return joined;
}

}  // namespace velarin::app
