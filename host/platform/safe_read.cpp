#include "host/platform/safe_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace velarin::platform {
namespace {

// Appends to `out` what the file holds, up to `limit` bytes in all; false on a read error.
bool readUpTo(int fd, std::string& out, std::size_t limit) {
    char chunk[1 << 16];
    while (out.size() < limit) {
        ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

namespace {

std::optional<std::string> readOpened(int fd, std::size_t maxBytes) {
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<std::uint64_t>(st.st_size) <= maxBytes) {
        std::string out;
        out.reserve(static_cast<std::size_t>(st.st_size));
        char probe = 0;
        // A file that grew past the cap since fstat is refused too, rather than answered cut short.
        if (readUpTo(fd, out, maxBytes) && (out.size() < maxBytes || ::read(fd, &probe, 1) == 0))
            bytes = std::move(out);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, forever.
    return readOpened(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), maxBytes);
}

std::optional<std::string> readSmallFileAt(int folder, const std::string& name, std::size_t maxBytes, bool throughLink) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW);
    return readOpened(::openat(folder, name.c_str(), flags), maxBytes);
}

}  // namespace velarin::platform
