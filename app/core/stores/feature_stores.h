#pragma once

#include <QTimer>

#include <vector>

#include "app/core/native/native_bridge.h"
#include "app/core/stores/async_notifier.h"
#include "app/core/stores/scan_notifier.h"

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

class AppsNotifier;

// Where an uninstall stands. `app` is the application of the running or last uninstall; `result` the
// host's answer (none when the call itself failed, then `error` says why).
struct UninstallState {
    enum class Status { idle, running, succeeded, failed };
    Status status = Status::idle;
    std::optional<AppInfo> app;
    std::optional<ScanProgress> progress;
    std::optional<DeleteResult> result;
    std::optional<std::string> error;

    bool isBusy() const { return status == Status::running; }
    // True while `other` is the application being removed.
    bool runs(const AppInfo& other) const;
};

// The uninstaller's deletions: one at a time, its progress and its outcome kept here rather than in a
// view, so that closing the panel or leaving the screen during an uninstall loses nothing. On success
// it counts the freed bytes, drops the application from the list and asks for the free space again.
class UninstallNotifier final : public Store {
public:
    UninstallNotifier(AppsNotifier& apps, DeleteHooks hooks, QObject* parent = nullptr);
    ~UninstallNotifier() override;
    const UninstallState& state() const { return state_; }

    // Removes `app` (its bundle or entry) with `leftovers`. Completes with the finished state; while
    // another uninstall runs it starts nothing and completes at once with a failed state for `app`
    // (the store's own state stays that of the running one).
    QFuture<UninstallState> uninstall(const AppInfo& app, const std::vector<FileItem>& leftovers, bool toTrash);
    // Whether an answer counts as the application gone: the host says ok and the application's own
    // path is not among what stayed.
    static bool removedApp(const DeleteResult& result, const AppInfo& app);

private:
    void set(UninstallState next);
    UninstallState finish(const AppInfo& app, DeleteResult result);

    AppsNotifier& apps_;
    DeleteHooks hooks_;
    UninstallState state_;
    QMetaObject::Connection listener_;
};

}  // namespace velarin::app
