#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "host/core/operation_context.h"
#include "protocol/records.h"

namespace velarin::system {

// "pid rss-KiB command" lines, largest first, as the process listing prints them: the first 12 that
// parse, each as {"pid", "name" (the command's last path component), "mem" in bytes}.
std::vector<protocol::ProcInfo> parseProcessList(std::string_view text);

// Physical memory split into used, free, cached, wired and compressed, the pressure percentage, the
// twelve processes with the most resident memory, and "release": what releasing memory means here (see
// `memoryRelease`).
protocol::MemoryInfo memoryInfo();

// "purge" where the system's purge tool releases inactive memory (macOS); "dropCaches" on Linux, where
// the kernel gives cached memory back to programs the moment they need it, so there is nothing to free
// by default, and dropping the caches of the whole machine is a separate request the user must make.
std::string memoryRelease();

struct MemoryReleaseRequest {
    // The user agreed to drop every cache of the machine (Linux), knowing what it costs.
    bool dropCaches = false;
    // The password prompt and the privileged step together; stopped after that, as a failure.
    std::chrono::milliseconds timeLimit = std::chrono::minutes(2);
};

// Releases memory the way `memoryRelease` says, with administrator rights, within the time limit and
// until `context` is cancelled. Answers "ok", "error", the used memory "before" and "after" a short
// pause, "freed" (never negative) and, for dropped caches, "cacheDropped" (the cached figure's fall). On
// Linux without `dropCaches` nothing runs: "ok" false, "needsConsent" true and why in "error".
protocol::OptimizeMemoryAnswer optimizeMemory(const MemoryReleaseRequest& request, OperationContext& context);

}  // namespace velarin::system
