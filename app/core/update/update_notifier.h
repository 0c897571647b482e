#pragma once

#include <QString>

#include <optional>

#include "app/core/platform/services.h"
#include "app/core/stores/async_notifier.h"
#include "app/core/update/server_api.h"

namespace velarin::app {

struct UpdateInfo {
    bool available = false;
    bool mandatory = false;
    QString version;
    QString url;
    QString changelog;
    QString changelogEn;
    QString size;
    bool operator==(const UpdateInfo&) const = default;
    static UpdateInfo fromAnswer(const QJsonObject& answer);
};

// Asks the vendor's server once per start whether a newer version exists. Its value is the answer, or
// none (also when the check failed: a check never fails).
class UpdateNotifier final : public Store {
public:
    static constexpr const char* kRunningVersion = "1.0.0";

    UpdateNotifier(Preferences& preferences, ServerApi api = ServerApi(), QObject* parent = nullptr);

    const AsyncValue<std::optional<UpdateInfo>>& state() const { return state_; }

    QFuture<std::optional<UpdateInfo>> check();
    bool isDismissed(const QString& version) const;
    void dismiss(const QString& version);

private:
    Preferences& preferences_;
    ServerApi api_;
    AsyncValue<std::optional<UpdateInfo>> state_;
};

}  // namespace velarin::app
