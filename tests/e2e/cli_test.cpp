#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readAll(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// Runs the real program with no display at all, as a script would.
Outcome run(std::vector<std::string> args, const std::string& home = "/home/cli-test") {
    args.insert(args.begin(), VELARIN_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings = {"HOME=" + home, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);

    Outcome o;
    o.out = readAll(outPipe[0]);  // the outputs are small; reading one after the other cannot block
    o.err = readAll(errPipe[0]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

TEST(CommandLine, AnswersAsOneLineOfJson) {
    Outcome home = run({"call", "homeDir"});
    EXPECT_EQ(home.status, 0) << home.err;
    EXPECT_EQ(home.out, "\"/home/cli-test\"\n");

    Outcome cancel = run({"call", "cancel", "{}"});
    EXPECT_EQ(cancel.status, 0) << cancel.err;
    EXPECT_EQ(cancel.out, "true\n");

    // Quotes and bytes that are not UTF-8 survive into the answer's display form.
    Outcome odd = run({"call", "homeDir"}, "/home/\"q\"/caf\xe9");
    EXPECT_EQ(odd.out, "\"/home/\\\"q\\\"/caf\\ufffd\"\n");
}

TEST(CommandLine, MeasuresThroughTheRealHost) {
    char dir[] = "/tmp/velarin-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/f";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(fd, 12345), 0);
    ::close(fd);
    Outcome o = run({"call", "--events", "sizeOf", "{\"path\":\"" + std::string(dir) + "\"}"});
    ::unlink(file.c_str());
    ::rmdir(dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "{\"size\":12345}\n");
}

TEST(CommandLine, ExitStatusesTellWhatWentWrong) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* errorMentions;
    };
    const Case cases[] = {
        {{"call", "nosuch"}, 3, "not implemented"},
        {{"call", "--events", "listApps"}, 3, "not implemented"},
        {{"call", "homeDir", "{\"a\":"}, 2, "ARGS_JSON is not valid JSON"},
        {{"call", "homeDir", "{}", "extra"}, 2, "unexpected argument"},
        {{"call"}, 2, "needs a METHOD"},
        {{"call", "--bogus", "homeDir"}, 2, "unknown option"},
        {{"frobnicate"}, 2, "unknown subcommand 'frobnicate'"},
    };
    for (const Case& c : cases) {
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.args[0];
        EXPECT_NE(o.err.find(c.errorMentions), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

TEST(CommandLine, HelpExplainsTheContract) {
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"call", "--events", "ARGS_JSON", "Exit status", "not implemented"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

}  // namespace
