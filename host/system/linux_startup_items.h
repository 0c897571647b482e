#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/operation_context.h"
#include "protocol/records.h"

namespace velarin::system {

// What starts with a Linux session or system, with the keys of the launchd listing: the user's
// enabled systemd units (userAgent), the system-wide autostart entries (globalAgent), the enabled
// system services (daemon), then the user's own autostart entries (loginItem, with "switchable": an
// entry that is a link to a desktop file counts as that file). Units that are off although their vendor
// turns them on are listed too, as not enabled, so that they can be turned on.
protocol::ListStartupItemsAnswer listLinuxStartupItems();

// userAgent: systemctl --user enable/disable; globalAgent: a copy of the entry with Hidden set in the
// user's autostart folder (a copy made that way goes again, or is made anew from the system entry, when
// switched back on); daemon: systemctl enable/disable with administrator rights; loginItem: Hidden set
// in the user's own file. The autostart folder is changed only when it is no link, and an entry that is
// a link is replaced, never written through. "ok" only when the item's state afterwards is the one
// asked for.
protocol::StartupChangeAnswer setLinuxStartupItem(const std::string& id, const std::string& kind, bool enabled);

// loginItem: its file (or link) removed; userAgent: disabled, and its unit file deleted when it is the user's
// own; globalAgent: its file deleted with administrator rights allowed (and the user's copy that only
// turned it off);
// daemon: disabled (a service's unit file belongs to its package and stays).
protocol::StartupChangeAnswer removeLinuxStartupItem(const std::string& id, const std::string& kind, OperationContext& context);

// One line of "systemctl list-unit-files --no-legend": unit, state and (when the systemd is new
// enough to print it) vendor preset.
struct UnitFile {
    std::string unit, state, preset;
    bool operator==(const UnitFile&) const = default;
};
std::vector<UnitFile> parseUnitFiles(std::string_view text);

// A unit name systemctl takes as one unit and never as an option: letters, digits, ":-_.\@", a known
// type suffix, not starting with "-".
bool isUnitName(std::string_view name);

// The program an Exec line starts: its first word, unquoted.
std::string execProgram(std::string_view exec);

}  // namespace velarin::system
