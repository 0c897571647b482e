#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wire/messenger.h"
#include "wire/method_channel.h"

namespace velarin::tools {

// A host that answers the UI with fixed values, so that screenshots do not depend on this machine. The
// gallery of screen states changes the answers, fails a method, or holds its answers back (a scan that
// is still running) until released.
class CannedHost {
public:
    explicit CannedHost(wire::BinaryMessenger& host);

    void answer(const std::string& method, wire::Value value);
    void fail(const std::string& method, const std::string& message);
    void hold(const std::string& method);
    // Answers the calls held back for `method` with what it answers now, and stops holding it.
    void release(const std::string& method);

private:
    wire::MethodChannel methods_;
    std::map<std::string, wire::Value> answers_;
    std::map<std::string, std::string> failures_;
    std::map<std::string, std::vector<wire::MethodResult>> held_;
};

// Fixed answers of a believable machine: a system with four disks (the system one nearly full when
// asked), memory (under high pressure when asked), and what the scans find.
wire::Value cannedSystemInfo(bool fullDisk);
wire::Value cannedMemoryInfo(bool highPressure);
wire::Value cannedJunk();
wire::Value cannedLarge();
wire::Value cannedDuplicates();
// The home folder as the disk analyser answers it.
wire::Value cannedDiskTree();
// Applications (three with icons, two of the system) and the leftovers of any of them.
wire::Value cannedApps();
wire::Value cannedLeftovers();
// Items that start with the system, one of every kind, some locked, some off.
wire::Value cannedStartupItems();

}  // namespace velarin::tools
