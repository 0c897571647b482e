#pragma once

#include <cstddef>
#include <string_view>

namespace wire {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one (overlong forms,
// surrogates and values beyond U+10FFFF are not).
std::size_t utf8Sequence(std::string_view s, std::size_t i);

bool isValidUtf8(std::string_view s);

}  // namespace wire
