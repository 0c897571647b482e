#pragma once

#include <QTimer>

#include <vector>

#include "app/core/native/native_bridge.h"
#include "app/core/stores/async_notifier.h"

namespace velarin::app {

enum class AppSection { dashboard, junk, large, duplicates, apps, optimize, disk, settings, about };

// The section shown; any view may change it.
class NavNotifier final : public Store {
public:
    using Store::Store;
    AppSection state() const { return section_; }
    void set(AppSection section) {
        section_ = section;
        Q_EMIT changed();
    }

private:
    AppSection section_ = AppSection::dashboard;
};

class SystemInfoNotifier final : public AsyncNotifier<SystemInfo> {
public:
    explicit SystemInfoNotifier(QObject* parent = nullptr) : AsyncNotifier(parent) { load(); }

protected:
    QFuture<SystemInfo> fetch() override { return NativeBridge::instance().systemInfo(); }
};

// Memory figures, refreshed every 4 seconds for the life of the UI.
class MemoryNotifier final : public AsyncNotifier<MemoryInfo> {
public:
    static constexpr int kRefreshMs = 4000;
    explicit MemoryNotifier(QObject* parent = nullptr);
    // Reads the figures again; a failure keeps the ones shown.
    void refresh();

protected:
    QFuture<MemoryInfo> fetch() override { return NativeBridge::instance().memoryInfo(); }

private:
    QTimer timer_;
};

class StartupNotifier final : public AsyncNotifier<std::vector<StartupItem>> {
public:
    explicit StartupNotifier(QObject* parent = nullptr) : AsyncNotifier(parent) { load(); }
    void refresh();
    // Both answer false on any failure and then leave the list as it was.
    QFuture<bool> remove(const StartupItem& item);
    QFuture<bool> setEnabled(const StartupItem& item, bool enabled);

protected:
    QFuture<std::vector<StartupItem>> fetch() override { return NativeBridge::instance().listStartupItems(); }
};

}  // namespace velarin::app
