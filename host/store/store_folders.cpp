#include "host/store/store_folders.h"

#include <cstdlib>

namespace velarin::store {
namespace {

// A relative value is to be ignored, as the base directory rules say.
std::string under(const char* variable, const std::string& home, const char* fallback) {
    const char* set = std::getenv(variable);
    std::string base = set != nullptr && set[0] == '/' ? std::string(set) : home + fallback;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/velarin";
}

}  // namespace

std::string stateFolder(const std::string& home) { return under("XDG_STATE_HOME", home, "/.local/state"); }
std::string cacheFolder(const std::string& home) { return under("XDG_CACHE_HOME", home, "/.cache"); }

}  // namespace velarin::store
