#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin {

// How long a program may run, and when to give up on it early. A program stopped either way is killed
// (with what it started, unless it is interactive), reaped, and reported as a failure.
struct RunLimits {
    // Killed once this much time has passed; nothing for no limit.
    std::optional<std::chrono::milliseconds> timeLimit = std::chrono::seconds(30);
    // Polled while the program runs; killed once it answers true.
    std::function<bool()> cancelled;
    // The program may ask the user on the terminal (pkexec's password prompt), so it stays in our process
    // group, where it may read the terminal; otherwise it gets a group of its own, which one kill reaches
    // whole.
    bool interactive = false;

    // A query of the system (ps, launchctl): answers in moments or is stuck.
    static RunLimits query() { return {std::chrono::seconds(10), {}, false}; }
    // A script that may wait on the user (System Events asking for consent): longer.
    static RunLimits script() { return {std::chrono::seconds(30), {}, false}; }
    // A password prompt and the privileged command behind it: the user takes the time they take, and
    // removing a large tree takes the time it takes; only a cancel ends it early.
    static RunLimits prompt(std::function<bool()> cancelled = {}) { return {std::nullopt, std::move(cancelled), true}; }
};

// Runs the program at `executable` with `arguments` (no shell in between), waits for it, and answers what
// it printed on standard output; "" when it could not start, was stopped by `limits`, or printed something
// that is not UTF-8. Its exit status is not looked at; standard error is read and dropped.
std::string run(const std::string& executable, const std::vector<std::string>& arguments,
                const RunLimits& limits = RunLimits::query());

struct ScriptResult {
    bool ok = false;
    // Trimmed standard output on success, trimmed standard error on failure, or why it could not start or
    // was stopped; nothing when the text is not UTF-8.
    std::optional<std::string> output;
    bool operator==(const ScriptResult&) const = default;
};

// Runs one AppleScript text with the system's script runner ("/usr/bin/osascript -e SCRIPT").
ScriptResult runAppleScriptResult(const std::string& script, const RunLimits& limits = RunLimits::script());

// The lower-level form both share: exit status (or -1 when it could not start or was stopped, with
// `error` saying which), and the two outputs as bytes.
struct ProcessOutput {
    int status = -1;
    std::string out;
    std::string err;
    std::string error;
    bool stopped = false;  // killed for running past its time limit or being cancelled
};

// What a program that takes a request on its standard input reads there (any other program reads
// /dev/null). The request is written as the program reads it, and standard input then stays open, so
// that a cancel can still reach a program that runs with other rights than ours and cannot be killed.
struct ProcessInput {
    std::string text;
    // Written on a cancel, before standard input is closed and the program asked to end (SIGTERM). It
    // then has a moment to finish and answer; its outputs so far are kept either way.
    std::string onCancel;
};

ProcessOutput runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const RunLimits& limits = {}, const ProcessInput* input = nullptr);

// `text` without leading and trailing white space and line breaks.
std::string trimmed(std::string_view text);

}  // namespace velarin
