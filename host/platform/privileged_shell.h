#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/core/runners.h"

namespace velarin::platform {

// `text` as one literal word for the shell: in single quotes, each single quote written as '\''.
std::string shellQuote(std::string_view text);

// `text` unchanged when the shell reads it as one plain word already, else quoted.
std::string shellWord(std::string_view text);

// `text` escaped for an AppleScript string literal: backslashes doubled, then double quotes escaped.
std::string appleScriptEscape(std::string_view text);

// The AppleScript that runs the shell `command` with administrator privileges.
std::string privilegedAppleScript(std::string_view command);

// Runs the shell `command` with administrator rights. The macOS profile asks through the script runner
// (the system shows its password prompt); elsewhere `pkexec`, or the shell directly when the process is
// already root. ok is false when the user refused or the command failed, with its message. It has no
// time limit (the prompt waits for the user); `cancelled`, when given, ends it early, as a failure.
ScriptResult runPrivileged(std::string_view command, const std::function<bool()>& cancelled = {});
// The same within `limits` (a time limit for a step that must not wait for ever, prompt included).
ScriptResult runPrivilegedWithin(std::string_view command, const RunLimits& limits);

}  // namespace velarin::platform
