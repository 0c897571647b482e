#pragma once

#include <array>
#include <span>
#include <string_view>

namespace velarin::protocol {

// The kinds of file the large-file list can be narrowed to, by extension (lower case, compared exactly):
// "video", "image", "archive", "disk", "doc", and "other" for every extension none of them lists.
inline constexpr std::array<std::string_view, 6> kFileTypes = {"video", "image", "archive", "disk", "doc", "other"};

// The type of a file by its extension.
std::string_view fileTypeOf(std::string_view ext);

// The extensions `type` stands for, as fileTypeOf reads them; none for "other" and for a name that is
// not a type.
std::span<const std::string_view> extensionsOf(std::string_view type);

// Whether `type` is one of kFileTypes.
bool isFileType(std::string_view type);

}  // namespace velarin::protocol
