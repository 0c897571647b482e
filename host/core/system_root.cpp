/*
 * Puts the value of an environment variable, read afresh on each call, in front of absolute paths.
 */
#include "host/core/system_root.h"

#include <cstdlib>

namespace velarin::platform {

std::string sysroot() {
    const char* root = std::getenv("VELARIN_SYSROOT");
    return root != nullptr ? root : "";
}

std::string systemPath(std::string_view absolutePath) { return sysroot() + std::string(absolutePath); }

}  // namespace velarin::platform
