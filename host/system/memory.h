#pragma once

#include <string_view>

#include "wire/value.h"

namespace velarin::system {

// "pid rss-KiB command" lines, largest first, as the process listing prints them: the first 12 that
// parse, each as {"pid", "name" (the command's last path component), "mem" in bytes}.
wire::List parseProcessList(std::string_view text);

// Physical memory split into used, free, cached, wired and compressed, the pressure percentage and the
// twelve processes with the most resident memory.
wire::Value memoryInfo();

// Asks the system, with administrator rights, to release inactive memory; answers "ok", "error", and the
// used memory "before", "after" a short pause, and the difference "freed" (never negative).
wire::Value optimizeMemory();

}  // namespace velarin::system
