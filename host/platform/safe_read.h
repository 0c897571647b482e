#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace velarin::platform {

// The bytes of a small file that anyone may have written: only a regular file, never through a link at
// its last component, never blocking (a FIFO is refused, not waited on), and never more than `maxBytes`
// (a larger file is refused before anything is read). Nothing when any of that fails.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes);

// The same for the entry `name` of the open folder `folder` (a plain name, no "/"). With `throughLink`
// a link is read as what it points at, with the same checks on that.
std::optional<std::string> readSmallFileAt(int folder, const std::string& name, std::size_t maxBytes, bool throughLink);

}  // namespace velarin::platform
