// What admitting each junk item again costs a clean: 20,000 items of a user cache and of the temporary
// folder deleted as scanned, with and without the check, on a tree made afresh for every run.
//
//   build/bench/junk_clean_bench [items]      prints the times and their ratio

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/delete/deleter.h"
#include "host/platform/junk_locations.h"
#include "host/platform/locations.h"
#include "host/scan/junk_scanner.h"
#include "wire/value.h"

using namespace velarin;
using Clock = std::chrono::steady_clock;

namespace {

// Measures what the recheck adds to a junk clean by running the real scanner and deleter on a
// scratch tree. main points the environment at that tree before the first run, then alternates
// runs without and with the check and keeps the best times. A run rebuilds the tree, scans it,
// collects the paths and file identities from the report, and deletes those paths, with a veto
// that consults the recheck rules if asked. Deleting consumes the tree, so no two runs can share
// one.
class QuietContext : public OperationContext {
public:
    bool isCancelled() const override { return false; }
    void progress(std::string_view, std::string_view, std::int64_t, std::int64_t, bool) override {}
};

void writeFile(const std::string& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string bytes(size, 'j');
    // A short write counts as a failure too: a tree with missing or smaller files would make the
    // runs incomparable.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
}

// Half the items are cache folders with two files each, half loose temporary files.
void makeTree(const std::string& root, int items) {
    std::filesystem::create_directories(root + "/home/.cache");
    std::filesystem::create_directories(root + "/tmp");
    std::filesystem::create_directories(root + "/sys");
    for (int i = 0; i < items / 2; ++i) {
        const std::string folder = root + "/home/.cache/app" + std::to_string(i);
        ::mkdir(folder.c_str(), 0755);
        writeFile(folder + "/a", 100);
        writeFile(folder + "/b", 100);
    }
    // Takes the remainder, so an odd count still adds up: 5 items give 2 folders and 3 loose
    // files.
    for (int i = 0; i < items - items / 2; ++i) writeFile(root + "/tmp/t" + std::to_string(i), 100);
}

// Processor time of this process so far: unlike the wall clock, the disk's queue does not blur it.
double processorSeconds() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Joins whole seconds and microseconds: 1 s and 500000 us give 1.5.
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    // User and system time together, since deleting works largely through system calls.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times are in seconds; cleanProcessor covers the same span as clean.
struct Run {
    double scan = 0, clean = 0, cleanProcessor = 0;
    std::int64_t deleted = 0;
};

Run once(const std::string& root, int items, bool recheck) {
    // Clears what the run before left; on the first run there is nothing to remove, which is no
    // error.
    std::filesystem::remove_all(root);
    makeTree(root, items);
    ::sync();
    const std::string home = root + "/home";
    const platform::JunkLocations locations =
        platform::junkLocations(home, root + "/tmp", platform::userCacheDirectory(home));
    QuietContext context;
    Run run;
    auto start = Clock::now();
    // The scan's clock two days ahead: a file's change time cannot be set back, and temporary items count
    // as idle only after a day.
    const std::int64_t now = ::time(nullptr) + 2 * 86400;
    // The report is encoded so that its fields can be read by key below; the scan time includes
    // this encoding.
    const wire::Value report = velarin::protocol::encode(scan::scanJunk(locations, home, context, now));
    run.scan = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<std::string> paths;
    auto scanned = std::make_shared<std::vector<ScannedItem>>();
    for (const wire::Value& category : *report.find("categories")->asList())
        for (const wire::Value& item : *category.find("items")->asList()) {
            paths.push_back(*item.find("path")->asString());
            // Keeps device and inode beside the path, so the recheck can compare the item with
            // what was scanned.
            scanned->push_back({paths.back(), *item.find("device")->asInt(), *item.find("inode")->asInt()});
        }
    // The veto's binary search needs this order. Sorting happens before the clock starts, and
    // paths itself stays in scan order.
    std::sort(scanned->begin(), scanned->end(), [](const ScannedItem& a, const ScannedItem& b) { return a.path < b.path; });

    // The clock starts before the rules are built, so their setup counts towards the checked run.
    start = Clock::now();
    const double processorStart = processorSeconds();
    // Left empty for the plain run, which then deletes without asking.
    deletion::Veto veto;
    if (recheck) {
        // Gets the same shifted now as the scan. With the real time, temporary files made moments
        // ago would no longer count as idle for a day.
        std::shared_ptr<scan::JunkRecheck> rules =
            std::make_shared<scan::JunkRecheck>(locations, home, now, [] { return false; });
        // Captures both shared pointers by value, so the list and the rules live as long as any
        // copy of the veto.
        veto = [scanned, rules](const std::string& requested, const deletion::Target& target) {
            // Finds the first entry not below the requested path. paths and scanned were filled
            // from the same items, so a path requested as scanned has its entry here.
            auto it = std::lower_bound(scanned->begin(), scanned->end(), requested,
                                       [](const ScannedItem& i, const std::string& p) { return i.path < p; });
            return rules->refusal(*it, target.path, target.st);
        };
    }
    const wire::Value answer = velarin::protocol::encode(deletion::deleteItems(paths, false, false, context, {}, veto));
    run.clean = std::chrono::duration<double>(Clock::now() - start).count();
    run.cleanProcessor = processorSeconds() - processorStart;
    // Whatever is not listed as failed counts as deleted: 20000 paths with 3 failures give 19997.
    run.deleted = static_cast<std::int64_t>(paths.size() - answer.find("failed")->asList()->size());
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 20000;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/velarin-junk-bench-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    // One level below base, so each run can remove and remake root while the unique folder stays.
    const std::string root = base + "/m";
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ::setenv("VELARIN_SYSROOT", (root + "/sys").c_str(), 1);
    ::setenv("VELARIN_PROFILE", "linux", 1);
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("XDG_DATA_HOME");

    // Alternating runs, best of three each: the disk cache treats both alike.
    double plain = 1e9, checked = 1e9, scan = 1e9, plainProcessor = 1e9, checkedProcessor = 1e9;
    std::int64_t deleted[2] = {0, 0};
    for (int round = 0; round < 3; ++round) {
        const Run a = once(root, items, false);
        const Run b = once(root, items, true);
        // The minimum drops rounds slowed by other work; the huge starting value gives way to the
        // first round.
        plain = std::min(plain, a.clean);
        checked = std::min(checked, b.clean);
        plainProcessor = std::min(plainProcessor, a.cleanProcessor);
        checkedProcessor = std::min(checkedProcessor, b.cleanProcessor);
        // Both kinds of run scan alike, so this is the best of six.
        scan = std::min({scan, a.scan, b.scan});
        // Overwritten each round: the counts printed are those of the last round, not of the
        // fastest.
        deleted[0] = a.deleted;
        deleted[1] = b.deleted;
    }
    std::filesystem::remove_all(base);
    std::printf("junk scan of %d items: %.3f s\n", items, scan);
    std::printf("clean without the check: %.3f s, %.3f s of processor (%lld deleted)\n", plain, plainProcessor,
                static_cast<long long>(deleted[0]));
    std::printf("clean with the check:    %.3f s, %.3f s of processor (%lld deleted)\n", checked, checkedProcessor,
                static_cast<long long>(deleted[1]));
    // A ratio of 1.10 means the check adds 10 percent. Wall and processor minima are taken
    // separately and may come from different rounds.
    std::printf("ratio: %.2f wall, %.2f processor\n", checked / plain, checkedProcessor / plainProcessor);
    return 0;
}
