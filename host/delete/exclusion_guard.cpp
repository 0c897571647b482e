/*
 * Puts up to three questions in turn and answers with a sentence for the user at the first that
 * finds an exclusion: is the item itself excluded, is a folder above it excluded as an item, and,
 * for a folder, does anything below it match. An empty answer means that no stage found one.
 */
#include "host/delete/exclusion_guard.h"

#include <sys/stat.h>

#include "host/scan/walker.h"

namespace velarin::deletion {

std::optional<std::string> ExclusionGuard::refusal(const Target& target, const std::function<bool()>& cancelled) const {
    if (empty()) return std::nullopt;
    const scan::Exclusions& ex = *exclusions_;
    const std::string quoted = "“" + shown(target.path) + "”";
    if (ex.covers(target.path) || ex.excludesItem(target.st))
        return quoted + " is excluded and was not deleted.";
    if (ex.hasItems()) {
        // The resolved path has no link before its last name: each folder above is looked at as it is.
        for (std::size_t slash = target.path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = target.path.rfind('/', slash - 1)) {
            // For /a/b/c this looks at /a/b, then /a; the slash at position 0 ends the loop, so
            // the root itself is not looked at.
            const std::string above = target.path.substr(0, slash);
            struct stat st {};
            if (::lstat(above.c_str(), &st) == 0 && ex.excludesItem(st))
                return quoted + " lies in “" + shown(above) + "”, which is excluded, and was not deleted.";
        }
    }
    if (!S_ISDIR(target.st.st_mode)) return std::nullopt;

    std::optional<std::string> held;
    scan::Walker walker({.cancelled = cancelled});
    walker.walk(target.path, [&](scan::WalkEntry& entry) {
        bool excluded = ex.excludes(entry.path(), entry.name());
        // Device and inode are asked for only when the path and name have not settled it.
        if (!excluded && ex.hasItems())
            if (const struct stat* st = entry.stat(); st != nullptr) excluded = ex.excludesItem(*st);
        if (!excluded) return scan::Walker::Step::Continue;
        held = entry.path();
        return scan::Walker::Step::Stop;
    });
    if (held) return quoted + " holds “" + shown(*held) + "”, which is excluded; it was not deleted.";
    return std::nullopt;
}

}  // namespace velarin::deletion
