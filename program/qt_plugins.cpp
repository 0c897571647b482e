/*
 * Carries out the UI's requests about screens, preferences, links and the window by passing them
 * to Qt. Screens are copied into plain values on each call, so no QScreen pointer outlives a call
 * and a later change of monitors shows up only when asked again. The window functions act on the
 * one widget given at construction.
 */
#include "program/qt_plugins.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace velarin {
namespace {

app::ScreenInfo describe(const QScreen* screen) {
    // The available geometry leaves out space the desktop reserves, such as a panel or dock.
    return {screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()};
}

}  // namespace

QList<app::ScreenInfo> QtScreenMetrics::screens() const {
    QList<app::ScreenInfo> out;
    for (const QScreen* s : QGuiApplication::screens()) out.append(describe(s));
    return out;
}

std::optional<app::ScreenInfo> QtScreenMetrics::screenAtPointer() const {
    // No screen contains the pointer when it lies in a gap between monitors; the primary screen is
    // used then, and nullopt remains for a session without screens.
    if (const QScreen* s = QGuiApplication::screenAt(QCursor::pos())) return describe(s);
    if (const QScreen* s = QGuiApplication::primaryScreen()) return describe(s);
    return std::nullopt;
}

QVariant QtPreferences::value(const QString& key) const { return settings_.value(key); }

void QtPreferences::setValue(const QString& key, const QVariant& value) { settings_.setValue(key, value); }

void QtPreferences::remove(const QString& key) { settings_.remove(key); }

bool QtUrlOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void QtWindowManager::setTitle(const QString& title) { window_->setWindowTitle(title); }

void QtWindowManager::setSize(const QSize& size) { window_->resize(size); }

void QtWindowManager::setMinimumSize(const QSize& size) { window_->setMinimumSize(size); }

QSize QtWindowManager::size() const { return window_->size(); }

QSize QtWindowManager::minimumSize() const { return window_->minimumSize(); }

// Uses the window's present size, so a resize has to come before it. A 1000 by 600 window in an
// available area of 1920 by 1040 at the origin lands at 460, 220.
void QtWindowManager::center(const app::ScreenInfo& screen) {
    window_->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window_->size(),
                                             screen.availableGeometry));
}

void QtWindowManager::showActive() {
    // Showing comes first because a hidden window cannot be made the active one.
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->setFocus(Qt::ActiveWindowFocusReason);
}

void QtWindowManager::maximize() { window_->showMaximized(); }

bool QtWindowManager::isMaximized() const { return window_->isMaximized(); }

}  // namespace velarin
