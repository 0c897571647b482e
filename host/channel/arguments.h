#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire/value.h"

namespace velarin {

// A call's arguments, read the forgiving way: whatever is missing or of the wrong type takes the
// caller's default, and nothing here ever fails.
class Arguments {
public:
    // Anything but a map (absent, null, a list...) reads as an empty map.
    explicit Arguments(const wire::Value& raw);

    std::string string(std::string_view key, std::string fallback) const;
    // Any number; a fraction is cut off toward zero. Non-finite or out-of-range doubles take the fallback.
    std::int64_t number(std::string_view key, std::int64_t fallback) const;
    // An integer, or a double holding a whole number in range.
    std::int64_t integer(std::string_view key, std::int64_t fallback) const;
    bool boolean(std::string_view key, bool fallback) const;
    // A list of strings; a list holding anything else counts as wrong as a whole and reads as empty.
    std::vector<std::string> stringList(std::string_view key) const;

private:
    const wire::Value* find(std::string_view key) const;

    wire::Map map_;
};

}  // namespace velarin
