/*
 * Asks the server which version is current, turns its JSON answer into an UpdateInfo and publishes
 * the result through state_ and changed(). The constructor starts the first check. A failed
 * request, an answer without a "latest" object and an optional update the user has closed all end
 * as an empty result. dismiss() stores the closed version in the preferences, where later checks
 * find it.
 */
#include "app/core/update/update_notifier.h"

namespace velarin::app {
namespace {

QString text(const QJsonObject& object, const char* key) {
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

}  // namespace

UpdateInfo UpdateInfo::fromAnswer(const QJsonObject& answer) {
    const QJsonObject latest = answer.value("latest").toObject();
    UpdateInfo info;
    // Only a JSON true counts: a missing field, the number 1 or the string "true" leaves the flag
    // false.
    info.available = answer.value("update_available") == QJsonValue(true);
    info.mandatory = answer.value("mandatory") == QJsonValue(true);
    info.version = text(latest, "version");
    // "mandatory_url" wins whenever it is a string, even an empty one; otherwise the latest
    // version's own link is used.
    info.url = answer.value("mandatory_url").isString() ? answer.value("mandatory_url").toString() : text(latest, "url");
    info.changelog = text(latest, "changelog");
    info.changelogEn = text(latest, "changelog_en");
    info.size = text(latest, "size");
    return info;
}

UpdateNotifier::UpdateNotifier(Preferences& preferences, ServerApi api, QObject* parent)
    : Store(parent), preferences_(preferences), api_(std::move(api)) {
    check();
}

QFuture<std::optional<UpdateInfo>> UpdateNotifier::check() {
    QUrlQuery query;
    query.addQueryItem("platform", kUpdatePlatform);
    query.addQueryItem("version", kRunningVersion);
    return api_.request("GET", "check-update", query)
        .then(this,
              [this](const QJsonObject& answer) -> std::optional<UpdateInfo> {
                  if (!answer.value("latest").isObject()) return std::nullopt;
                  UpdateInfo info = UpdateInfo::fromAnswer(answer);
                  // A dismissal holds for one version: after closing 1.1.0, an answer with 1.2.0
                  // is offered again. A mandatory update ignores it.
                  if (info.available && !info.mandatory && isDismissed(info.version)) return std::nullopt;
                  return info;
              })
        .onFailed(this, [](const std::exception&) -> std::optional<UpdateInfo> { return std::nullopt; })
        .then(this, [this](std::optional<UpdateInfo> result) {
            state_ = AsyncValue<std::optional<UpdateInfo>>{false, result, std::nullopt};
            Q_EMIT changed();
            return result;
        });
}

bool UpdateNotifier::isDismissed(const QString& version) const {
    // Nothing stored is no version at all, not the empty one: an update without a version string is
    // still offered until the user closes it.
    const QVariant stored = preferences_.value(QStringLiteral("update.dismissed"));
    return stored.isValid() && stored.toString() == version;
}

void UpdateNotifier::dismiss(const QString& version) {
    preferences_.setValue(QStringLiteral("update.dismissed"), version);
    state_ = AsyncValue<std::optional<UpdateInfo>>{false, std::optional<UpdateInfo>(), std::nullopt};
    Q_EMIT changed();
}

}  // namespace velarin::app
