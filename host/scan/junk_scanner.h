#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/core/operation_context.h"
#include "host/core/scanned_item.h"
#include "host/platform/junk_locations.h"
#include "protocol/records.h"
#include "host/scan/exclusions.h"

namespace velarin::scan {

// Measures what each junk category holds at `locations`: the items that could be deleted, largest first
// within a category, categories in table order. Deletes nothing. Each root is resolved once and the
// paths reported lie under it (names keep the root as given). Nothing in use is an item: not held open,
// mapped or worked in by any process, no loop or swap backing file, nothing that could not be looked
// at. Roots the environment chose are checked first, and a root that is a link is not followed; what was
// left out for that is said in "warnings". Reports progress as "junk"; a cancel ends the scan with the
// categories reached so far. Temporary items count as idle when nothing in them was used in the day
// before `now` (seconds since the epoch; 0 for the clock's time). An item the user's exclusions cover, or
// that holds anything they leave out, is not offered (cleaning removes an item whole); "excluded" counts
// what they left out.
protocol::ScanJunkAnswer scanJunk(const platform::JunkLocations& locations, const std::string& home,
                                  OperationContext& context, std::int64_t now = 0, std::shared_ptr<const Exclusions> exclude = {});

// The same for the current user and platform.
protocol::ScanJunkAnswer scanJunk(OperationContext& context, std::shared_ptr<const Exclusions> exclude = {});

class JunkRules;

// The rules that admitted junk items, applied again at the moment of deletion: hours may pass between a
// scan and its clean, and a file may have been replaced, opened or taken up by the package manager.
class JunkRecheck {
public:
    JunkRecheck(platform::JunkLocations locations, const std::string& home, std::int64_t now,
                std::function<bool()> cancelled);
    ~JunkRecheck();
    JunkRecheck(const JunkRecheck&) = delete;
    JunkRecheck& operator=(const JunkRecheck&) = delete;

    // The same for the current user and platform.
    static std::unique_ptr<JunkRecheck> forCurrentUser(std::function<bool()> cancelled);

    // Why the item at `path` (resolved, no link in it; `st` its own attributes) must stay, or nothing when
    // it is still the junk item `scanned`.
    std::optional<std::string> refusal(const ScannedItem& scanned, const std::string& path, const struct stat& st);

private:
    platform::JunkLocations locations_;  // the rules point into it
    std::unique_ptr<JunkRules> rules_;
};

}  // namespace velarin::scan
