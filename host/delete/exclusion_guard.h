#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/delete/target.h"
#include "host/scan/exclusions.h"

namespace velarin::deletion {

// Holds the user's exclusions when deleting or replacing, not only when scanning: an item that is
// excluded (by its path, by a folder above it, or by its device and inode however it is reached) stays,
// and so does a folder that holds anything excluded.
class ExclusionGuard {
public:
    explicit ExclusionGuard(std::shared_ptr<const scan::Exclusions> exclusions) : exclusions_(std::move(exclusions)) {}

    bool empty() const { return !exclusions_ || exclusions_->empty(); }
    // Why `target` must stay, naming what is excluded; nothing when no exclusion touches it. A folder is
    // walked (links never followed) until the first excluded entry; `cancelled` stops the walk, and a walk
    // cut short proves nothing, so the caller must then leave the item as it is.
    std::optional<std::string> refusal(const Target& target, const std::function<bool()>& cancelled = {}) const;

private:
    std::shared_ptr<const scan::Exclusions> exclusions_;
};

}  // namespace velarin::deletion
