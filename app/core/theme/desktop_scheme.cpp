/*
 * Gathers the light or dark preference from up to three sources: Qt's style hints, one
 * asynchronous read of the portal and the portal's change signal. All of them end in set, which
 * stores the latest answer and emits changed only when it differs. The constructor does not wait
 * for the portal, so the preference can still be unknown when it returns and arrive later through
 * changed.
 */
#include "app/core/theme/desktop_scheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QStyleHints>

namespace velarin::app {
namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kInterface = "org.freedesktop.portal.Settings";
constexpr auto kGroup = "org.freedesktop.appearance";
constexpr auto kKey = "color-scheme";

}  // namespace

std::optional<bool> DesktopScheme::fromPortalValue(const QVariant& value) {
    QVariant v = value;
    // Settings.Read answers a variant inside a variant; ReadOne and SettingChanged, one variant.
    for (int depth = 0; depth < 4 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    // A nested variant can also arrive still marshalled, as a QDBusArgument. Its type is checked
    // before extracting, and the inner value goes through the whole function again; a marshalled
    // value of another type is no preference.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto argument = v.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::VariantType) {
            QDBusVariant inner;
            argument >> inner;
            return fromPortalValue(inner.variant());
        }
        return std::nullopt;
    }
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    // toUInt also converts texts and booleans, so the type is checked too: the text "1" converts
    // to 1 but is refused here.
    if (!ok || (v.userType() != QMetaType::UInt && v.userType() != QMetaType::Int)) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

DesktopScheme::DesktopScheme(QObject* parent) : QObject(parent) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    auto fromQt = [this](Qt::ColorScheme scheme) {
        // Unknown is skipped rather than stored, so it cannot wipe out a preference the portal
        // gave.
        if (scheme != Qt::ColorScheme::Unknown) set(scheme == Qt::ColorScheme::Dark);
    };
    fromQt(QGuiApplication::styleHints()->colorScheme());
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, fromQt);
#endif
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, what Qt reported above stays in force.
    if (!bus.isConnected()) return;
    // QtDBus connects signals by their D-Bus signature only through a slot named in a string.
    bus.connect(kService, kPath, kInterface, "SettingChanged", this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Asked only after the change signal is connected, so a change made between the two steps is
    // not missed.
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
    read << QString::fromLatin1(kGroup) << QString::fromLatin1(kKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // An error, such as no portal or no answer within 2000 ms, leaves the preference as it
        // was. So does a reply without a preference, unlike in settingChanged, where it clears the
        // value.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            if (const auto dark = fromPortalValue(reply.arguments().constFirst())) set(dark);
    });
}

void DesktopScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal reports changes to any of the portal's settings, so the others are dropped here.
    if (group != QLatin1String(kGroup) || key != QLatin1String(kKey)) return;
    // "No preference" after a preference: back to what the desktop's palette says.
    set(fromPortalValue(value.variant()));
}

void DesktopScheme::set(std::optional<bool> dark) {
    // Qt and the portal can both report the same switch; the second report stops here and
    // listeners hear of it once.
    if (dark == dark_) return;
    dark_ = dark;
    Q_EMIT changed();
}

}  // namespace velarin::app
