#include "host/platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/platform/locations.h"
#include "host/platform/paths.h"

namespace velarin::platform {
namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates the folder (and its parents) private to the user when missing.
bool ensureFolder(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "name", then "name 2", "name 3"… with any extension kept at the end.
std::string candidateName(const std::string& name, int n) {
    if (n == 1) return name;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + " " + std::to_string(n);
    return name.substr(0, dot) + " " + std::to_string(n) + name.substr(dot);
}

std::string freedesktopTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base = (data != nullptr && data[0] == '/') ? data : homeDirectory() + "/.local/share";
    return base + "/Trash";
}

std::string percentEncoded(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) out += static_cast<char>(c);
        else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The absolute form of `path` as the Trash record wants it.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

std::string failure(const std::string& path, int error) {
    if (error == EXDEV) return "“" + path + "” is on another volume than the Trash and could not be moved there.";
    return "“" + path + "” could not be moved to the Trash: " + std::strerror(error);
}

TrashMove moveIntoMacTrash(const std::string& path) {
    const std::string trash = trashItemsFolder();
    if (!ensureFolder(trash)) return {false, "", failure(path, errno)};
    const std::string name = lastPathComponent(path);
    for (int n = 1; n < 10000; ++n) {
        std::string target = trash + "/" + candidateName(name, n);
        if (exists(target)) continue;
        if (::rename(path.c_str(), target.c_str()) != 0) return {false, "", failure(path, errno)};
        return {true, target, ""};
    }
    return {false, "", failure(path, EEXIST)};
}

TrashMove moveIntoFreedesktopTrash(const std::string& path) {
    const std::string trash = freedesktopTrash();
    if (!ensureFolder(trash + "/files") || !ensureFolder(trash + "/info")) return {false, "", failure(path, errno)};
    const std::string name = lastPathComponent(path);
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = candidateName(name, n);
        const std::string target = trash + "/files/" + candidate;
        const std::string info = trash + "/info/" + candidate + ".trashinfo";
        if (exists(target)) continue;
        // Creating the record exclusively claims the name, as the freedesktop Trash rules ask.
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {false, "", failure(path, errno)};
        }
        char date[32];
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
        std::string record = "[Trash Info]\nPath=" + percentEncoded(absolute(path)) + "\nDeletionDate=" + date + "\n";
        bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        ::close(fd);
        if (!written || ::rename(path.c_str(), target.c_str()) != 0) {
            int error = written ? errno : EIO;
            ::unlink(info.c_str());
            return {false, "", failure(path, error)};
        }
        return {true, target, ""};
    }
    return {false, "", failure(path, EEXIST)};
}

}  // namespace

std::string trashItemsFolder() {
    return profile() == Profile::MacOS ? homeDirectory() + "/.Trash" : freedesktopTrash() + "/files";
}

TrashMove moveToTrash(const std::string& path) {
    return profile() == Profile::MacOS ? moveIntoMacTrash(path) : moveIntoFreedesktopTrash(path);
}

void forgetTrashed(const std::string& location) {
    if (profile() == Profile::MacOS) return;
    const std::string files = freedesktopTrash() + "/files/";
    if (!location.starts_with(files)) return;
    std::string name = location.substr(files.size());
    if (name.empty() || name.find('/') != std::string::npos || exists(location)) return;
    ::unlink((freedesktopTrash() + "/info/" + name + ".trashinfo").c_str());
}

}  // namespace velarin::platform
