/*
 * Owns the stores in one slot each, empty until the matching getter is called. Every store getter
 * goes through once, which fills the slot or finds it filled, so callers share a single object and
 * may keep the reference while the registry lives. The native bridge is the exception: it is a
 * singleton that is only passed through.
 */
#pragma once

#include <QObject>

#include <memory>

#include "app/core/platform/services.h"
#include "app/core/settings/settings_notifier.h"
#include "app/core/stores/feature_stores.h"
#include "app/core/stores/scan_stores.h"
#include "app/core/update/update_notifier.h"

namespace velarin::app {

// Every store of the UI, each created the first time it is read and kept until the UI ends.
class StoreRegistry : public QObject {
public:
    explicit StoreRegistry(Preferences& preferences, QObject* parent = nullptr);
    ~StoreRegistry() override;

    NativeBridge& native() { return NativeBridge::instance(); }
    NavNotifier& nav();
    SettingsNotifier& settings();
    JunkNotifier& junk();
    LargeFilesNotifier& largeFiles();
    DuplicatesNotifier& duplicates();
    AppsNotifier& apps();
    UninstallNotifier& uninstall();
    DiskNotifier& disk();
    SystemInfoNotifier& systemInfo();
    MemoryNotifier& memory();
    StartupNotifier& startup();
    // Checks for an update the first time it is read.
    UpdateNotifier& update();

private:
    // The arguments matter only on the call that fills the slot. They are still evaluated on later
    // calls, so a getter that passes deleteHooks() builds hooks that are then dropped.
    template <typename T, typename... Args>
    T& once(std::unique_ptr<T>& slot, Args&&... args) {
        if (!slot) slot = std::make_unique<T>(std::forward<Args>(args)...);
        return *slot;
    }
    DeleteHooks deleteHooks();

    Preferences& preferences_;
    std::unique_ptr<NavNotifier> nav_;
    std::unique_ptr<SettingsNotifier> settings_;
    std::unique_ptr<JunkNotifier> junk_;
    std::unique_ptr<LargeFilesNotifier> large_;
    std::unique_ptr<DuplicatesNotifier> dupes_;
    std::unique_ptr<AppsNotifier> apps_;
    // Must stay below apps_: members are destroyed in reverse order, so this store goes before the
    // one it was built on.
    std::unique_ptr<UninstallNotifier> uninstall_;
    std::unique_ptr<DiskNotifier> disk_;
    std::unique_ptr<SystemInfoNotifier> systemInfo_;
    std::unique_ptr<MemoryNotifier> memory_;
    std::unique_ptr<StartupNotifier> startup_;
    std::unique_ptr<UpdateNotifier> update_;
};

}  // namespace velarin::app
