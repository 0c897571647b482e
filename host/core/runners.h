#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin {

// Runs the program at `executable` with `arguments` (no shell in between), waits for it, and answers what
// it printed on standard output; "" when it could not start or printed something that is not UTF-8. Its
// exit status is not looked at; standard error is read and dropped.
std::string run(const std::string& executable, const std::vector<std::string>& arguments);

struct ScriptResult {
    bool ok = false;
    // Trimmed standard output on success, trimmed standard error on failure, or why it could not start;
    // nothing when the text is not UTF-8.
    std::optional<std::string> output;
    bool operator==(const ScriptResult&) const = default;
};

// Runs one AppleScript text with the system's script runner ("/usr/bin/osascript -e SCRIPT").
ScriptResult runAppleScriptResult(const std::string& script);

// The lower-level form both share: exit status (or -1 when it could not start, with `launchError`), and
// the two outputs as bytes.
struct ProcessOutput {
    int status = -1;
    std::string out;
    std::string err;
    std::string launchError;
};
ProcessOutput runProcess(const std::string& executable, const std::vector<std::string>& arguments);

// `text` without leading and trailing white space and line breaks.
std::string trimmed(std::string_view text);

}  // namespace velarin
