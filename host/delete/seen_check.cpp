/*
 * Tells whether an item about to be deleted is still the one a scan reported. The constructor
 * indexes the sent identities by path; refusal() finds the one for a target and has
 * differenceFromSeen() compare it with the stat data already in the Target. An empty result means
 * no objection, a string is the reason to show.
 */
#include "host/delete/seen_check.h"

#include "host/core/scanned_file.h"

namespace velarin::deletion {

std::optional<std::string> differenceFromSeen(const struct stat& st, const protocol::FileIdentity& seen) {
    const FileIdentity now = identityOf(st);
    if (now.device != seen.device || now.inode != seen.inode)
        return std::string(S_ISDIR(st.st_mode) ? "it is another folder now" : "it is another item now");
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    if (now.modifiedNs != seen.modifiedNs) return std::string("its modification time differs");
    // A modification time put back (touch -r, a restore) does not put back the change time.
    if (now.changedNs != seen.changedNs) return std::string("its status-change time differs");
    return std::nullopt;
}

SeenCheck::SeenCheck(const std::vector<protocol::SeenItem>& seen, const std::unordered_set<std::string>& vouched)
    : vouched_(vouched) {
    // try_emplace keeps the first identity when a path comes twice.
    for (const protocol::SeenItem& item : seen) byPath_.try_emplace(item.path, item.identity);
}

std::optional<std::string> SeenCheck::refusal(const std::string& requested, const Target& target) const {
    if (byPath_.empty()) return std::nullopt;
    const std::string quoted = "“" + shown(target.path) + "”";
    auto found = byPath_.find(requested);
    // The requested path may run through a system link while target.path is the resolved one, so
    // either spelling may be the key.
    if (found == byPath_.end()) found = byPath_.find(target.path);
    if (found == byPath_.end()) {
        if (vouched_.contains(requested) || vouched_.contains(target.path)) return std::nullopt;
        return quoted + " came without the identity its scan saw (device, inode, change time) and cannot be "
                        "checked; scan again. It was not deleted.";
    }
    if (std::optional<std::string> difference = differenceFromSeen(target.st, found->second))
        return quoted + " changed since it was scanned (" + *difference + ") and was not deleted.";
    return std::nullopt;
}

}  // namespace velarin::deletion
