#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "protocol/records.h"

namespace velarin::protocol {

// Which copies of a duplicate group stay: one rule for the window and the command line, so that both
// keep the same copy of the same group.

// The copies of a group as keep-newest (or keep-oldest) prefers them: the one modified last (first) to
// the nanosecond first; among copies modified at the same moment the one with the shortest path, then
// the first in byte order of the path. The first is the copy kept.
std::vector<std::size_t> copiesByPreference(const std::vector<FileItem>& files, bool keepNewest);
// The copy keep-newest (or keep-oldest) keeps; 0 for an empty group.
std::size_t keptCopy(const std::vector<FileItem>& files, bool keepNewest);

// Whether `path` lies inside `folder`, by whole components: "/a/b/c" lies inside "/a/b" and "/a/b/", never
// inside "/a/bc"; a folder lies inside itself. Either one relative or holding "." or ".." contains and lies
// inside nothing.
bool liesInside(std::string_view path, std::string_view folder);

// The copies keep-in deletes: those outside `folder`, when at least one copy lies inside it. A group with
// no copy inside it, or only copies inside it, loses none.
std::vector<std::size_t> copiesOutside(const std::vector<FileItem>& files, std::string_view folder);

// The folders of a folder group as the copies the rules above choose among: each folder's path, and the
// latest modification of anything in it as its time.
std::vector<FileItem> asCopies(const FolderGroup& group);
// Folder groups as the window lists them: a group whose copies are the folders, which carries the group as
// scanned for a deletion to send back.
std::vector<DuplicateGroup> asDuplicateGroups(const std::vector<FolderGroup>& groups);

}  // namespace velarin::protocol
