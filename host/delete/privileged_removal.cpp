/*
 * Carries out deletions that need administrator rights by running this same program a second time
 * as a helper, and holds both ends of that conversation. The caller turns its targets into text
 * lines, starts the helper and reads back one line per target it handled; the helper parses the
 * whole request before it touches anything, takes over the caller's settings, then handles the
 * targets in order. Targets carry no number of their own: the answer names them by position, so
 * both sides must keep the same order. Paths, setting values and reasons travel in hexadecimal,
 * which keeps the space and the line break free as separators.
 */
#include "host/delete/privileged_removal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/delete/target.h"
#include "host/delete/tree.h"
#include "host/platform/privileged_shell.h"
#include "host/platform/protected_paths.h"

namespace velarin::deletion {
namespace {

constexpr std::string_view kHeader = "velarin-removal 1";
// The settings the protected folders are read from. pkexec starts its program with an environment of its
// own, so the privileged step takes the caller's, and only these.
constexpr std::array<const char*, 5> kSettings = {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "VELARIN_SYSROOT", "VELARIN_PROFILE"};
// A request larger than this is no request of ours.
constexpr std::size_t kMaxRequest = std::size_t{64} << 20;

// Two lower-case digits per byte, so "a b" becomes "612062". The loop variable is unsigned because
// a negative char would index outside the digit table.
std::string hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Accepts just what hex() writes: upper-case digits and odd lengths are rejected. Empty text is
// valid and gives an empty string, which is how a setting that is set but empty survives the trip.
std::optional<std::string> unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// Plain decimal digits, without sign or spaces. Twenty digits is the longest 64-bit value; a wrap
// within that length shows when dividing back: for 18446744073709551616 the last step wraps to 0,
// and 0 / 10 is not the 1844674407370955161 before it.
std::optional<unsigned long long> number(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const unsigned long long next = value * 10 + static_cast<unsigned>(c - '0');
        if (next / 10 != value) return std::nullopt;
        value = next;
    }
    return value;
}

// Splits at every single space and keeps empty fields: a doubled or trailing space adds a field,
// so the callers' exact field counts notice it, and an empty line gives one empty field. The views
// point into `line`, whose text must outlive them.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) space = line.size();
        out.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return out;
}

// A pipe may take less than it is offered, so the rest is offered again until nothing is left.
// False means the text may have been written in part.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The one thing the handler touches; this type is what a signal handler may portably write.
volatile sig_atomic_t stopSignalled = 0;
extern "C" void onStopSignal(int) { stopSignalled = 1; }

// The stop check of the privileged mode: a signal, or a "stop" line after the request.
class StopCheck {
public:
    // `early` is whatever readRequest read beyond the end of the request. It may already hold the
    // stop line, which would never turn up on `in` again.
    StopCheck(int in, std::string early) : in_(in), seen_(std::move(early)) {}
    // Once true it stays true. A signal is noticed on every call, while input is looked at on the
    // 1st, 17th, 33rd call and so on. The zero timeout of poll keeps a silent caller from holding
    // up the removal.
    bool operator()() {
        if (stopSignalled != 0 || stopped_) return true;
        // Looking at standard input costs a system call; every few entries is soon enough.
        if (++calls_ % 16 != 1) return false;
        while (in_ >= 0) {
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            char buffer[256];
            const ssize_t n = ::read(in_, buffer, sizeof buffer);
            if (n <= 0) {
                in_ = -1;  // the caller closed it or went away: nothing more will come
                break;
            }
            seen_.append(buffer, static_cast<std::size_t>(n));
            // Keeps the buffer small however much arrives. The 16 bytes left are more than the
            // five of "stop\n", so a line cut between two reads is still joined.
            if (seen_.size() > 4096) seen_.erase(0, seen_.size() - 16);
        }
        // Runs even when input is closed, so text left over from the request is still searched.
        // The end of input alone is not a stop.
        stopped_ = seen_.find("stop\n") != std::string::npos;
        return stopped_;
    }

private:
    int in_;
    std::string seen_;
    bool stopped_ = false;
    unsigned calls_ = 0;
};

struct Request {
    std::vector<PrivilegedTarget> targets;
    // No value means the caller had the variable unset, which differs from an empty one.
    std::vector<std::pair<std::string, std::optional<std::string>>> settings;
    std::string after;  // what came after "end"
};

// Reads the request up to its "end" line; nothing when it is not one of ours.
std::optional<Request> readRequest(int in, std::string& why) {
    std::string text;
    std::size_t end = std::string::npos;
    char buffer[65536];
    // The marker includes the line break before "end", so at least one line, if only an empty one,
    // comes before it. Hexadecimal fields cannot contain it.
    while ((end = text.find("\nend\n")) == std::string::npos) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kMaxRequest) {
            why = "the request ended early or is too large";
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    Request request;
    // Five is the length of "\nend\n". For a request of just the header, `end` is 17: the body is
    // the first 18 bytes, line break included, and what follows starts at 22. Keeping that line
    // break means every find in the loop below succeeds.
    request.after = text.substr(end + 5);
    std::string_view body(text.data(), end + 1);
    bool header = false;
    while (!body.empty()) {
        const std::size_t newline = body.find('\n');
        const std::string_view line = body.substr(0, newline);
        body.remove_prefix(newline + 1);
        if (!header) {
            if (line != kHeader) {
                why = "the request does not start with its header";
                return std::nullopt;
            }
            header = true;
            continue;
        }
        const std::vector<std::string_view> f = fields(line);
        // Only the listed names may be set or unset; any other variable makes the whole request
        // fail.
        auto known = [](std::string_view name) {
            for (const char* s : kSettings)
                if (name == s) return true;
            return false;
        };
        if (f.size() == 3 && f[0] == "env" && known(f[1])) {
            std::optional<std::string> value = unhex(f[2]);
            // setenv takes a C string, so a zero byte would silently cut the value short.
            if (!value || value->find('\0') != std::string::npos) {
                why = "a setting is not hexadecimal text";
                return std::nullopt;
            }
            request.settings.emplace_back(std::string(f[1]), std::move(value));
        } else if (f.size() == 2 && f[0] == "unset" && known(f[1])) {
            request.settings.emplace_back(std::string(f[1]), std::nullopt);
        } else if (f.size() == 6 && f[0] == "item") {
            std::optional<unsigned long long> numbers[4] = {number(f[1]), number(f[2]), number(f[3]), number(f[4])};
            std::optional<std::string> path = unhex(f[5]);
            // One bad number drops the path too, so the single test below covers all five fields.
            for (const auto& n : numbers)
                if (!n) path.reset();
            if (!path) {
                why = "an item line is malformed";
                return std::nullopt;
            }
            request.targets.push_back({std::move(*path),
                                       {static_cast<dev_t>(*numbers[0]), static_cast<ino_t>(*numbers[1])},
                                       {static_cast<dev_t>(*numbers[2]), static_cast<ino_t>(*numbers[3])}});
        } else {
            // One unknown line rejects everything, so a request understood in part never leads to
            // a removal.
            why = "a line of the request is not understood";
            return std::nullopt;
        }
    }
    return request;
}

// Looks the target up afresh, compares it with what was checked, and only then removes it. Each
// early return before removeTree leaves the item untouched.
PrivilegedOutcome removeOne(const PrivilegedTarget& wanted, const platform::ProtectedPaths& protectedPaths,
                            const std::function<bool()>& stop) {
    using Kind = PrivilegedOutcome::Kind;
    Lookup lookup = lookUp(wanted.path);
    if (lookup.outcome == Lookup::Outcome::Missing) return {Kind::Gone, {}};
    if (lookup.outcome == Lookup::Outcome::Refused) return {Kind::Refused, lookup.message};
    const Target& target = lookup.target;
    const std::string quoted = "“" + shown(wanted.path) + "”";
    struct stat parent {};
    // Asks the open descriptor, not the path, so the folder compared is the very one the removal
    // below works in.
    if (::fstat(target.parent.get(), &parent) != 0) return {Kind::Failed, quoted + " could not be looked at: " + std::strerror(errno)};
    // Path, item and folder must all match. If the check saw inode 100 and the name now leads to
    // inode 101, the target is refused, even when the new item has the same name and content.
    if (target.path != wanted.path || Identity{target.st.st_dev, target.st.st_ino} != wanted.item ||
        Identity{parent.st_dev, parent.st_ino} != wanted.parent)
        return {Kind::Refused, quoted + " was replaced since it was checked and was not deleted with administrator rights."};
    if (protectedPaths.contains(target.path)) return {Kind::Refused, quoted + " is a system or home folder and is never deleted."};
    if (target.mountPoint) return {Kind::Refused, quoted + " is a mount point and is never deleted."};
    const RemovalOutcome outcome = removeTree(target.parent.get(), target.name, true, stop);
    struct stat st {};
    // The result is judged by what is on disk, not by what removeTree reports. Only ENOENT proves
    // the name is gone; any other error counts as still there. Links are not followed, so a
    // dangling link that stayed is seen. An item that is gone is Removed even if a cancel came in
    // meanwhile.
    const bool remains = ::fstatat(target.parent.get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    if (!remains) return {Kind::Removed, {}};
    if (outcome.cancelled) return {Kind::Stopped, {}};
    if (!outcome.mountPoint.empty())
        return {Kind::Failed, quoted + " holds the mount point “" + shown(wanted.path + "/" + outcome.mountPoint) +
                                  "”, another file system, which is not deleted."};
    // EIO stands in when no error was recorded, since the text for error 0 would read like
    // success.
    return {Kind::Failed, quoted + " could not be removed with administrator rights: " +
                              std::strerror(outcome.error != 0 ? outcome.error : EIO)};
}

// These words are the wire format, read back by readAnswer. A new kind needs a word here and a
// place in the list there; NotReached has none and must stay out of that list, which compares
// against the word without a null check.
const char* kindWord(PrivilegedOutcome::Kind kind) {
    switch (kind) {
        case PrivilegedOutcome::Kind::Removed: return "removed";
        case PrivilegedOutcome::Kind::Refused: return "refused";
        case PrivilegedOutcome::Kind::Failed: return "failed";
        case PrivilegedOutcome::Kind::Gone: return "gone";
        case PrivilegedOutcome::Kind::Stopped: return "stopped";
        case PrivilegedOutcome::Kind::NotReached: return nullptr;
    }
    return nullptr;
}

// One line of the answer; none for a target not reached.
std::string answerLine(std::size_t index, const PrivilegedOutcome& outcome) {
    const char* word = kindWord(outcome.kind);
    if (word == nullptr) return {};
    // Target 2 refused with the reason "no" gives "refused 2 6e6f".
    std::string line = std::string(word) + " " + std::to_string(index);
    if (!outcome.reason.empty()) line += " " + hex(outcome.reason);
    return line + "\n";
}

}  // namespace

std::vector<std::string> requestLines(const std::vector<PrivilegedTarget>& targets) {
    std::vector<std::string> lines = {std::string(kHeader)};
    for (const char* name : kSettings) {
        const char* value = std::getenv(name);
        // An unset variable is sent explicitly, so that the helper drops any value its own
        // environment gave it.
        lines.push_back(value != nullptr ? "env " + std::string(name) + " " + hex(value) : "unset " + std::string(name));
    }
    // The order of the numbers, item before folder and device before inode, is the one readRequest
    // takes them in.
    for (const PrivilegedTarget& t : targets)
        lines.push_back("item " + std::to_string(t.item.device) + " " + std::to_string(t.item.inode) + " " +
                        std::to_string(t.parent.device) + " " + std::to_string(t.parent.inode) + " " + hex(t.path));
    lines.emplace_back("end");
    return lines;
}

std::string answerText(const std::vector<PrivilegedOutcome>& outcomes) {
    std::string out;
    for (std::size_t i = 0; i < outcomes.size(); ++i) out += answerLine(i, outcomes[i]);
    return out;
}

// More lenient than readRequest: lines it cannot place are skipped, because other output must not
// hide the results that did arrive. If an index appears twice, the later line wins.
std::vector<PrivilegedOutcome> readAnswer(std::string_view text, std::size_t targets) {
    std::vector<PrivilegedOutcome> outcomes(targets);
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) newline = text.size();
        const std::vector<std::string_view> f = fields(text.substr(0, newline));
        // The last line may lack its line break; `newline + 1` would then pass the end of the
        // text, which remove_prefix does not allow.
        text.remove_prefix(std::min(text.size(), newline + 1));
        if (f.size() < 2 || f.size() > 3) continue;
        const std::optional<unsigned long long> index = number(f[1]);
        if (!index || *index >= targets) continue;
        std::optional<PrivilegedOutcome::Kind> kind;
        for (auto k : {PrivilegedOutcome::Kind::Removed, PrivilegedOutcome::Kind::Refused, PrivilegedOutcome::Kind::Failed,
                       PrivilegedOutcome::Kind::Gone, PrivilegedOutcome::Kind::Stopped})
            if (f[0] == kindWord(k)) kind = k;
        if (!kind) continue;
        // A reason that does not decode is dropped, but the outcome itself is kept.
        std::optional<std::string> reason = f.size() == 3 ? unhex(f[2]) : std::string();
        outcomes[*index] = {*kind, reason.value_or("")};
    }
    return outcomes;
}

PrivilegedRetry removeWithAdministratorRights(const std::vector<PrivilegedTarget>& targets,
                                              const std::function<bool()>& cancelled) {
    PrivilegedRetry retry;
    retry.outcomes.resize(targets.size());
    // Nothing to do must not bring up a password prompt.
    if (targets.empty()) return retry;
    ProcessOutput p = platform::runPrivilegedProgram(ownExecutable(), {std::string(kPrivilegedRemoval)},
                                                     requestLines(targets), cancelled);
    // What it answered counts even when it was stopped; a target it does not name was not reached.
    retry.outcomes = readAnswer(p.out, targets.size());
    // A cancel is not an error: the outcomes alone tell how far it got. Below, an error can stand
    // beside outcomes that were already answered.
    if (p.stopped) return retry;
    if (p.status != 0) {
        const std::string why = trimmed(p.status < 0 ? p.error : p.err);
        retry.error = why.empty() ? "The deletion with administrator rights failed (exit status " + std::to_string(p.status) + ")."
                                  : why;
    }
    return retry;
}

int runPrivilegedRemoval(int in, int out) {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART is set, but readRequest retries an interrupted read, so a signal during the
    // request takes effect just before the first target.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);  // a caller that went away ends the answer, not the removal half-way

    std::string why;
    std::optional<Request> request = readRequest(in, why);
    if (!request) {
        const std::string message = "velarin: " + why + "; nothing was deleted\n";
        writeAll(STDERR_FILENO, message);
        return 2;
    }
    // Must come before ProtectedPaths is built, or the protected folders would be those of the
    // administrator's environment instead of the caller's.
    for (const auto& [name, value] : request->settings) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    const platform::ProtectedPaths protectedPaths;
    StopCheck stop(in, std::move(request->after));
    // Captures by reference because std::function copies what it holds; a copied StopCheck would
    // have its own counter and its own share of the input.
    std::function<bool()> stopping = [&stop] { return stop(); };
    for (std::size_t i = 0; i < request->targets.size(); ++i) {
        // Targets from here on get no answer line, which the caller reads as NotReached.
        if (stopping()) break;
        const PrivilegedOutcome outcome = removeOne(request->targets[i], protectedPaths, stopping);
        // One line at a time: the caller keeps whatever was said before a stop.
        writeAll(out, answerLine(i, outcome));
        if (outcome.kind == PrivilegedOutcome::Kind::Stopped) break;
    }
    // Refused and failed targets do not change the status; their answer lines tell of them.
    return 0;
}

// The static is filled once, on the first call, and later calls return the same string. It is
// empty when the system does not tell the path.
const std::string& ownExecutable() {
    static const std::string path = [] {
        char buffer[PATH_MAX];
#if defined(__APPLE__)
        uint32_t size = sizeof buffer;
        char real[PATH_MAX];
        // The path from the system may run through links, so realpath resolves it.
        if (_NSGetExecutablePath(buffer, &size) == 0 && ::realpath(buffer, real) != nullptr) return std::string(real);
        return std::string();
#else
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        // readlink adds no terminating zero, so the length it returns sets the end of the string.
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
#endif
    }();
    return path;
}

}  // namespace velarin::deletion
