#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/core/runners.h"
#include "host/platform/privileged_shell.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"

using namespace velarin;
using velarin::testing::readFile;
using velarin::testing::Sandbox;
using velarin::testing::ScopedEnv;

namespace {

std::string executable(const Sandbox& box, const std::string& rel, const std::string& body) {
    const std::string path = box.path(rel);
    velarin::testing::write(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// The number a script wrote on a line of its own into `file`, once it has; 0 before.
pid_t written(const std::string& file) {
    const std::string text = readFile(file);
    return text.ends_with('\n') ? static_cast<pid_t>(std::stol(text)) : 0;
}

// Whether the process has ended: gone, or dead and waiting for whoever adopted it to reap it. A kill
// lands a moment after it is sent, so this waits for it a while.
bool ended(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t name = stat.rfind(')');
        if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RunProcess, AStuckProgramIsKilledWithWhatItStartedAndReportedAsAFailure) {
    Sandbox box;
    const std::string self = box.path("self.pid");
    const std::string child = box.path("child.pid");
    // Starts a program of its own that holds the outputs, and waits for it.
    const std::string waits = executable(box, "waits", "sleep 30 &\necho $! > \"$2\"\necho $$ > \"$1\"\nprintf started\nwait\n");
    // Closes its outputs and goes on running: only its exit can end the wait.
    const std::string lingers =
        executable(box, "lingers", "echo $$ > \"$2\"\necho $$ > \"$1\"\nexec >&- 2>&-\nexec sleep 30\n");
    auto started = [&] { return written(self) != 0; };

    struct Case {
        const char* what;
        std::string program;
        RunLimits limits;
        std::string error;
    };
    const Case cases[] = {
        {"past its time limit", waits, {std::chrono::milliseconds(300), {}, false},
         "The program " + waits + " did not finish within 300 ms and was stopped."},
        {"cancelled, without a time limit", waits, {std::nullopt, started, false},
         "The program " + waits + " was stopped: cancelled."},
        {"silent but running past its time limit", lingers, {std::chrono::milliseconds(300), {}, false},
         "The program " + lingers + " did not finish within 300 ms and was stopped."},
        {"silent and cancelled", lingers, {std::nullopt, started, false},
         "The program " + lingers + " was stopped: cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(self);
        std::filesystem::remove(child);
        ProcessOutput p = runProcess(c.program, {self, child}, c.limits);
        EXPECT_EQ(p.status, -1);
        EXPECT_TRUE(p.stopped);
        EXPECT_EQ(p.error, c.error);
        ASSERT_NE(written(self), 0);
        EXPECT_TRUE(ended(written(self)));
        EXPECT_TRUE(ended(written(child)));  // nothing it started lives on
    }
}

TEST(RunProcess, LimitsLeaveAQuickProgramAloneAndOnlyInteractiveOnesShareOurGroup) {
    const RunLimits limits{std::chrono::seconds(30), [] { return false; }, false};
    ProcessOutput p = runProcess("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"}, limits);
    EXPECT_EQ(p.status, 3);
    EXPECT_FALSE(p.stopped);
    EXPECT_EQ(p.out, "out");
    EXPECT_EQ(p.err, "err");

    // The process group is the fifth field of /proc/PID/stat (the name, "sh", has no spaces).
    auto group = [](bool interactive) {
        ProcessOutput g = runProcess("/bin/sh", {"-c", "cut -d' ' -f1,5 /proc/$$/stat"}, {std::nullopt, {}, interactive});
        const std::size_t space = g.out.find(' ');
        return std::pair{std::stol(g.out.substr(0, space)), std::stol(g.out.substr(space + 1))};
    };
    const auto [pid, own] = group(false);
    EXPECT_EQ(own, pid);  // a group of its own, which a kill reaches whole
    EXPECT_EQ(group(true).second, static_cast<long>(::getpgrp()));  // may read our terminal
}

TEST(RunProcess, TheRunnersAnswerAStuckProgramAsAFailure) {
    Sandbox box;
    const std::string sys = box.dir("sys");
    const std::string osascript = box.path("sys/usr/bin/osascript");
    ScopedEnv env{{"VELARIN_SYSROOT", sys}, {"VELARIN_PROFILE", "macos"}};
    const RunLimits brief{std::chrono::milliseconds(200), {}, false};

    EXPECT_EQ(run(executable(box, "stuck", "printf partial\nexec sleep 30\n"), {}, brief), "");

    executable(box, "sys/usr/bin/osascript", "exec sleep 30\n");
    EXPECT_EQ(runAppleScriptResult("tell application \"System Events\" to get login items", brief),
              (ScriptResult{false, "The program " + osascript + " did not finish within 200 ms and was stopped."}));

    // The password prompt has no time limit, but a cancel ends it.
    std::filesystem::remove(osascript);
    std::filesystem::copy_file(FAKE_OSASCRIPT, osascript);
    ::chmod(osascript.c_str(), 0755);
    int polls = 0;
    EXPECT_EQ(platform::runPrivileged("exec sleep 30", [&] { return ++polls > 3; }),
              (ScriptResult{false, "The program " + osascript + " was stopped: cancelled."}));
}

}  // namespace
