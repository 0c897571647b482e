/*
 * Backs the app's preferences interface with a plain map, so a test can seed or inspect settings
 * through the public member; an unset key reads as an invalid QVariant.
 */
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include "app/core/platform/services.h"

namespace velarin::testing {

// Preferences kept in memory, for tests.
class MemoryPreferences final : public app::Preferences {
public:
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    QMap<QString, QVariant> values;
};

}  // namespace velarin::testing
