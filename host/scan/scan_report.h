#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "host/scan/walker.h"
#include "protocol/records.h"
#include "wire/value.h"

namespace velarin::scan {

// The space a file takes on its disk: its allocated blocks, which is less than its length for a sparse
// or compressed file and more for a small one.
inline std::int64_t allocatedBytes(const struct stat& st) { return static_cast<std::int64_t>(st.st_blocks) * 512; }

// The answer of a scan whose root could not be walked: {"error": code, "path": root, "message": text},
// the code "not-found", "not-a-folder", "permission-denied" or, for any other reason, "unreadable".
protocol::RootError rootError(const std::string& root, int error);
wire::Value rootErrorAnswer(const std::string& root, int error);
const char* rootErrorCode(int error);

// The "unreadable" value every scan's answer carries: {"count": n, "paths": [{"path", "error"}, …]}, the
// first few folders in walk order with the system's text for the reason.
protocol::Unreadable unreadableOf(const Unreadable& unreadable);
wire::Value unreadableValue(const Unreadable& unreadable);

// The system's text for an errno ("Permission denied").
std::string errorText(int error);

}  // namespace velarin::scan
