#include "protocol/file_types.h"

#include <algorithm>
#include <vector>

namespace velarin::protocol {

std::string_view fileTypeOf(std::string_view ext) {
    struct Row {
        std::string_view type;
        std::vector<std::string_view> extensions;
    };
    static const Row kTable[] = {
        {"video", {"mp4", "mov", "mkv", "avi", "webm", "m4v", "wmv"}},
        {"image", {"jpg", "jpeg", "png", "heic", "gif", "webp", "raw", "psd", "tiff", "bmp"}},
        {"archive", {"zip", "rar", "7z", "tar", "gz", "xz", "bz2"}},
        {"disk", {"dmg", "iso", "img", "pkg", "msi", "exe", "vmdk", "vdi", "qcow2"}},
        {"doc", {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "key", "pages", "numbers"}},
    };
    for (const auto& [type, extensions] : kTable)
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) return type;
    return "other";
}

bool isFileType(std::string_view type) {
    return std::find(kFileTypes.begin(), kFileTypes.end(), type) != kFileTypes.end();
}

}  // namespace velarin::protocol
