// The machine as macOS reports it: Mach and sysctl for memory, the mount list for volumes.
#include <mach/mach.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/sysctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "host/platform/locations.h"
#include "host/platform/machine.h"
#include "host/platform/paths.h"
#include "host/platform/privileged_shell.h"

namespace velarin::platform {
namespace {

std::string sysctlText(const char* name) {
    // The first call asks only for the size, the second fills the text. The size includes the
    // closing NUL, so the result is cut there; a failure of either call gives "".
    std::size_t size = 0;
    if (::sysctlbyname(name, nullptr, &size, nullptr, 0) != 0 || size < 1) return "";
    std::string value(size, '\0');
    if (::sysctlbyname(name, value.data(), &size, nullptr, 0) != 0) return "";
    return value.substr(0, value.find('\0'));
}

}  // namespace

MemoryCounters readMemory() {
    MemoryCounters m;
    std::int64_t total = 0;
    std::size_t size = sizeof total;
    // Read before the statistics, so that `total` is kept when the split fails and `ok` stays
    // false.
    if (::sysctlbyname("hw.memsize", &total, &size, nullptr, 0) == 0) m.total = total;
    vm_statistics64_data_t vm{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    if (::host_statistics64(::mach_host_self(), HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&vm), &count) !=
        KERN_SUCCESS)
        return m;
    // The counters below are in kernel pages: with pages of 16384 bytes, a wire_count of 1000
    // gives 16384000 bytes.
    const auto p = static_cast<std::int64_t>(vm_kernel_page_size);
    m.ok = true;
    m.wired = static_cast<std::int64_t>(vm.wire_count) * p;
    m.compressed = static_cast<std::int64_t>(vm.compressor_page_count) * p;
    // External pages are those backed by files. They may be active or inactive too, so `cached`
    // overlaps the other figures and the parts need not add up to `total`.
    m.cached = static_cast<std::int64_t>(vm.external_page_count) * p;
    m.free = (static_cast<std::int64_t>(vm.free_count) + vm.inactive_count + vm.speculative_count) * p;
    // The cast on the first count makes the whole sum 64-bit before it is multiplied. The counters
    // are not one exact snapshot, so the sum is capped at the physical memory.
    m.used = std::min(m.total, (static_cast<std::int64_t>(vm.active_count) + vm.wire_count + vm.compressor_page_count) * p);
    return m;
}

std::vector<Volume> mountedVolumes() {
    std::vector<Volume> volumes;
    struct statfs* mounts = nullptr;
    // MNT_NOWAIT takes the figures the system already holds instead of asking each file system,
    // which could stall on a network mount. The array belongs to the library and must not be
    // freed. On failure the count is 0 and the list stays empty.
    int n = ::getmntinfo(&mounts, MNT_NOWAIT);
    for (int i = 0; i < n; ++i) {
        const struct statfs& fs = mounts[i];
        if (fs.f_flags & MNT_DONTBROWSE) continue;  // hidden and not browsable
        Volume v;
        v.path = fs.f_mntonname;
        v.name = v.path == "/" ? "Macintosh HD" : lastPathComponent(v.path);
        v.total = static_cast<std::int64_t>(fs.f_blocks) * fs.f_bsize;
        // f_bavail leaves out blocks reserved for the superuser, so this is the space an ordinary
        // user can fill.
        v.free = static_cast<std::int64_t>(fs.f_bavail) * fs.f_bsize;
#if defined(MNT_REMOVABLE)
        v.removable = (fs.f_flags & MNT_REMOVABLE) != 0;
#endif
        volumes.push_back(std::move(v));
    }
    return volumes;
}

OperatingSystem operatingSystem() {
    std::string version = sysctlText("kern.osproductversion");
    // Always three numbers, as 14.5.0.
    if (std::count(version.begin(), version.end(), '.') == 1) version += ".0";
    return {"macOS", version};
}

std::string hostName() {
    std::string name = sysctlText("kern.hostname");
    return name;
}

std::string userFullName() {
    passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr) return "";
    std::string gecos = entry->pw_gecos != nullptr ? entry->pw_gecos : "";
    // A missing or empty full name falls back to the login name; a user without an entry gives "".
    return gecos.empty() ? std::string(entry->pw_name) : gecos;
}

std::string processorBrand() {
    std::string brand = sysctlText("machdep.cpu.brand_string");
    return brand.empty() ? "Apple Silicon" : brand;
}

std::string architecture() { return "arm64"; }

int processorCount() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; callers get at least 1.
    return n > 0 ? static_cast<int>(n) : 1;
}

std::int64_t uptimeSeconds() {
    struct timeval boot {};
    std::size_t size = sizeof boot;
    if (::sysctlbyname("kern.boottime", &boot, &size, nullptr, 0) != 0) return 0;
    // Wall clock minus boot time: booted at 1000 and now 4600 gives 3600.
    return static_cast<std::int64_t>(std::time(nullptr) - boot.tv_sec);
}

// The "=" after each column name leaves its heading empty, so ps prints no header line; -m sorts
// by memory.
std::vector<std::string> processListing() { return {systemPath("/bin/ps"), "-axo", "pid=,rss=,comm=", "-m"}; }


}  // namespace velarin::platform
