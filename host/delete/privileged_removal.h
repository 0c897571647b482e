#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin::deletion {

// The hidden command that starts this program in its privileged mode. Never listed anywhere: only the
// program itself starts it, with administrator rights, and hands it the request on standard input.
inline constexpr std::string_view kPrivilegedRemoval = "privileged-remove";

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// An item the user's rights could not remove, as the check found it.
struct PrivilegedTarget {
    std::string path;  // resolved: absolute, plain, no link before the last name
    Identity item;
    Identity parent;   // the folder that held it
};

// What the privileged step did with one target.
struct PrivilegedOutcome {
    enum class Kind {
        Removed,
        Refused,     // no longer the item that was checked, or one never deleted; untouched
        Failed,      // it tried and something stayed
        Gone,        // nothing there any more
        Stopped,     // a cancel cut its removal short; what was not removed stays
        NotReached,  // not looked at: cancelled before, or the privileged step did not run
    };
    Kind kind = Kind::NotReached;
    std::string reason;  // why, for Refused and Failed
    bool operator==(const PrivilegedOutcome&) const = default;
};

// The request, as the lines handed to the privileged step: the settings its protected folders are read
// from, then one line per target, each path in hexadecimal (any bytes, no line break, nothing a shell or
// the script runner reads into), then "end".
std::vector<std::string> requestLines(const std::vector<PrivilegedTarget>& targets);

// The answer lines for `outcomes` (the privileged step's standard output), and their reading: one outcome
// per target; a target the answer does not name was not reached.
std::string answerText(const std::vector<PrivilegedOutcome>& outcomes);
std::vector<PrivilegedOutcome> readAnswer(std::string_view text, std::size_t targets);

// Removes `targets` with administrator rights: starts this program in its privileged mode through pkexec
// (or directly when already root), or with the macOS profile through the script runner, which asks for
// the password once. `cancelled` stops it: the prompt goes, or the privileged step stops at its next
// check. One outcome per target; `error` is set when the step failed as a whole (prompt refused).
struct PrivilegedRetry {
    std::vector<PrivilegedOutcome> outcomes;
    std::optional<std::string> error;
};
PrivilegedRetry removeWithAdministratorRights(const std::vector<PrivilegedTarget>& targets,
                                              const std::function<bool()>& cancelled);

// The privileged mode: reads a request from `in`, looks each target up again (no link before its last
// name), refuses any whose item or folder is not the one that was checked and any protected folder or
// mount point, removes the rest on descriptors without leaving their file system, and writes the answer
// to `out`. A "stop" line on `in`, SIGTERM or SIGINT stops it at its next check. Exit status 0, or 2 for a
// request it cannot read (then nothing is removed).
int runPrivilegedRemoval(int in, int out);

// The absolute path of this program, resolved the first time it is asked for; the program's entry asks at
// start, before an update could put another file in its place.
const std::string& ownExecutable();

}  // namespace velarin::deletion
