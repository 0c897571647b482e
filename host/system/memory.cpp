/*
 * Reads the machine's memory counters and its process listing into one report, and releases memory
 * with a privileged command chosen by platform. A release takes that report twice, before the
 * command and again after a short pause, and the figures it answers with are the differences
 * between the two. On Linux it stops before running anything unless the request carries explicit
 * consent. Cancellation is polled through the operation context, both while the command runs and
 * during the pause.
 */
#include "host/system/memory.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "host/core/runners.h"
#include "host/platform/locations.h"
#include "host/platform/machine.h"
#include "host/platform/paths.h"
#include "host/platform/privileged_shell.h"

namespace velarin::system {
namespace {

// Caps the non-empty lines read, not the entries returned: a malformed line uses up a place, so
// the result can be shorter than this.
constexpr std::size_t kTopProcesses = 12;
constexpr auto kSettleTime = std::chrono::milliseconds(1200);

// Page cache only: that is what the cached figure counts. No sync first: writing out every file system's
// dirty data (a stale network mount included) could hang, and clean pages are all that can be dropped.
std::string dropCachesCommand() { return "echo 1 > " + platform::shellQuote(platform::systemPath("/proc/sys/vm/drop_caches")); }

std::string purgeCommand() { return platform::shellWord(platform::systemPath("/usr/sbin/purge")); }

// The settling pause, cut short by a cancel.
void settle(OperationContext& context) {
    // The steady clock keeps a change of the system time from stretching or cutting the pause; a
    // cancel is noticed within about 50 ms.
    const auto until = std::chrono::steady_clock::now() + kSettleTime;
    while (!context.isCancelled() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool parseInteger(std::string_view text, std::int64_t& value) {
    // The whole text must be the number: "12K", an empty text and a value too large for 64 bits
    // all fail.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<protocol::ProcInfo> parseProcessList(std::string_view text) {
    std::vector<protocol::ProcInfo> processes;
    std::size_t taken = 0;
    for (std::size_t start = 0; start < text.size() && taken < kTopProcesses;) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (line.empty()) continue;
        ++taken;
        std::size_t first = line.find_first_not_of(" \t");
        std::size_t last = line.find_last_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line = line.substr(first, last + 1 - first);

        // Two words, then the rest of the line: a command path may hold spaces.
        std::string_view pieces[3];
        std::size_t count = 0;
        std::string_view rest = line;
        while (count < 2 && !rest.empty()) {
            std::size_t space = rest.find(' ');
            pieces[count++] = rest.substr(0, space);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            // When nothing but spaces is left the search gives npos, and the min turns that into
            // the full length, so the rest becomes empty instead of being cut past its end.
            rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        }
        if (!rest.empty()) pieces[count++] = rest;
        std::int64_t pid = 0;
        std::int64_t kib = 0;
        // Skips what is not a process row, such as a column heading. The line "412 20480 /opt/My
        // App/run" passes, with pid 412 and 20480 KiB, stored as 20971520 bytes.
        if (count != 3 || pieces[0].empty() || !parseInteger(pieces[0], pid) || !parseInteger(pieces[1], kib)) continue;
        processes.push_back({.name = platform::lastPathComponent(pieces[2]), .mem = kib * 1024, .pid = pid});
    }
    return processes;
}

protocol::MemoryInfo memoryInfo() {
    platform::MemoryCounters m = platform::readMemory();
    // The total is kept after a failed reading, so the pressure below comes out as 0.
    if (!m.ok) m.used = m.free = m.cached = m.wired = m.compressed = 0;
    m.used = std::min(m.used, m.total);
    std::int64_t pressure = 0;
    // The percentage is cut, not rounded: 6 GiB used of 16 GiB is 37.5, reported as 37. A total of
    // zero skips the division.
    if (m.total != 0)
        pressure = std::clamp<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(m.used) / static_cast<double>(m.total) * 100.0), 0, 100);
    std::vector<std::string> listing = platform::processListing();
    // The listing holds the program first and then its arguments, so it must not be empty. The
    // name is copied before the erase shifts the arguments down.
    std::string program = listing.front();
    listing.erase(listing.begin());
    return {.total = m.total,
            .used = m.used,
            .free = m.free,
            .cached = m.cached,
            .wired = m.wired,
            .compressed = m.compressed,
            .pressure = pressure,
            .topProcesses = parseProcessList(run(program, listing)),
            .release = memoryRelease()};
}

// The interface receives this word in the memory report and optimizeMemory compares against it, so
// both spellings have to change together.
std::string memoryRelease() { return platform::profile() == platform::Profile::Linux ? "dropCaches" : "purge"; }

protocol::OptimizeMemoryAnswer optimizeMemory(const MemoryReleaseRequest& request, OperationContext& context) {
    const protocol::MemoryInfo before = memoryInfo();
    const bool dropping = memoryRelease() == "dropCaches";
    if (dropping && !request.dropCaches) {
        return {.ok = false,
                .error = "Nothing was released: Linux gives cached memory back to programs as soon as they need "
                         "it. Dropping every cache of the machine slows all programs until the caches fill "
                         "again, so it is done only when asked for explicitly.",
                .freed = 0,
                .before = before.used,
                .after = before.used,
                .needsConsent = true,
                .keys = protocol::OptimizeMemoryAnswer::kNeedsConsent};
    }
    const RunLimits limits{request.timeLimit, [&context] { return context.isCancelled(); }, true};
    ScriptResult result = context.isCancelled() ? ScriptResult{false, "Cancelled."}
                                                : platform::runPrivilegedWithin(dropping ? dropCachesCommand() : purgeCommand(), limits);
    // A cancel replaces the error text only of a run that failed; a command that had already
    // succeeded stays a success.
    if (!result.ok && context.isCancelled()) result.output = "Cancelled.";
    settle(context);
    const protocol::MemoryInfo after = memoryInfo();
    // Other programs may grow during the pause, so used memory can end higher than it began; freed
    // is then 0, never negative.
    protocol::OptimizeMemoryAnswer answer{.ok = result.ok,
                                          .error = result.ok ? std::string() : result.output.value_or(""),
                                          .freed = std::max<std::int64_t>(0, before.used - after.used),
                                          .before = before.used,
                                          .after = after.used};
    if (dropping) {
        answer.cacheDropped = std::max<std::int64_t>(0, before.cached - after.cached);
        answer.keys |= protocol::OptimizeMemoryAnswer::kCacheDropped;
    }
    return answer;
}

}  // namespace velarin::system
