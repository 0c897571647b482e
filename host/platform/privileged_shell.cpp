/*
 * Builds shell and AppleScript text and runs commands with administrator rights. The macOS profile
 * wraps the command in an AppleScript that asks for the password; otherwise root runs it directly
 * and other users go through pkexec. Text is quoted for the shell first and escaped for
 * AppleScript last, as the layers are undone in the opposite order.
 */
#include "host/platform/privileged_shell.h"

#include <unistd.h>

#include "host/platform/locations.h"
#include "wire/utf8.h"

namespace velarin::platform {

std::string shellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string shellWord(std::string_view text) {
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@';
    };
    // Empty text has to be quoted, or the word would vanish from the command line.
    bool simple = !text.empty() && text[0] != '-';
    for (char c : text) simple = simple && plain(c);
    return simple ? std::string(text) : shellQuote(text);
}

std::string appleScriptEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        // One pass over the input, so backslashes added here are not doubled again: a\"b becomes
        // a\\\"b.
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

std::string privilegedAppleScript(std::string_view command) {
    return "do shell script \"" + appleScriptEscape(command) + "\" with administrator privileges";
}

ScriptResult runPrivileged(std::string_view command, const std::function<bool()>& cancelled) {
    return runPrivilegedWithin(command, RunLimits::prompt(cancelled));
}

ScriptResult runPrivilegedWithin(std::string_view command, const RunLimits& limits) {
    if (profile() == Profile::MacOS) return runAppleScriptResult(privilegedAppleScript(command), limits);
    ProcessOutput p = ::geteuid() == 0 ? runProcess("/bin/sh", {"-c", std::string(command)}, limits)
                                       : runProcess(systemPath("/usr/bin/pkexec"), {"/bin/sh", "-c", std::string(command)}, limits);
    if (p.status < 0) return {false, p.error};
    const std::string& text = p.status == 0 ? p.out : p.err;
    std::optional<std::string> output;
    // Text that is not valid UTF-8 leaves `output` unset, which differs from a command that
    // printed nothing.
    if (wire::isValidUtf8(text)) output = trimmed(text);
    // pkexec says nothing when the prompt is dismissed; give the user a reason.
    if (p.status == 126 && output && output->empty()) output = "The administrator password prompt was dismissed.";
    return {p.status == 0, output};
}

ProcessOutput runPrivilegedProgram(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& lines, const std::function<bool()>& cancelled) {
    const RunLimits limits = RunLimits::prompt(cancelled);
    ProcessInput input{{}, "stop\n"};
    if (profile() == Profile::MacOS) {
        // printf repeats its format for each argument, so lines a and b reach the program's
        // standard input as two lines. AppleScript escaping doubles the backslash in \n, and the
        // shell gets it back single.
        std::string command = "printf '%s\\n'";
        for (const std::string& line : lines) command += " " + shellQuote(line);
        command += " | " + shellQuote(program);
        for (const std::string& a : arguments) command += " " + shellQuote(a);
        ProcessOutput p = runProcess(systemPath("/usr/bin/osascript"), {"-e", privilegedAppleScript(command)}, limits, &input);
        return p;
    }
    // Without AppleScript in between, the lines go straight to standard input, each ended by a
    // newline.
    for (const std::string& line : lines) input.text += line + "\n";
    std::vector<std::string> args = arguments;
    if (::geteuid() == 0) return runProcess(program, args, limits, &input);
    // pkexec takes the program to run as its first argument.
    args.insert(args.begin(), program);
    ProcessOutput p = runProcess(systemPath("/usr/bin/pkexec"), args, limits, &input);
    // pkexec says nothing when the prompt is dismissed; give the user a reason.
    if (p.status == 126 && trimmed(p.err).empty()) p.err = "The administrator password prompt was dismissed.";
    return p;
}

}  // namespace velarin::platform
