#include "host/core/runners.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "host/core/system_root.h"
#include "wire/utf8.h"

extern char** environ;

namespace velarin {
namespace {

using Clock = std::chrono::steady_clock;

// How often a running program's cancel check is looked at.
constexpr int kCancelPollMs = 50;

// How long a program that takes a request has, once cancelled, to finish and answer before it is killed.
constexpr std::chrono::seconds kStopGrace{10};

struct Pipe {
    int fds[2] = {-1, -1};
    // Both ends close on exec from the moment they exist, so a program another thread starts meanwhile
    // never inherits them (and never holds our read end open past our child's end).
    bool open() {
#if defined(__APPLE__)
        // No pipe2 here; the spawns below close every descriptor not handed over instead.
        if (::pipe(fds) != 0) return false;
        for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return true;
#else
        return ::pipe2(fds, O_CLOEXEC) == 0;
#endif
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

// A program's standard input when it takes a request: a socket rather than a pipe, so that writing to a
// program that has gone raises no SIGPIPE.
struct InputChannel {
    int fds[2] = {-1, -1};
    std::size_t written = 0;
    bool open() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
        for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
#if defined(SO_NOSIGPIPE)
        const int on = 1;
        ::setsockopt(fds[0], SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
        return true;
    }
    // Writes what it can of `text` from `written` on without waiting; false once the program is gone.
    bool send(const std::string& text) {
        while (written < text.size()) {
#if defined(MSG_NOSIGNAL)
            const ssize_t n = ::send(fds[0], text.data() + written, text.size() - written, MSG_NOSIGNAL);
#else
            const ssize_t n = ::send(fds[0], text.data() + written, text.size() - written, 0);
#endif
            if (n > 0) written += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR) continue;
            else return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }
    void closeEnd(int i) {
        if (fds[i] >= 0) ::close(fds[i]);
        fds[i] = -1;
    }
    ~InputChannel() {
        closeEnd(0);
        closeEnd(1);
    }
};

// The child's spawn settings: standard input from `in` (or /dev/null), output and errors into the pipes.
class SpawnSetup {
public:
    SpawnSetup(int in, const Pipe& out, const Pipe& err, bool ownGroup) {
        posix_spawn_file_actions_init(&actions_);
        if (in >= 0) posix_spawn_file_actions_adddup2(&actions_, in, 0);
        else posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions_, out.fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions_, err.fds[1], 2);
        posix_spawnattr_init(&attributes_);
        short flags = 0;
        if (ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attributes_, 0);
        }
#if defined(__APPLE__)
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
        posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Watches the limits of one run: the deadline and the cancel check.
class Watch {
public:
    explicit Watch(const RunLimits& limits) : limits_(limits) {
        if (limits.timeLimit) deadline_ = Clock::now() + *limits.timeLimit;
    }
    bool limited() const { return deadline_ || limits_.cancelled; }
    // Why the run must end now, or nothing.
    std::optional<std::string> reason(const std::string& executable) const {
        if (limits_.cancelled && limits_.cancelled()) return "The program " + executable + " was stopped: cancelled.";
        if (deadline_ && Clock::now() >= *deadline_) {
            const auto ms = limits_.timeLimit->count();
            const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
            return "The program " + executable + " did not finish within " + limit + " and was stopped.";
        }
        return std::nullopt;
    }
    // How long one wait may last before the limits are looked at again; -1 for as long as it takes.
    int sliceMs() const {
        int ms = -1;
        if (deadline_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
            ms = static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
        }
        if (limits_.cancelled) ms = ms < 0 ? kCancelPollMs : std::min(ms, kCancelPollMs);
        return ms;
    }

private:
    const RunLimits& limits_;
    std::optional<Clock::time_point> deadline_;
};

}  // namespace

namespace {

// One program run: started with its outputs (and its request) on pipes, both outputs read and the request
// written as the program goes, then waited for. The watch stops it on a cancel or when its time is up.
class Run {
public:
    Run(const std::string& executable, const std::vector<std::string>& arguments, const RunLimits& limits,
        const ProcessInput* input)
        : executable_(executable), arguments_(arguments), input_(input), ownGroup_(!limits.interactive), watch_(limits) {}

    ProcessOutput run() {
        if (!start()) return std::move(result_);
        exchange();
        if (!reap()) return std::move(result_);
        if (stop_) {
            result_.error = *stop_;
            result_.stopped = true;
            return std::move(result_);
        }
        result_.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
        return std::move(result_);
    }

private:
    bool start() {
        if (!out_.open() || !err_.open() || (input_ != nullptr && !in_.open())) {
            result_.error = std::strerror(errno);
            return false;
        }
        std::vector<std::string> args;
        args.push_back(executable_);
        args.insert(args.end(), arguments_.begin(), arguments_.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int failed = 0;
        {
            SpawnSetup setup(in_.fds[1], out_, err_, ownGroup_);
            failed = ::posix_spawn(&pid_, executable_.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
        }
        out_.closeEnd(1);
        err_.closeEnd(1);
        in_.closeEnd(1);
        if (failed != 0) {
            result_.error = "The program " + executable_ + " could not be started: " + std::strerror(failed);
            return false;
        }
        return true;
    }

    // A program that takes a request is asked to end and may answer what it did; any other is killed.
    void askToEnd() {
        in_.written = 0;
        in_.send(input_->onCancel);
        in_.closeEnd(0);
        ::kill(ownGroup_ ? -pid_ : pid_, SIGTERM);
        killAt_ = Clock::now() + kStopGrace;
    }

    // Both pipes at once, so that a child filling one of them never waits on us; the request goes in as
    // the child reads it.
    void exchange() {
        pollfd fds[3] = {{out_.fds[0], POLLIN, 0}, {err_.fds[0], POLLIN, 0}, {in_.fds[0], POLLOUT, 0}};
        if (input_ == nullptr || input_->text.empty()) fds[2].fd = -1;
        std::string* sinks[2] = {&result_.out, &result_.err};
        int open = 2;
        char buffer[16384];
        while (open > 0) {
            if (!killAt_ && (stop_ = watch_.reason(executable_))) {
                if (input_ == nullptr) break;
                askToEnd();
                fds[2].fd = -1;
            }
            if (killAt_ && Clock::now() >= *killAt_) break;
            int slice = watch_.sliceMs();
            if (killAt_) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*killAt_ - Clock::now()).count();
                slice = static_cast<int>(std::clamp<long long>(left + 1, 0, kCancelPollMs));
            }
            const int ready = ::poll(fds, 3, slice);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[2].fd >= 0 && fds[2].revents != 0) {
                if (!in_.send(input_->text) || (fds[2].revents & (POLLERR | POLLHUP)) != 0) fds[2].fd = -1;
                else if (in_.written == input_->text.size()) fds[2].fd = -1;  // sent; standard input stays open
            }
            for (int i = 0; i < 2 && ready > 0; ++i) {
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
    }

    // The outputs are closed; the child may still be running (it closed them, or a program it started
    // holds them). False when it could not be waited for.
    bool reap() {
        bool reaped = false;
        while (!reaped && (!stop_ || killAt_)) {
            const bool waiting = watch_.limited() || killAt_;
            const pid_t done = ::waitpid(pid_, &status_, waiting ? WNOHANG : 0);
            if (done == pid_) {
                reaped = true;
            } else if (done == 0) {
                if (killAt_) {
                    if (Clock::now() >= *killAt_) break;
                    ::poll(nullptr, 0, 10);
                } else if (!(stop_ = watch_.reason(executable_))) {
                    ::poll(nullptr, 0, std::min(watch_.sliceMs() < 0 ? 10 : watch_.sliceMs(), 10));
                } else if (input_ != nullptr) {
                    askToEnd();
                }
            } else if (errno != EINTR) {
                result_.error = "The program " + executable_ + " could not be waited for: " + std::strerror(errno);
                return false;
            }
        }
        if (!reaped) {
            // Its own group goes whole, so nothing it started lives on holding our pipes or the work queue.
            // A program running with other rights may outlive the kill; it was told to stop, and is waited
            // for with its outputs closed, so that it cannot wait on us writing them.
            ::kill(ownGroup_ ? -pid_ : pid_, SIGKILL);
            out_.closeEnd(0);
            err_.closeEnd(0);
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
        }
        return true;
    }

    const std::string& executable_;
    const std::vector<std::string>& arguments_;
    const ProcessInput* input_;
    const bool ownGroup_;
    const Watch watch_;
    Pipe out_, err_;
    InputChannel in_;
    pid_t pid_ = 0;
    int status_ = 0;
    std::optional<std::string> stop_;
    std::optional<Clock::time_point> killAt_;
    ProcessOutput result_;
};

}  // namespace

ProcessOutput runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const RunLimits& limits, const ProcessInput* input) {
    return Run(executable, arguments, limits, input).run();
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    std::size_t start = text.find_first_not_of(kSpace);
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(kSpace);
    return std::string(text.substr(start, end + 1 - start));
}

std::string run(const std::string& executable, const std::vector<std::string>& arguments, const RunLimits& limits) {
    ProcessOutput p = runProcess(executable, arguments, limits);
    if (p.status < 0 || !wire::isValidUtf8(p.out)) return "";
    return p.out;
}

ScriptResult runAppleScriptResult(const std::string& script, const RunLimits& limits) {
    ProcessOutput p = runProcess(platform::systemPath("/usr/bin/osascript"), {"-e", script}, limits);
    if (p.status < 0) return {false, p.error};
    const std::string& text = p.status == 0 ? p.out : p.err;
    return {p.status == 0, wire::isValidUtf8(text) ? std::optional<std::string>(trimmed(text)) : std::nullopt};
}

}  // namespace velarin
