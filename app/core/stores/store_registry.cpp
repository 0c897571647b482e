/*
 * Builds each store of the UI on first read and ties some of them together. The scan stores and
 * the uninstall store receive hooks that lead back into this registry, and a change in the
 * settings store passes the exclusions on to the native bridge.
 */
#include "app/core/stores/store_registry.h"

namespace velarin::app {

StoreRegistry::StoreRegistry(Preferences& preferences, QObject* parent) : QObject(parent), preferences_(preferences) {}

StoreRegistry::~StoreRegistry() = default;

// The hooks look up their store when they run, so building them creates neither the settings nor
// the system info store. They capture this, so they must not run after the registry is gone.
DeleteHooks StoreRegistry::deleteHooks() {
    return {[this](std::int64_t freed) { settings().recordFreed(freed); }, [this] { systemInfo().markStale(); }};
}

NavNotifier& StoreRegistry::nav() { return once(nav_); }
SettingsNotifier& StoreRegistry::settings() {
    // Returning here keeps the connection below to one, made together with the store; a second
    // would send the exclusions twice per change.
    if (settings_) return *settings_;
    SettingsNotifier& made = once(settings_, preferences_);
    // Every scan that walks leaves out the user's exclusions: the bridge sends the current list with each.
    connect(&made, &Store::changed, this, [&made] {
        if (NativeBridge::attached()) NativeBridge::instance().setExclusions(made.state().exclusions);
    });
    return made;
}
JunkNotifier& StoreRegistry::junk() { return once(junk_, deleteHooks()); }
LargeFilesNotifier& StoreRegistry::largeFiles() { return once(large_, deleteHooks()); }
DuplicatesNotifier& StoreRegistry::duplicates() { return once(dupes_, deleteHooks()); }
AppsNotifier& StoreRegistry::apps() { return once(apps_, deleteHooks()); }
// apps() runs before the store is built, so reading this one also creates the applications store.
UninstallNotifier& StoreRegistry::uninstall() { return once(uninstall_, apps(), deleteHooks()); }
DiskNotifier& StoreRegistry::disk() { return once(disk_, deleteHooks()); }
SystemInfoNotifier& StoreRegistry::systemInfo() { return once(systemInfo_); }
MemoryNotifier& StoreRegistry::memory() { return once(memory_); }
StartupNotifier& StoreRegistry::startup() { return once(startup_); }
UpdateNotifier& StoreRegistry::update() { return once(update_, preferences_); }

}  // namespace velarin::app
