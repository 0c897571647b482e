#pragma once

#include <string>
#include <vector>

#include "host/core/operation_context.h"
#include "host/delete/deleter.h"
#include "host/system/leftover_names.h"
#include "protocol/records.h"

namespace velarin::system {

// The applications of a Linux system, largest first, with the keys of the bundle listing: one per
// Debian package, flatpak, snap or user desktop entry that has a desktop entry shown in menus
// (the user's entries shadow the system's of the same id), and the AppImages in ~/Applications and
// ~/.local/bin. Reports progress as "apps".
protocol::ListAppsAnswer listLinuxApps(OperationContext& context);

// What an application leaves in the user's configuration, data, state and cache folders, flatpak and
// snap homes and autostart folder, matched by identifier and name as on macOS, with generic folder
// names (fonts, icons, applications, …) never matched by a name.
protocol::AppLeftoversAnswer linuxAppLeftovers(const std::string& bundleId, const std::string& name, OperationContext& context);

// Every application a desktop entry of the menus' folders describes (hidden ones too: they are
// installed all the same), with its desktop file id, flatpak id or snap name, and its names.
std::vector<InstalledIdentity> linuxInstalledIdentities();

// Uninstalls the application at paths[0] the way it was installed (its file deleted, or removed by
// flatpak, snap or the package manager with administrator rights), then deletes the other paths (its
// chosen leftovers) as `deleteItems` does. When the application cannot be removed, nothing is deleted
// and every path is in "failed" with the reason in "error".
protocol::DeleteAnswer uninstallLinuxApp(const std::vector<std::string>& paths, bool toTrash, OperationContext& context,
                                         const deletion::Veto& veto = {});

// What an AppImage's file name says: the name before the version, and the version ("Editor-2.1-x86_64
// .AppImage" is Editor, 2.1).
struct AppImageName {
    std::string name;
    std::string version;
    bool operator==(const AppImageName&) const = default;
};
AppImageName parseAppImageName(const std::string& fileName);

}  // namespace velarin::system
