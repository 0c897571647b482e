#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "host/core/scanned_file.h"

namespace velarin::deletion {

// What differs between a file now (`st`, not following a link) and the file its scan saw; nothing when it
// is that file, unchanged. `scanned` must carry its identity.
std::optional<std::string> differenceFromScan(const struct stat& st, const ScannedFile& scanned);

// A file's extended attributes by name, its access list among them (on Linux "system.posix_acl_access").
using Attributes = std::map<std::string, std::string>;

// Every extended attribute the caller may see of the file open on `fd`; none on a file system without
// them. Nothing, with errno set, when they could not be read.
std::optional<Attributes> attributesOf(int fd);

// Gives the file open on `fd` exactly `wanted`: sets each, removes any other (an access list it took
// from its folder's default one). The reason when that could not be done; the file may then hold part.
std::optional<std::string> setAttributes(int fd, const Attributes& wanted);

}  // namespace velarin::deletion
