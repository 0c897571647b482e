/*
 * Turns a walk's errno values and its record of unreadable folders into protocol records and
 * encoded wire values. The encoded forms are made from the records, so both carry the same
 * content. Codes group several errno values, while the message keeps the system's text for the
 * exact one.
 */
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

protocol::RootError rootError(const std::string& root, int error) {
    return {rootErrorCode(error), root, errorText(error)};
}

wire::Value rootErrorAnswer(const std::string& root, int error) { return protocol::encode(rootError(root, error)); }

protocol::Unreadable unreadableOf(const Unreadable& unreadable) {
    // The count covers every unreadable folder, so it can exceed the number of paths listed.
    protocol::Unreadable out{unreadable.count, {}};
    for (const Unreadable::Folder& f : unreadable.first) out.paths.push_back({f.path, errorText(f.error)});
    return out;
}

wire::Value unreadableValue(const Unreadable& unreadable) { return protocol::encode(unreadableOf(unreadable)); }

}  // namespace velarin::scan
