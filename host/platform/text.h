#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velarin::platform {

// UTF-8 text in lower case by the Unicode rules (not just A–Z).
std::string lowerCased(std::string_view utf8);

// How many characters a reader sees in UTF-8 text: a letter with its accents, or an emoji built of
// several code points, is one.
std::size_t characterCount(std::string_view utf8);

}  // namespace velarin::platform
