#include "host/scan/scan_report.h"

#include <cerrno>
#include <system_error>

namespace velarin::scan {

const char* rootErrorCode(int error) {
    switch (error) {
    case ENOENT: return "not-found";
    case ENOTDIR:
    case ELOOP: return "not-a-folder";  // a file, or a link where a folder was asked for
    case EACCES:
    case EPERM: return "permission-denied";
    default: return "unreadable";
    }
}

std::string errorText(int error) { return std::system_category().message(error); }

wire::Value rootErrorAnswer(const std::string& root, int error) {
    return wire::Map{{"error", rootErrorCode(error)}, {"path", root}, {"message", errorText(error)}};
}

wire::Value unreadableValue(const Unreadable& unreadable) {
    wire::List paths;
    for (const Unreadable::Folder& f : unreadable.first)
        paths.push_back(wire::Map{{"path", f.path}, {"error", errorText(f.error)}});
    return wire::Map{{"count", unreadable.count}, {"paths", std::move(paths)}};
}

}  // namespace velarin::scan
