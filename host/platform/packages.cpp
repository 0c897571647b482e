/*
 * Decides from the name alone, without touching the disk, by comparing the text after the last dot
 * with a fixed list.
 */
#include "host/platform/packages.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velarin::platform {

bool isPackageName(std::string_view name) {
    static constexpr std::array<std::string_view, 16> kExtensions = {
        "app",    "appex",       "bundle", "framework", "kext",   "plugin", "prefpane", "qlgenerator",
        "saver",  "mdimporter",  "xpc",    "wdgt",      "dsym",   "xcarchive", "photoslibrary", "rtfd",
    };
    std::size_t dot = name.rfind('.');
    // ".app", "app" and "Notes." have no extension here.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    std::string_view ext = name.substr(dot + 1);
    return std::any_of(kExtensions.begin(), kExtensions.end(), [ext](std::string_view known) {
        return known.size() == ext.size() &&
               std::equal(known.begin(), known.end(), ext.begin(), [](char a, char b) {
                   // Only the name's side is lowered, so list entries must be lower case. The cast
                   // matters because tolower is undefined for negative values.
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

}  // namespace velarin::platform
