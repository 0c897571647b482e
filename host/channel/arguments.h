#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/scanned_file.h"
#include "host/core/scanned_item.h"
#include "wire/value.h"

namespace velarin {

// A call that must not go ahead on what it was given: an argument of a deletion that cannot be read the
// safe way. The call is answered with this error and nothing is done.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

    // For what deletes or widens rights, where a misread must not act: a missing key takes `missing`,
    // any value but a boolean reads as false.
    bool strictBoolean(std::string_view key, bool missing) const;
    // Missing: empty. Anything but a list of strings throws `ArgumentError`.
    std::vector<std::string> strictStringList(std::string_view key) const;
    // Duplicate groups as their scan saw them: a list of lists of maps {"path", "size", "modified"}, each
    // with all of "device", "inode", "changedNs" and "modifiedNs" or none of them. Missing: empty.
    // Anything else (a wrong type, part of an identity) throws `ArgumentError`.
    std::vector<CopyGroup> copyGroups(std::string_view key) const;
    // A list of {"path", "device", "inode"} maps; anything else throws, so that nothing is deleted.
    std::vector<ScannedItem> scannedItems(std::string_view key) const;

private:
    const wire::Value* find(std::string_view key) const;

    wire::Map map_;
};

}  // namespace velarin
