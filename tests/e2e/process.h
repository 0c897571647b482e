#pragma once

// Runs the real `velarin` program as a person or a script would: with pipes, or with a pseudo-terminal
// in place of some of its standard streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readAll(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// A pseudo-terminal: the program sees a terminal on the streams given to it; the test reads and types
// on the other side.
class Terminal {
public:
    Terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(grantpt(master_), 0);
        EXPECT_EQ(unlockpt(master_), 0);
        name_ = ptsname(master_);
    }
    ~Terminal() { close(master_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& name() const { return name_; }

    // Reads until `marker` has appeared (true) or `seconds` have passed (false). Everything read stays in
    // `seen()`.
    bool waitFor(const std::string& marker, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (seen_.find(marker) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return seen_.find(marker) != std::string::npos;
            seen_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    void type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    const std::string& seen() const { return seen_; }

private:
    int master_ = -1;
    std::string name_;
    std::string seen_;
};

// Which of the program's streams are the terminal instead of pipes.
struct OnTerminal {
    bool in = false, out = false, err = false;
};

// A running program. Its output pipes are read when it ends.
class Child {
public:
    Child(std::vector<std::string> args, const std::vector<std::string>& env, Terminal* terminal = nullptr,
          OnTerminal streams = {}) {
        args.insert(args.begin(), VELARIN_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings = env;
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);

        int outPipe[2], errPipe[2];
        EXPECT_EQ(pipe(outPipe), 0);
        EXPECT_EQ(pipe(errPipe), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (terminal != nullptr && streams.in) posix_spawn_file_actions_addopen(&actions, 0, terminal->name().c_str(), O_RDWR, 0);
        else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (terminal != nullptr && streams.out) posix_spawn_file_actions_addopen(&actions, 1, terminal->name().c_str(), O_RDWR, 0);
        else posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        if (terminal != nullptr && streams.err) posix_spawn_file_actions_addopen(&actions, 2, terminal->name().c_str(), O_RDWR, 0);
        else posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);
        out_ = outPipe[0];
        err_ = errPipe[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    Outcome wait() {
        Outcome o;
        o.out = readAll(out_);  // the outputs are small; reading one after the other cannot block
        o.err = readAll(err_);
        close(out_);
        close(err_);
        int status = 0;
        waitpid(pid_, &status, 0);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return o;
    }

private:
    pid_t pid_ = 0;
    int out_ = -1, err_ = -1;
};

inline Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return Child(args, env).wait();
}

// Writes `size` bytes of `fill` at `path`, creating its folders.
inline void writeFile(const std::string& path, std::size_t size, char fill = 'v') {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string data(size, fill);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
}

}  // namespace e2e
