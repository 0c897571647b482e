/*
 * Maps file extensions to type names and back, through one table that both directions read. An
 * extension found under a type is therefore also in the list given for that type. "other" has no
 * row: it is what remains when no row matches, as with an empty extension.
 */
#include "protocol/file_types.h"

#include <algorithm>
#include <vector>

namespace velarin::protocol {

namespace {

struct Row {
    std::string_view type;
    std::vector<std::string_view> extensions;
};

// Built on the first call and never changed or destroyed before exit, so the views and spans
// handed out from it stay usable.
const std::vector<Row>& table() {
    static const std::vector<Row> kTable = {
        {"video", {"mp4", "mov", "mkv", "avi", "webm", "m4v", "wmv"}},
        {"image", {"jpg", "jpeg", "png", "heic", "gif", "webp", "raw", "psd", "tiff", "bmp"}},
        {"archive", {"zip", "rar", "7z", "tar", "gz", "xz", "bz2"}},
        {"disk", {"dmg", "iso", "img", "pkg", "msi", "exe", "vmdk", "vdi", "qcow2"}},
        {"doc", {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "key", "pages", "numbers"}},
    };
    return kTable;
}

}  // namespace

std::string_view fileTypeOf(std::string_view ext) {
    for (const auto& [type, extensions] : table())
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) return type;
    return "other";
}

std::span<const std::string_view> extensionsOf(std::string_view type) {
    for (const Row& row : table())
        if (row.type == type) return row.extensions;
    return {};
}

// Checks kFileTypes and not the table, because "other" is a valid type without a row.
bool isFileType(std::string_view type) {
    return std::find(kFileTypes.begin(), kFileTypes.end(), type) != kFileTypes.end();
}

}  // namespace velarin::protocol
