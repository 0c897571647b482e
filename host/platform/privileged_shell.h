#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Runs the program at the absolute path `program` with `arguments` with administrator rights, the same
// ways, handing it `lines` on its standard input (each line without a line break; on macOS, where the
// script runner's command has no standard input of ours, printf hands them over, each quoted as one
// word). On a cancel the program is told "stop" on its standard input and asked to end; what it printed
// until then is kept. The outputs as bytes; status -1 when it could not start or was stopped.
ProcessOutput runPrivilegedProgram(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& lines, const std::function<bool()>& cancelled);

}  // namespace velarin::platform
