/*
 * Holds one constant table of function pointers per platform and returns the one for the profile
 * in use. The profile is asked for on every call, and anything other than Linux gets the macOS
 * table.
 */
#include "host/system/platform_sources.h"

#include "host/platform/locations.h"
#include "host/system/linux_applications.h"
#include "host/system/linux_startup_items.h"

namespace velarin::system {
namespace {

// Entries are matched to the fields of PlatformSources by position, here and in the Linux table.
constexpr PlatformSources kMacSources{&macos::listApps,         &macos::appLeftovers,   &macos::uninstallApp,
                                      &macos::listStartupItems, &macos::setStartupItem, &macos::removeStartupItem};

constexpr PlatformSources kLinuxSources{&listLinuxApps,         &linuxAppLeftovers,   &uninstallLinuxApp,
                                        &listLinuxStartupItems, &setLinuxStartupItem, &removeLinuxStartupItem};

}  // namespace

const PlatformSources& platformSources() {
    return platform::profile() == platform::Profile::Linux ? kLinuxSources : kMacSources;
}

}  // namespace velarin::system
