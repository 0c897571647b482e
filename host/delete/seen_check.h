#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/delete/target.h"
#include "protocol/scanned.h"

namespace velarin::deletion {

// The items of a deletion as the user saw them in a scan's answer. Each path sent with its identity must
// still be that item: the same device and inode, and for anything but a folder the same change and
// modification times to the nanosecond (a folder's times move whenever something is added to it; what
// is inside it was measured, not shown). Once a caller sends any identity, a path without one is refused:
// a caller that knows identities and leaves one out cannot be trusted with that path.
class SeenCheck {
public:
    // `vouched` are the paths another check answers for (the copies of duplicate groups, junk items).
    SeenCheck(const std::vector<protocol::SeenItem>& seen, const std::unordered_set<std::string>& vouched);

    bool empty() const { return byPath_.empty(); }
    // Why the item at `target`, asked for as `requested`, must stay; nothing when it is the item seen.
    std::optional<std::string> refusal(const std::string& requested, const Target& target) const;

private:
    std::unordered_map<std::string, protocol::FileIdentity> byPath_;
    std::unordered_set<std::string> vouched_;
};

// What differs between the item now (`st`, not following a link) and `seen`; nothing when it is that item.
std::optional<std::string> differenceFromSeen(const struct stat& st, const protocol::FileIdentity& seen);

}  // namespace velarin::deletion
