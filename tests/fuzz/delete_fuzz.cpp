// libFuzzer target: random path lists (links, slashes, dots, NULs, mounts, protected folders) go through
// the deletion in a sandbox machine. Whatever is asked, nothing outside the asked paths may change, and
// "freed" must equal the bytes that really disappeared. Some inputs go through the privileged step
// instead, with folders swapped for links or for other folders between the check and the step (as while
// a password prompt is up): it may remove nothing but what the check found.
//
// It deletes for real, so it runs only as root and only inside a mount namespace of its own in which
// everything but its sandbox is read-only: a fault it finds cannot reach the machine it runs on.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/delete/deleter.h"
#include "host/delete/privileged_removal.h"
#include "host/delete/target.h"

namespace fs = std::filesystem;

namespace {

class QuietContext : public velarin::OperationContext {
public:
    bool isCancelled() const override { return false; }
    void progress(std::string_view, std::string_view, std::int64_t, std::int64_t, bool) override {}
};

const std::string kBase = "/tmp/velarin-delete-fuzz";

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "delete_fuzz: %s\n", why);
    std::_Exit(2);
}

// A private mount namespace: every mount read-only, then a fresh tmpfs for the sandbox.
void confine() {
    if (::getuid() != 0) fail("runs only as root, inside a mount namespace of its own");
    if (::unshare(CLONE_NEWNS) != 0) fail("cannot make a mount namespace");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("cannot make mounts private");
    fs::create_directories(kBase);
    std::ifstream table("/proc/self/mounts");
    std::vector<std::string> points;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        points.push_back(point);
    }
    for (const std::string& point : points) {
        if (point.starts_with("/proc") || point.starts_with("/sys") || point.starts_with("/dev")) continue;
        ::mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    }
    if (::mount("tmpfs", kBase.c_str(), "tmpfs", 0, "size=64m") != 0) fail("cannot mount the sandbox");
    // The sandbox must be the only place that can change.
    for (const char* place : {"/", "/tmp", "/root", "/home", "/work"}) {
        const std::string probe = std::string(place) + "/.velarin-fuzz-probe";
        if (::mkdir(probe.c_str(), 0700) == 0) {
            ::rmdir(probe.c_str());
            fail("a folder outside the sandbox is still writable");
        }
    }
}

void file(const std::string& path, int size) {
    fs::create_directories(fs::path(path).parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string bytes(static_cast<std::size_t>(size), 'x');
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != size) std::abort();
    ::close(fd);
}

void build(const std::string& box) {
    for (const char* f : {"sys/usr/lib/libc.so", "sys/home/other/doc", "sys/var/log/syslog", "sys/tmp/t", "sys/Users/u",
                          "home/Documents/d", "home/notes.txt", "home/.local/share/Trash/files/old",
                          "work/file.txt", "work/dir/file", "work/folder/inner/f", "work/folder/g",
                          // never asked for: what the swaps below point at, with the names the asked paths use
                          "decoy/file", "decoy/file.txt", "decoy/f", "decoy/g", "decoy/inner/f", "decoy/dir/file",
                          "decoy/folder/inner/f", "decoy/folder/g"})
        file(box + "/" + f, static_cast<int>(std::string(f).size()));
    fs::create_directories(box + "/home/.local/share/Trash/info");
    fs::create_symlink(box + "/home", box + "/work/link-home");
    fs::create_symlink(box + "/work/dir", box + "/work/link-dir");
    fs::create_symlink(box + "/sys", box + "/work/folder/link-sys");
    fs::create_symlink("../../home", box + "/work/folder/rel-home");
    if (::link((box + "/work/file.txt").c_str(), (box + "/home/hard.txt").c_str()) != 0) std::abort();
    ::mkfifo((box + "/work/fifo").c_str(), 0644);
    fs::create_directories(box + "/work/folder/mnt");
    if (::mount("tmpfs", (box + "/work/folder/mnt").c_str(), "tmpfs", 0, "size=1m") == 0)
        file(box + "/work/folder/mnt/inside", 6);
}

struct Item {
    std::string kind;
    std::pair<dev_t, ino_t> id;
    std::int64_t size = 0;
};

std::map<std::string, Item> snapshot(const std::string& root) {
    std::map<std::string, Item> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        // A folder's own size follows its entries; only what it is counts.
        const std::int64_t shownSize = S_ISDIR(st.st_mode) ? 0 : st.st_size;
        Item item{std::to_string(st.st_mode & S_IFMT) + ":" + std::to_string(shownSize), {st.st_dev, st.st_ino}, 0};
        if (S_ISREG(st.st_mode)) item.size = st.st_size;
        out[it->path().string()] = item;
    }
    return out;
}

// The path as asked, with doubled and trailing slashes dropped: the only text a deletion may act under.
std::string plain(const std::string& path) {
    std::string out;
    for (char c : path)
        if (c != '/' || !out.ends_with('/')) out += c;
    while (out.size() > 1 && out.ends_with('/')) out.pop_back();
    return out;
}

const char* const kWords[] = {"/", "//", ".", "..", "work", "home", "sys", "dir", "file", "folder", "inner",
                              "link-home", "link-dir", "link-sys", "rel-home", "mnt", "fifo", "file.txt",
                              "usr", "Documents", "hard.txt", ".local", "share", "Trash", "files", "\\0", "f", "g"};

using Id = std::pair<dev_t, ino_t>;

// Every item below `root` (itself too): its path and identity, links not followed.
std::map<std::string, Id> identities(const std::string& root) {
    std::map<std::string, Id> out;
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) return out;
    out[root] = {st.st_dev, st.st_ino};
    if (!S_ISDIR(st.st_mode)) return out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (::lstat(it->path().c_str(), &st) == 0) out[it->path().string()] = {st.st_dev, st.st_ino};
    return out;
}

// What someone could do while the password prompt is up: swap a folder or a file for a link or for
// something else, anywhere in the sandbox.
void swap(const std::string& box, std::uint8_t how) {
    const std::string w = box + "/work";
    std::error_code ec;
    switch (how % 6) {
        case 0: fs::rename(w + "/dir", w + "/dir-old", ec); fs::create_symlink(box + "/decoy", w + "/dir", ec); break;
        case 1: fs::rename(w + "/folder", w + "/folder-old", ec); fs::create_directories(w + "/folder/inner", ec);
                file(w + "/folder/inner/f", 3); break;
        case 2: fs::rename(w + "/file.txt", w + "/file-old", ec); fs::create_symlink(box + "/decoy/file.txt", w + "/file.txt", ec); break;
        case 3: fs::rename(w, box + "/work-old", ec); fs::create_symlink(box + "/decoy", w, ec); break;
        case 4: fs::rename(w + "/folder", w + "/folder-old", ec); fs::create_symlink(box + "/decoy/folder", w + "/folder", ec); break;
        default: break;  // no swap: what was checked goes
    }
}

// The privileged step on `paths` as the check found them, after `how`'s swap: every item that
// disappears must be one the check found (by identity); answers nothing, aborts on a fault.
void privilegedSwap(const std::string& box, const std::vector<std::string>& paths, std::uint8_t how) {
    std::vector<velarin::deletion::PrivilegedTarget> targets;
    std::set<Id> checked;  // the items the check found: they, and whatever is inside them when removed, may go
    for (const std::string& p : paths) {
        velarin::deletion::Lookup lookup = velarin::deletion::lookUp(p);
        if (lookup.outcome != velarin::deletion::Lookup::Outcome::Found) continue;
        struct stat folder {};
        ::fstat(lookup.target.parent.get(), &folder);
        targets.push_back({lookup.target.path,
                           {lookup.target.st.st_dev, lookup.target.st.st_ino},
                           {folder.st_dev, folder.st_ino}});
        checked.insert({lookup.target.st.st_dev, lookup.target.st.st_ino});
    }
    swap(box, how);
    // Taken after the swap: what the swap put in place was never checked and must stay, unless it lies
    // inside a checked folder.
    const std::map<std::string, Id> before = identities(box);
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    std::string request;
    for (const std::string& line : velarin::deletion::requestLines(targets)) request += line + "\n";
    if (request.size() > 60000 || ::write(in[1], request.data(), request.size()) != static_cast<ssize_t>(request.size())) std::abort();
    ::close(in[1]);
    if (velarin::deletion::runPrivilegedRemoval(in[0], out[1]) != 0) std::abort();
    ::close(in[0]);
    ::close(out[1]);
    ::close(out[0]);
    std::set<Id> still;
    for (const auto& [path, id] : identities(box)) still.insert(id);
    for (const auto& [path, id] : before) {
        if (still.contains(id)) continue;
        bool inside = false;
        for (fs::path at = path; !inside && at.has_relative_path(); at = at.parent_path()) {
            auto found = before.find(at.string());
            inside = found != before.end() && checked.contains(found->second);
        }
        if (!inside) {
            std::fprintf(stderr, "the privileged step removed %s, which the check never found (swap %d)\n", path.c_str(), how % 6);
            std::abort();
        }
    }
}

}  // namespace

namespace {
void checkDeletion(const std::string& box, const std::vector<std::string>& paths, bool toTrash);
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    confine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static int n = 0;
    const std::string box = kBase + "/" + std::to_string(n++);
    build(box);
    if (::chdir(box.c_str()) != 0) std::abort();  // relative paths, were they ever followed, stay inside
    ::setenv("HOME", (box + "/home").c_str(), 1);
    ::setenv("VELARIN_SYSROOT", (box + "/sys").c_str(), 1);
    ::setenv("VELARIN_PROFILE", (data[0] & 2) ? "macos" : "linux", 1);
    ::unsetenv("XDG_DATA_HOME");

    // Every path starts in the sandbox (or is relative); the words may still climb out with "..".
    std::vector<std::string> paths(1, box);
    for (std::size_t i = 1; i < size && paths.size() <= 8; ++i) {
        const std::uint8_t b = data[i];
        if (b == 0xff) paths.push_back(box);
        else if (b == 0xfe) paths.emplace_back("rel");
        else {
            std::string word = kWords[b % (sizeof kWords / sizeof *kWords)];
            if (word == "\\0") word = std::string(1, '\0');
            else if (word != "/" && word != "//" && !paths.back().ends_with('/')) paths.back() += "/";
            paths.back() += word;
        }
    }

    if ((data[0] & 4) != 0) {
        privilegedSwap(box, paths, data[1]);
    } else {
        checkDeletion(box, paths, (data[0] & 1) != 0);
    }

    if (::chdir(kBase.c_str()) != 0) std::abort();
    ::umount2((box + "/work/folder/mnt").c_str(), MNT_DETACH);
    ::umount2((box + "/work-old/folder/mnt").c_str(), MNT_DETACH);
    ::umount2((box + "/work/folder-old/mnt").c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(box, ec);
    return 0;
}

namespace {

void checkDeletion(const std::string& box, const std::vector<std::string>& paths, bool toTrash) {
    auto before = snapshot(box);
    QuietContext context;
    wire::Value result = velarin::deletion::deleteItems(paths, toTrash, false, context);
    auto after = snapshot(box);

    std::vector<std::string> asked;
    for (const std::string& p : paths)
        if (p.find('\0') == std::string::npos) asked.push_back(plain(p));
    std::set<std::pair<dev_t, ino_t>> still;
    for (const auto& [path, item] : after) still.insert(item.id);
    std::map<std::pair<dev_t, ino_t>, std::int64_t> vanished;
    for (const auto& [path, item] : before) {
        auto now = after.find(path);
        if (now != after.end() && now->second.kind == item.kind && now->second.id == item.id) continue;
        bool underAsked = path.starts_with(box + "/home/.local/share/Trash") || path.starts_with(box + "/home/.Trash");
        for (const std::string& a : asked) underAsked = underAsked || path == a || path.starts_with(a + "/");
        if (!underAsked) {
            std::fprintf(stderr, "changed outside the asked paths: %s\n", path.c_str());
            std::abort();
        }
        if (item.size > 0 && !still.contains(item.id)) vanished[item.id] = item.size;
    }
    std::int64_t gone = 0;
    for (const auto& [id, bytes] : vanished) gone += bytes;
    if (*result.find("freed")->asInt() != gone) {
        std::fprintf(stderr, "freed %lld, but %lld bytes disappeared\n",
                     static_cast<long long>(*result.find("freed")->asInt()), static_cast<long long>(gone));
        std::abort();
    }
}

}  // namespace
