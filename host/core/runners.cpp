#include "host/core/runners.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/core/system_root.h"
#include "wire/utf8.h"

extern char** environ;

namespace velarin {
namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    bool open() {
        if (::pipe(fds) != 0) return false;
        for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return true;
    }
    void closeEnd(int i) {
        if (fds[i] >= 0) ::close(fds[i]);
        fds[i] = -1;
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
};

}  // namespace

ProcessOutput runProcess(const std::string& executable, const std::vector<std::string>& arguments) {
    ProcessOutput result;
    Pipe out, err;
    if (!out.open() || !err.open()) {
        result.launchError = std::strerror(errno);
        return result;
    }
    std::vector<std::string> args;
    args.push_back(executable);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
    pid_t pid = 0;
    int failed = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    out.closeEnd(1);
    err.closeEnd(1);
    if (failed != 0) {
        result.launchError = "The program " + executable + " could not be started: " + std::strerror(failed);
        return result;
    }

    // Both pipes at once, so that a child filling one of them never waits on us.
    pollfd fds[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[16384];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    std::size_t start = text.find_first_not_of(kSpace);
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(kSpace);
    return std::string(text.substr(start, end + 1 - start));
}

std::string run(const std::string& executable, const std::vector<std::string>& arguments) {
    ProcessOutput p = runProcess(executable, arguments);
    if (p.status < 0 || !wire::isValidUtf8(p.out)) return "";
    return p.out;
}

ScriptResult runAppleScriptResult(const std::string& script) {
    ProcessOutput p = runProcess(platform::systemPath("/usr/bin/osascript"), {"-e", script});
    if (p.status < 0) return {false, p.launchError};
    const std::string& text = p.status == 0 ? p.out : p.err;
    return {p.status == 0, wire::isValidUtf8(text) ? std::optional<std::string>(trimmed(text)) : std::nullopt};
}

}  // namespace velarin
