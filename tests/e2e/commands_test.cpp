// The commands for people, run as the built program on a throwaway machine under /tmp: every path the
// program may read or delete (home, temporary folder, system folders) lies inside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/e2e/process.h"
#include "tests/fixtures/sandbox.h"

namespace {

using e2e::Child;
using e2e::OnTerminal;
using e2e::Outcome;
using e2e::Terminal;
using e2e::writeFile;
namespace fs = std::filesystem;

class Machine {
public:
    Machine() {
        char dir[] = "/tmp/velarin-commands-XXXXXX";
        EXPECT_NE(::mkdtemp(dir), nullptr);
        root = dir;
        home = root + "/home";
        for (const char* d : {"/home", "/tmp", "/run", "/sys/var/log", "/sys/var/tmp"}) fs::create_directories(root + d);
        ::chmod((root + "/run").c_str(), 0700);
    }
    ~Machine() { fs::remove_all(root); }

    // Everything the program could touch points into the machine.
    std::vector<std::string> env(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> e = {"HOME=" + home,
                                      "TMPDIR=" + root + "/tmp",
                                      "XDG_CACHE_HOME=" + home + "/.cache",
                                      "XDG_CONFIG_HOME=" + home + "/.config",
                                      "XDG_DATA_HOME=" + home + "/.local/share",
                                      // Analyses are saved here: beside the home, so one does not show in the next.
                                      "XDG_STATE_HOME=" + root + "/state",
                                      "XDG_DATA_DIRS=" + root + "/sys/usr/share",
                                      "XDG_CONFIG_DIRS=" + root + "/sys/etc/xdg",
                                      "XDG_RUNTIME_DIR=" + root + "/run",
                                      "VELARIN_SYSROOT=" + root + "/sys",
                                      "VELARIN_PROFILE=linux",
                                      "PATH=/usr/bin:/bin",
                                      "LANG=C.UTF-8",
                                      "TZ=UTC"};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& more = {}) const {
        return e2e::run(args, env(more));
    }

    std::string root, home;
};

// Sets a file's modification time, in seconds since the epoch.
void setModified(const std::string& path, std::time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What bash makes of a word the program printed: the bytes of the name it quoted.
std::string bashReads(const Machine& m, const std::string& word) {
    const std::string script = m.root + "/read.sh";
    std::ofstream(script) << "printf %s " << word << "\n";
    FILE* p = ::popen(("bash " + script).c_str(), "r");
    std::string out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// A small machine: junk in two categories, two copies of an image, a large video.
void smallFixture(const Machine& m) {
    writeFile(m.home + "/.cache/app/blob", 3000);
    writeFile(m.root + "/sys/var/log/old.log", 100);    // the live log, which a rotation left beside its old one
    writeFile(m.root + "/sys/var/log/old.log.1", 500);  // rotated: live logs are never junk
    writeFile(m.home + "/Documents/photo.png", 1 << 20, 'p');
    writeFile(m.home + "/Documents/copy of photo.png", 1 << 20, 'p');
    writeFile(m.home + "/Videos/film.mkv", 3 << 20, 'f');
}

TEST(Commands, JsonIsTheHostsAnswerUnchanged) {
    Machine m;
    smallFixture(m);
    const std::string h = m.home;
    struct Case {
        std::vector<std::string> command;
        std::vector<std::string> call;
    };
    const Case cases[] = {
        {{"junk", "--json"}, {"call", "scanJunk"}},
        {{"large", h, "--min", "1K", "--json"}, {"call", "scanLargeFiles", R"({"root":")" + h + R"(","minSize":1024})"}},
        {{"large", "--json"}, {"call", "scanLargeFiles"}},
        {{"dupes", h, "--min", "1kB", "--json", "--si"}, {"call", "scanDuplicates", R"({"root":")" + h + R"(","minSize":1000})"}},
        {{"dupes", h, "--min", "1k", "-j", "--si"}, {"call", "scanDuplicates", R"({"root":")" + h + R"(","minSize":1024})"}},
        {{"large", h, "--min", "3M", "-j"}, {"call", "scanLargeFiles", R"({"root":")" + h + R"(","minSize":3145728})"}},
        {{"large", h, "--min", "3MB", "-j"}, {"call", "scanLargeFiles", R"({"root":")" + h + R"(","minSize":3000000})"}},
        {{"usage", h, "--depth", "2", "--json"}, {"call", "analyzeDisk", R"({"path":")" + h + R"(","depth":2})"}},
        {{"apps", "--json"}, {"call", "listApps"}},
        {{"startup", "--json"}, {"call", "listStartupItems"}},
    };
    // The answer as the call gives it, with the program's version as the first field of its map.
    auto versioned = [](const std::string& answer) {
        return answer.starts_with("{}") ? R"({"version":")" VELARIN_VERSION "\"}" + answer.substr(2)
                                        : R"({"version":")" VELARIN_VERSION "\"," + answer.substr(1);
    };
    for (const Case& c : cases) {
        Outcome command = m.run(c.command), call = m.run(c.call);
        EXPECT_EQ(command.status, 0) << c.command[0] << command.err;
        ASSERT_FALSE(call.out.empty()) << c.command[0];
        EXPECT_EQ(command.out, versioned(call.out)) << c.command[0];
    }
    // What changes from one moment to the next is left out of the comparison.
    const std::regex moving(R"re("(uptime|memUsed|free|used)":-?[0-9]+)re");
    Outcome info = m.run({"info", "--json"}), call = m.run({"call", "systemInfo"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(std::regex_replace(info.out, moving, "$1"), std::regex_replace(versioned(call.out), moving, "$1"));
}

TEST(Commands, ListWhatTheHostFoundForPeople) {
    Machine m;
    smallFixture(m);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> shows;
    };
    const Case cases[] = {
        {{"junk"}, {"User caches", "4.0 KiB", "Logs", "Total"}},  // space on disk: a block each
        {{"junk", "--si"}, {"4.1 kB"}},
        {{"large", m.home, "--min", "1M"}, {"3.0 MiB", m.home + "/Videos/film.mkv", "'" + m.home + "/Documents/copy of photo.png'", "3 files, 5.0 MiB"}},
        {{"large", m.home, "--min", "1M", "--type", "video"}, {"film.mkv", "1 file, 3.0 MiB"}},
        {{"large", m.home, "--min", "1M", "--limit", "2"}, {"2 files, 4.0 MiB"}},
        {{"dupes", m.home}, {"2 copies of 1.0 MiB, 1.0 MiB wasted", m.home + "/Documents/photo.png", "1 group,"}},
        {{"usage", m.home}, {"Videos/", "Documents/", "5.0 MiB 100%"}},
        {{"info"}, {"System", "Memory", "Disks"}},
        {{"apps"}, {"applications"}},
        {{"startup"}, {"startup items"}},
    };
    for (const Case& c : cases) {
        Outcome o = m.run(c.args);
        EXPECT_EQ(o.status, 0) << c.args[0] << o.err;
        for (const std::string& s : c.shows) EXPECT_NE(o.out.find(s), std::string::npos) << s << " in\n" << o.out;
        EXPECT_EQ(o.out.find('\033'), std::string::npos) << "colours on a pipe";
        EXPECT_TRUE(o.err.empty()) << "progress on a pipe: " << o.err;
    }
    // The video is not listed among images, and --limit cuts the listing.
    EXPECT_EQ(m.run({"large", m.home, "--min", "1M", "--type", "image"}).out.find("film"), std::string::npos);
    EXPECT_EQ(lines(m.run({"large", m.home, "--min", "1M", "--limit", "2"}).out).size(), 3u);
}

// A scan says on standard error what it could not look at, as du does, and exits 1: a folder that is
// not there or not a folder, and folders it could not read (as a user they are closed to).
TEST(Commands, WhatCouldNotBeReadIsSaidAndTheExitIsOne) {
    Machine m;
    writeFile(m.home + "/open/f", 4096);
    writeFile(m.home + "/locked/f", 4096);
    for (const std::string& d : {m.root, m.home}) ::chmod(d.c_str(), 0755);
    ::chmod((m.home + "/locked").c_str(), 0);
    fs::create_directories(m.root + "/run-nobody");
    ::chmod((m.root + "/run-nobody").c_str(), 0700);
    ASSERT_EQ(::chown((m.root + "/run-nobody").c_str(), 65534, 65534), 0);
    const std::string missing = m.root + "/no/such";
    const std::string notFound = "velarin: '" + missing + "': No such file or directory\n";
    const std::string unread = "velarin: cannot read '" + m.home + "/locked': Permission denied\n"
                               "velarin: 1 folder could not be read\n";
    struct Case {
        std::vector<std::string> args;
        bool asNobody;
        std::string err;
    };
    const Case cases[] = {
        {{"large", missing}, false, notFound},
        {{"usage", missing}, false, notFound},
        {{"large", missing, "--json"}, false, notFound},
        {{"usage", m.home + "/open/f"}, false, "velarin: '" + m.home + "/open/f': Not a directory\n"},
        {{"usage", m.home}, true, unread},
        {{"large", m.home, "--min", "1"}, true, unread},
        {{"dupes", m.home, "--min", "1"}, true, unread},
        {{"dupes", missing}, false, notFound},
        {{"large", m.home + "/open/f"}, false, "velarin: '" + m.home + "/open/f': Not a directory\n"},
        {{"dupes", m.home + "/open/f"}, false, "velarin: '" + m.home + "/open/f': Not a directory\n"},
        {{"usage", m.home + "/open"}, true, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = m.env();
        for (std::string& e : env)
            if (c.asNobody && e.starts_with("XDG_RUNTIME_DIR=")) e = "XDG_RUNTIME_DIR=" + m.root + "/run-nobody";
        auto run = [&] {
            Outcome o = e2e::run(c.args, env);
            return std::to_string(o.status) + "|" + o.err + "|" + o.out;
        };
        const std::string outcome = c.asNobody ? velarin::testing::runUnprivilegedBytes(run) : run();
        const std::string expected = std::to_string(c.err.empty() ? 0 : 1) + "|" + c.err + "|";
        EXPECT_TRUE(outcome.starts_with(expected)) << c.args[0] << " " << c.args[1] << ":\n" << outcome;
        if (c.asNobody && !c.err.empty()) {
            EXPECT_NE(outcome.find("f"), std::string::npos) << "what could be read is listed";
        }
    }
}

// The large-files listing says when it keeps only the largest 400, and which hidden folders it left out.
TEST(Commands, LargeSaysWhereItsListIsCut) {
    Machine m;
    for (int i = 0; i < 401; ++i) {
        const std::string f = m.home + "/many/f" + std::to_string(i);
        writeFile(f, 0);
        ASSERT_EQ(::truncate(f.c_str(), 2 << 20), 0);  // long but sparse
    }
    writeFile(m.home + "/.secret/found", 3 << 20);
    Outcome o = m.run({"large", m.home, "--min", "1M"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("400 of 401 files"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 hidden folder skipped (--hidden to search them)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("2.0 MiB  "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("(0 B on disk)"), std::string::npos) << "a sparse file says what it takes:\n" << o.out;
    Outcome hidden = m.run({"large", m.home, "--min", "1M", "--hidden"});
    EXPECT_NE(hidden.out.find(m.home + "/.secret/found"), std::string::npos) << hidden.out;
    EXPECT_NE(hidden.out.find("400 of 402 files"), std::string::npos) << hidden.out;
}

// --exclude, as often as wanted, adds to the exclusions saved in the app's settings; every scanning
// command leaves them out and says how many it left out. A pattern that cannot be meant is a usage error.
TEST(Commands, ExcludeLeavesOutWhatItNamesOnTopOfTheSavedOnes) {
    Machine m;
    smallFixture(m);
    writeFile(m.home + "/VMs/disk.img", 2 << 20, 'v');
    writeFile(m.home + "/Videos/more.iso", 2 << 20, 'i');
    Outcome all = m.run({"large", m.home, "--min", "1M"});
    EXPECT_NE(all.out.find("5 files"), std::string::npos) << all.out;

    Outcome given = m.run({"large", m.home, "--min", "1M", "--exclude", "*.iso", "--exclude", m.home + "/VMs/"});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out.find("disk.img"), std::string::npos) << given.out;
    EXPECT_EQ(given.out.find("more.iso"), std::string::npos) << given.out;
    EXPECT_NE(given.out.find("3 files, 5.0 MiB"), std::string::npos) << given.out;
    EXPECT_NE(given.out.find(", 2 excluded)"), std::string::npos) << given.out;

    // Saved in the app, as the Settings screen writes them (one byte string, NUL between patterns).
    fs::create_directories(m.home + "/.config/Velarin");
    std::ofstream(m.home + "/.config/Velarin/Velarin.conf") << "[General]\nexclusions=@ByteArray(Videos\\0VMs)\n";
    Outcome saved = m.run({"large", m.home, "--min", "1M"});
    EXPECT_EQ(saved.out.find("film.mkv"), std::string::npos) << saved.out;
    EXPECT_EQ(saved.out.find("disk.img"), std::string::npos) << saved.out;
    EXPECT_NE(saved.out.find(", 2 excluded)"), std::string::npos) << saved.out;
    Outcome both = m.run({"dupes", m.home, "--exclude", "copy of photo.png"});
    EXPECT_NE(both.out.find("0 groups"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find(", 3 excluded)"), std::string::npos) << both.out;
    Outcome json = m.run({"usage", m.home, "--json", "--exclude", "Documents"});
    EXPECT_NE(json.out.find("\"excluded\":3"), std::string::npos) << json.out;  // with the two saved
    Outcome junk = m.run({"junk", "--exclude", "app"});
    EXPECT_NE(junk.out.find("left out by your exclusions"), std::string::npos) << junk.out;

    for (const std::vector<std::string>& bad : {std::vector<std::string>{"large", "--exclude", "a/b"},
                                                {"usage", "--exclude", "/"}, {"junk", "--exclude", ""}}) {
        Outcome o = m.run(bad);
        EXPECT_EQ(o.status, 2) << bad[2] << ": " << o.err;
        EXPECT_NE(o.err.find("--exclude: "), std::string::npos) << o.err;
    }
}

// A type narrows the scan itself, not its cut list: a document smaller than 400 other files is found.
TEST(Commands, LargeTypeFindsWhatTheCutWouldHaveHidden) {
    Machine m;
    for (int i = 0; i < 400; ++i) {
        const std::string f = m.home + "/many/f" + std::to_string(i) + ".mkv";
        writeFile(f, 0);
        ASSERT_EQ(::truncate(f.c_str(), 2 << 20), 0);  // long but sparse
    }
    writeFile(m.home + "/papers/report.pdf", (1 << 20) + 1);
    Outcome o = m.run({"large", m.home, "--min", "1M", "--type", "doc"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(m.home + "/papers/report.pdf"), std::string::npos) << o.out.substr(0, 300);
    EXPECT_NE(o.out.find("1 file, "), std::string::npos) << o.out.substr(0, 300);
    Outcome json = m.run({"large", m.home, "--min", "1M", "--type", "doc", "--json"});
    EXPECT_NE(json.out.find("report.pdf"), std::string::npos) << json.out.substr(0, 300);
    EXPECT_NE(json.out.find(R"("matched":1)"), std::string::npos) << json.out.substr(0, 300);
    EXPECT_EQ(json.out.find("f0.mkv"), std::string::npos) << json.out.substr(0, 300);
}

// A command that draws nothing needs no desktop session: without one it says nothing about it.
TEST(Commands, RunWithoutADesktopSessionQuietly) {
    Machine m;
    std::vector<std::string> env;
    for (const std::string& e : m.env())
        if (!e.starts_with("XDG_RUNTIME_DIR=")) env.push_back(e);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info"}, {"large", m.home}, {"call", "homeDir"}}) {
        Outcome o = e2e::run(args, env);
        EXPECT_EQ(o.status, 0) << args[0] << ": " << o.err;
        EXPECT_EQ(o.err, "") << args[0];
    }
}

TEST(Commands, HostileNamesPrintQuotedAndReadBackExactly) {
    Machine m;
    const std::string dir = m.home + "/odd";
    const std::vector<std::string> names = {"new\nline", "\033[31mred", "caf\xe9", "it's", "two words", "plain.bin",
                                            "\xe2\x80\xaegpj.exe", "tab\there", "$(echo hi)", "~home"};
    for (std::size_t i = 0; i < names.size(); ++i) writeFile(dir + "/" + names[i], 2000 + i);
    Outcome o = m.run({"large", dir, "--min", "1k"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> listed = lines(o.out);
    ASSERT_EQ(listed.size(), names.size() + 1) << "a name broke a line:\n" << o.out;
    EXPECT_EQ(o.out.find('\033'), std::string::npos);
    EXPECT_NE(o.out.find("'" + dir + "/new'$'\\n''line'"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("'" + dir + "/caf'$'\\351'"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(dir + "/plain.bin\n"), std::string::npos) << "a plain name stays bare:\n" << o.out;
    std::set<std::string> read;
    for (std::size_t i = 0; i + 1 < listed.size(); ++i) read.insert(bashReads(m, listed[i].substr(24)));
    for (const std::string& name : names) EXPECT_TRUE(read.contains(dir + "/" + name)) << name;
}

TEST(Commands, ColoursOnlyOnATerminalAndNeverWithNoColor) {
    Machine m;
    smallFixture(m);
    struct Case {
        bool terminal;
        std::vector<std::string> env;
        bool coloured;
    };
    const Case cases[] = {{true, {}, true}, {true, {"NO_COLOR=1"}, false}, {true, {"TERM=dumb"}, false}, {false, {}, false}};
    for (const Case& c : cases) {
        Terminal terminal;
        Child child({"large", m.home, "--min", "1M"}, m.env(c.env), &terminal, {.out = c.terminal});
        if (c.terminal) {
            EXPECT_TRUE(terminal.waitFor("files scanned")) << terminal.seen();
        }
        Outcome o = child.wait();
        const std::string shown = c.terminal ? terminal.seen() : o.out;
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(shown.find("film.mkv"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\033[") != std::string::npos, c.coloured) << shown;
    }
}

TEST(Commands, UsageErrorsExitTwoWithAHintAndNoWindow) {
    Machine m;
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},          {""},
        {"frobnicate"},       {"large", "--type", "movie"},
        {"large", "--min", "12Q"},   {"usage", "--depth", "x"},
        {"junk", "userCache"},       {"junk", "--clean", "nosuch"},
        {"dupes", "--delete", "keep-all"}, {"dupes", "--link", "hard", "--delete", "keep-oldest"},
        {"dupes", "--keep-in", "/nonexistent-velarin-folder"}, {"dupes", "--keep-in", "/etc/hostname"},
        {"dupes", "--delete", "keep-oldest", "--keep-in", "/tmp"},
    };
    for (const auto& args : cases) {
        // No display and no offscreen platform: a window would abort instead.
        Outcome o = e2e::run(args, {"HOME=" + m.home, "TMPDIR=" + m.root + "/tmp", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"});
        EXPECT_EQ(o.status, 2) << args[0] << ": " << o.err;
        EXPECT_NE(o.err.find("Try 'velarin"), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    for (const char* flag : {"--version", "-V"}) {
        Outcome version = m.run({flag});
        EXPECT_EQ(version.status, 0) << flag;
        EXPECT_EQ(version.out, "velarin " VELARIN_VERSION "\n") << flag;
    }
    Outcome help = m.run({"dupes", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("keep-newest"), std::string::npos) << help.out;
    // The rules of each choice are said where it is chosen: ties, and groups with no copy in the folder.
    for (const char* rule : {"shortest", "nanosecond", "--keep-in", "left untouched"})
        EXPECT_NE(help.out.find(rule), std::string::npos) << rule << "\n" << help.out;
}

// Bad values are refused with exit 2 and words that say what is wrong and what would do, never with a
// range only a machine could read; short options and several folders work as their long forms do.
TEST(Commands, ArgumentsFollowConventionsAndErrorsSayWhatIsWrong) {
    Machine m;
    smallFixture(m);
    const std::string h = m.home, missing = m.root + "/no/such";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a fragment of standard error; empty: nothing on it
    };
    const Case cases[] = {
        {{"large", "--limit", "0"}, 2, "--limit: '0' is out of range; give a whole number 1 or more\n"},
        {{"large", "-n", "99999999999999999999"}, 2, "'99999999999999999999' is out of range"},
        {{"large", "--limit", "ten"}, 2, "--limit: 'ten' is not a whole number; give one 1 or more\n"},
        {{"large", "--limit", "2.5"}, 2, "'2.5' is not a whole number"},
        {{"usage", "--depth", "65"}, 2, "--depth: '65' is out of range; give a whole number from 0 to 64\n"},
        {{"usage", "-d", "x"}, 2, "--depth: 'x' is not a whole number"},
        {{"large", "--min", "12Q"}, 2, "--min: '12Q' is not a size; give a number and a unit such as 500M"},
        {{"dupes", "--min", "9E"}, 2, "--min: '9E' is too large"},
        {{"dupes", h + "/Documents", h + "/Videos", "--min", "1M"}, 0, ""},
        {{"dupes", missing, h + "/Videos", "--min", "1M"}, 1, "velarin: '" + missing + "': No such file or directory\n"},
        {{"dupes", "--link", "soft"}, 2, "--link"},
        {{"dupes", "--link", "hard", "--delete", "keep-oldest"}, 2, "--link"},
        {{"dupes", "--link", "hard", "--trash"}, 2, "--trash"},
        {{"junk", "a-folder"}, 2, "a-folder"},
        {{"large", h + "/Videos", h + "/Documents", "--min", "1M", "-n", "2"}, 0, ""},
        {{"large", missing, h + "/Videos", "--min", "1M"}, 1, "velarin: '" + missing + "': No such file or directory\n"},
        {{"usage", h + "/Videos", missing, h + "/Documents"}, 1, "velarin: '" + missing + "': No such file or directory\n"},
        {{"usage", h, "-d", "0", "-j"}, 0, ""},
    };
    for (const Case& c : cases) {
        Outcome o = m.run(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(o.status, c.status) << shown << o.err;
        if (c.err.empty()) {
            EXPECT_EQ(o.err, "") << shown;
        } else {
            EXPECT_NE(o.err.find(c.err), std::string::npos) << shown << "\n" << o.err;
        }
        if (c.status == 2) {
            EXPECT_TRUE(o.out.empty()) << shown << o.out;
        }
    }
    // Two folders, listed as one, largest first, cut by -n; a folder that is not there does not stop the others.
    const std::vector<std::string> two = lines(m.run({"large", h + "/Documents", h + "/Videos", "--min", "1M", "-n", "2"}).out),
                                   all = lines(m.run({"large", h, "--min", "1M", "-n", "2"}).out);
    ASSERT_EQ(two.size(), 3u);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(two[0], all[0]);
    EXPECT_EQ(two[1], all[1]);
    EXPECT_NE(two[0].find("film.mkv"), std::string::npos) << two[0];
    Outcome both = m.run({"usage", h + "/Videos", missing, h + "/Documents"});
    EXPECT_NE(both.out.find(h + "/Videos\n"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find(h + "/Documents\n"), std::string::npos) << both.out;
    EXPECT_LT(both.out.find(h + "/Videos\n"), both.out.find(h + "/Documents\n")) << "in the order given";
    // --min reads its units as du does, whatever --si says of the sizes shown: 1MB is less than a MiB.
    EXPECT_NE(m.run({"large", h + "/Documents", "--min", "1MB", "--si"}).out.find("2 files"), std::string::npos);
    EXPECT_NE(m.run({"large", h + "/Documents", "--min", "1.01M"}).out.find("0 files"), std::string::npos);
    const std::string help = m.run({"large", "--help"}).out;
    EXPECT_NE(help.find("powers of 1024"), std::string::npos) << help;
    EXPECT_NE(help.find("-n,--limit"), std::string::npos) << help;
}

// Startup items are named in the words of the system the host runs as; the channel keeps its own.
TEST(Commands, StartupKindsInTheWordsOfTheSystem) {
    Machine m;
    fs::create_directories(m.home + "/.config/autostart");
    std::ofstream(m.home + "/.config/autostart/notes.desktop") << "[Desktop Entry]\nType=Application\nName=Notes\nExec=/usr/bin/notes\n";
    Outcome o = m.run({"startup"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("autostart"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("loginItem"), std::string::npos) << o.out;
    EXPECT_NE(m.run({"startup", "--json"}).out.find(R"("kind":"loginItem")"), std::string::npos);
}

// Three copies of one content and two of another, with known ages.
struct Copies {
    explicit Copies(const Machine& m) : a{m.home + "/d/a1", m.home + "/d/a2", m.home + "/d/a3"}, b{m.home + "/d/b1", m.home + "/d/b2"} {
        const std::time_t ages[] = {1'600'000'000, 1'700'000'000, 1'650'000'000};
        for (int i = 0; i < 3; ++i) writeFile(a[i], 4096, 'a'), setModified(a[i], ages[i]);
        writeFile(b[0], 8192, 'b'), setModified(b[0], 1'500'000'000);
        writeFile(b[1], 8192, 'b'), setModified(b[1], 1'400'000'000);
    }
    std::string a[3], b[2];
};

TEST(Commands, DupesDeleteKeepsOneCopyOfEachGroup) {
    Machine m;
    Copies copies(m);
    // Without --yes and without a terminal to ask on, nothing goes.
    Outcome refused = m.run({"dupes", m.home + "/d", "--min", "1", "--delete", "keep-oldest"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    for (const std::string& p : {copies.a[0], copies.a[1], copies.a[2], copies.b[0], copies.b[1]}) EXPECT_TRUE(fs::exists(p));

    Outcome o = m.run({"dupes", m.home + "/d", "--min", "1", "--delete", "keep-oldest", "--yes"});
    EXPECT_EQ(o.status, 0) << o.err << o.out;
    EXPECT_NE(o.out.find("keep    2020-09-13  " + copies.a[0]), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Freed 16.0 KiB"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists(copies.a[0]));
    EXPECT_FALSE(fs::exists(copies.a[1]));
    EXPECT_FALSE(fs::exists(copies.a[2]));
    EXPECT_FALSE(fs::exists(copies.b[0]));
    EXPECT_TRUE(fs::exists(copies.b[1]));
}

TEST(Commands, DupesDeleteRefusesAChangedFileAndNeverTheLastCopy) {
    Machine m;
    Copies copies(m);
    Terminal terminal;
    Child child({"dupes", m.home + "/d", "--min", "1", "--delete", "keep-newest"}, m.env(), &terminal, {.in = true, .err = true});
    ASSERT_TRUE(terminal.waitFor("[y/N]")) << terminal.seen();
    // Between the scan and the answer: the copy to keep of one group goes, a copy of the other changes.
    fs::remove(copies.a[1]);
    setModified(copies.b[1], 1'800'000'000);
    terminal.type("y\n");
    Outcome o = child.wait();
    EXPECT_EQ(o.status, 1) << o.out << terminal.seen();
    EXPECT_NE(o.out.find("Not deleted"), std::string::npos) << o.out;
    EXPECT_EQ(fs::exists(copies.a[0]) + fs::exists(copies.a[2]), 1) << "exactly one copy of a is left";
    EXPECT_TRUE(fs::exists(copies.b[0]));
    EXPECT_TRUE(fs::exists(copies.b[1]));
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// --link replaces every copy but the oldest by a link to it, says which, and what it gave back; a copy
// changed between the scan and the answer is left as it was, named, and the exit is 1.
TEST(Commands, DupesLinkReplacesTheCopiesAndSaysWhatItCouldNot) {
    {
        Machine m;
        Copies copies(m);
        Outcome refused = m.run({"dupes", m.home + "/d", "--min", "1", "--link", "hard"});
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find("not replacing copies without --yes"), std::string::npos) << refused.err;
        EXPECT_NE(inodeOf(copies.a[1]), inodeOf(copies.a[0]));

        Outcome o = m.run({"dupes", m.home + "/d", "--min", "1", "--link", "hard", "--yes"});
        EXPECT_EQ(o.status, 0) << o.err << o.out;
        EXPECT_NE(o.out.find("link    "), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("Now hard links to the copy kept (3):"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("Gave back 16.0 KiB by linking 3 copies."), std::string::npos) << o.out;
        EXPECT_EQ(inodeOf(copies.a[1]), inodeOf(copies.a[0]));  // a[0] is the oldest
        EXPECT_EQ(inodeOf(copies.a[2]), inodeOf(copies.a[0]));
        EXPECT_EQ(inodeOf(copies.b[0]), inodeOf(copies.b[1]));  // b[1] is the oldest
        // They share now: a second run finds nothing to give back.
        Outcome again = m.run({"dupes", m.home + "/d", "--min", "1", "--link", "hard", "--yes"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("Nothing to replace."), std::string::npos) << again.out;
    }
    {
        Machine m;
        Copies copies(m);
        const ino_t before = inodeOf(copies.a[1]);
        Terminal terminal;
        Child child({"dupes", m.home + "/d", "--min", "1", "--link", "hard", "--json"}, m.env(), &terminal,
                    {.in = true, .err = true});
        ASSERT_TRUE(terminal.waitFor("[y/N]")) << terminal.seen();
        writeFile(copies.a[1], 4096, 'x');  // changed between the scan and the answer
        setModified(copies.a[1], 1'700'000'000);
        terminal.type("y\n");
        Outcome o = child.wait();
        EXPECT_EQ(o.status, 1) << o.out << terminal.seen();
        EXPECT_EQ(inodeOf(copies.a[1]), before);
        EXPECT_EQ(inodeOf(copies.a[2]), inodeOf(copies.a[0]));
        // The same outcome as JSON, after the scan's line.
        const std::vector<std::string> answers = lines(o.out);
        ASSERT_EQ(answers.size(), 2u) << o.out;
        EXPECT_NE(answers[1].find("\"failed\":[\"" + copies.a[1] + "\"]"), std::string::npos) << answers[1];
        EXPECT_NE(answers[1].find("\"linked\":[\""), std::string::npos) << answers[1];
        EXPECT_NE(answers[1].find("changed since it was scanned"), std::string::npos) << answers[1];
    }
}

// Several folders are compared in one scan: copies across them are found, a folder inside another is
// searched once, and its copies are not taken for copies of themselves.
TEST(Commands, DupesComparesSeveralFoldersAsOne) {
    Machine m;
    writeFile(m.home + "/x/a", 4096, 'a');
    writeFile(m.home + "/y/a", 4096, 'a');
    writeFile(m.home + "/y/in/b", 8192, 'b');
    writeFile(m.home + "/x/b", 8192, 'b');
    Outcome o = m.run({"dupes", m.home + "/x", m.home + "/y", m.home + "/y/in/", "--min", "1"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("2 copies of 4.0 KiB"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("2 copies of 8.0 KiB"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("2 groups, 12.0 KiB wasted"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("(4 files scanned)"), std::string::npos) << o.out;
}

// Sets a file's modification time to the nanosecond.
void setModifiedNs(const std::string& path, std::time_t seconds, long nanoseconds) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Keep newest and keep oldest decide by the time to the nanosecond, and the same way every time among
// copies of one time: the shortest path stays.
TEST(Commands, DupesKeepRulesGoByNanosecondsAndBreakTiesByTheShortestPath) {
    struct Case {
        const char* keep;
        std::vector<std::string> kept, gone;
    };
    const Case cases[] = {
        {"keep-oldest", {"/d/n/second", "/d/z/c"}, {"/d/n/first", "/d/deep/folder/c"}},
        {"keep-newest", {"/d/n/first", "/d/z/c"}, {"/d/n/second", "/d/deep/folder/c"}},
    };
    for (const Case& c : cases) {
        Machine m;
        writeFile(m.home + "/d/n/first", 4096, 'n');
        writeFile(m.home + "/d/n/second", 4096, 'n');
        setModifiedNs(m.home + "/d/n/first", 1'600'000'000, 200);  // the same second, 100 ns apart
        setModifiedNs(m.home + "/d/n/second", 1'600'000'000, 100);
        writeFile(m.home + "/d/deep/folder/c", 8192, 't');
        writeFile(m.home + "/d/z/c", 8192, 't');
        setModifiedNs(m.home + "/d/deep/folder/c", 1'500'000'000, 7);  // one moment
        setModifiedNs(m.home + "/d/z/c", 1'500'000'000, 7);
        Outcome o = m.run({"dupes", m.home + "/d", "--min", "1", "--delete", c.keep, "--yes"});
        EXPECT_EQ(o.status, 0) << c.keep << o.err << o.out;
        for (const std::string& p : c.kept) EXPECT_TRUE(fs::exists(m.home + p)) << c.keep << " " << p;
        for (const std::string& p : c.gone) EXPECT_FALSE(fs::exists(m.home + p)) << c.keep << " " << p;
    }
}

// --keep-in keeps every copy inside the folder, by whole names, and leaves a group with no copy in it.
TEST(Commands, DupesKeepInKeepsTheCopiesInsideTheFolder) {
    struct Case {
        const char* name;
        std::string folder;  // under home
    };
    const Case cases[] = {{"the folder", "/d/albums"}, {"with a trailing slash", "/d/albums/"}, {"through a link", "/link"}};
    for (const Case& c : cases) {
        Machine m;
        for (const char* p : {"/d/albums/a", "/d/albums/sub/a", "/d/albumsX/a", "/d/inbox/a"}) writeFile(m.home + p, 4096, 'a');
        for (const char* p : {"/d/other/b", "/d/inbox/b"}) writeFile(m.home + p, 8192, 'b');
        fs::create_directory_symlink(m.home + "/d/albums", m.home + "/link");
        Outcome o = m.run({"dupes", m.home + "/d", "--min", "1", "--keep-in", m.home + c.folder, "--yes"});
        EXPECT_EQ(o.status, 0) << c.name << o.err << o.out;
        for (const char* p : {"/d/albums/a", "/d/albums/sub/a", "/d/other/b", "/d/inbox/b"})
            EXPECT_TRUE(fs::exists(m.home + p)) << c.name << " " << p;
        for (const char* p : {"/d/albumsX/a", "/d/inbox/a"}) EXPECT_FALSE(fs::exists(m.home + p)) << c.name << " " << p;
    }

    // No group with a copy inside: nothing to delete, and said so.
    Machine m;
    for (const char* p : {"/d/x/a", "/d/y/a"}) writeFile(m.home + p, 4096, 'a');
    fs::create_directories(m.home + "/d/z");
    Outcome o = m.run({"dupes", m.home + "/d", "--min", "1", "--keep-in", m.home + "/d/z", "--yes"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Nothing to delete"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists(m.home + "/d/x/a") && fs::exists(m.home + "/d/y/a"));
}

TEST(Commands, JunkCleanDeletesTheChosenCategoriesOnly) {
    struct Case {
        std::vector<std::string> categories;
        std::vector<std::string> gone, kept;
    };
    const Case cases[] = {
        {{}, {"/home/.cache/app", "/sys/var/log/old.log.1", "/sys/var/crash/app.crash"},
         {"/home/.local/share/Trash/files/t", "/home/keep.txt"}},
        {{"trash"}, {"/home/.local/share/Trash/files/t"}, {"/home/.cache/app", "/sys/var/log/old.log.1", "/sys/var/crash/app.crash"}},
    };
    for (const Case& c : cases) {
        Machine m;
        writeFile(m.home + "/.cache/app/blob", 3000);
        writeFile(m.root + "/sys/var/log/old.log", 100);    // the live log, which a rotation left beside its old one
        writeFile(m.root + "/sys/var/log/old.log.1", 500);  // rotated: live logs are never junk
        // (a temporary file made now is in use for a day, so the temporary folder stays out of this)
        writeFile(m.root + "/sys/var/crash/app.crash", 700);
        writeFile(m.home + "/.local/share/Trash/files/t", 900);
        writeFile(m.home + "/keep.txt", 100);
        std::vector<std::string> args = {"junk", "--clean"};
        args.insert(args.end(), c.categories.begin(), c.categories.end());
        args.push_back("--yes");
        Outcome o = m.run(args);
        EXPECT_EQ(o.status, 0) << o.err << o.out;
        EXPECT_NE(o.out.find("Freed"), std::string::npos) << o.out;
        for (const std::string& p : c.gone) EXPECT_FALSE(fs::exists(m.root + p)) << p;
        for (const std::string& p : c.kept) EXPECT_TRUE(fs::exists(m.root + p)) << p;
    }
}

TEST(Commands, CtrlCStopsTheScanPrintsWhatItFoundAndExits130) {
    Machine m;
    // Many pairs of large sparse files: cheap to make, slow to compare.
    constexpr int kPairs = 200;
    for (int i = 0; i < kPairs; ++i)
        for (const char* copy : {"a", "b"}) {
            const std::string path = m.home + "/big/" + std::to_string(i) + copy;
            fs::create_directories(m.home + "/big");
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_EQ(::ftruncate(fd, (64 << 20) + i), 0);
            ::close(fd);
        }
    Terminal terminal;
    Child child({"dupes", m.home + "/big"}, m.env(), &terminal, {.err = true});
    ASSERT_TRUE(terminal.waitFor(" · ")) << "progress on the terminal: " << terminal.seen();
    ::usleep(1'500'000);
    ::kill(child.pid(), SIGINT);
    Outcome o = child.wait();
    terminal.waitFor("interrupted", 5);
    EXPECT_EQ(o.status, 130) << terminal.seen();
    EXPECT_NE(terminal.seen().find("interrupted"), std::string::npos) << terminal.seen();
    EXPECT_NE(o.out.find(" wasted ("), std::string::npos) << o.out;
    const std::size_t groups = lines(o.out).size() / 3;
    EXPECT_LT(groups, static_cast<std::size_t>(kPairs)) << "the scan ran to its end";
}

TEST(Commands, CtrlCAtTheQuestionEndsAtOnceAndDeletesNothing) {
    Machine m;
    writeFile(m.home + "/.cache/app/blob", 3000);
    Terminal terminal;
    Child child({"junk", "--clean", "userCache"}, m.env(), &terminal, {.in = true, .err = true});
    ASSERT_TRUE(terminal.waitFor("[y/N] ")) << terminal.seen();
    ::kill(child.pid(), SIGINT);
    terminal.type("y\n");  // typed after the Ctrl+C: not taken
    Outcome o = child.wait();
    terminal.waitFor("interrupted", 5);
    EXPECT_EQ(o.status, 130) << terminal.seen() << o.out;
    EXPECT_NE(terminal.seen().find("nothing was deleted"), std::string::npos) << terminal.seen();
    EXPECT_TRUE(fs::exists(m.home + "/.cache/app/blob"));
    EXPECT_EQ(o.out.find("Freed"), std::string::npos) << o.out;
}

TEST(Commands, CtrlCStopsADeletionAndSaysWhatWasLeft) {
    Machine m;
    // One folder of many small files, slow enough to remove that a Ctrl+C lands inside it, and a file.
    constexpr int kFiles = 40000;
    const std::string big = m.home + "/.cache/big";
    fs::create_directories(big);
    for (int i = 0; i < kFiles; ++i) {
        const int fd = ::open((big + "/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(fd, "v", 1), 1);  // the folder must be the largest item, so it goes first
        ::close(fd);
    }
    writeFile(m.home + "/.cache/small.bin", 10);
    Terminal terminal;
    Child child({"junk", "--clean", "userCache"}, m.env(), &terminal, {.in = true, .err = true});
    ASSERT_TRUE(terminal.waitFor("[y/N] ")) << terminal.seen();
    auto entries = [&] {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(big, ec); it != fs::directory_iterator(); it.increment(ec)) ++n;
        return n;
    };
    struct stat before {};
    ASSERT_EQ(::stat(big.c_str(), &before), 0);
    terminal.type("y\n");
    // The folder has begun to go: the deletion is running. Watched by its modification time, not by
    // listing it: a folder some process holds open is in use, and the clean would rightly leave it.
    auto changed = [&] {
        struct stat now {};
        return ::stat(big.c_str(), &now) != 0 || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
               now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
    };
    for (int waited = 0; !changed() && waited < 60000; ++waited) ::usleep(1000);
    ASSERT_TRUE(changed()) << "the deletion never began";
    ::kill(child.pid(), SIGINT);
    Outcome o = child.wait();
    EXPECT_EQ(o.status, 130) << terminal.seen() << o.out;
    EXPECT_NE(o.out.find("Cancelled: 0 removed, 2 not."), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Left as they were (2):"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Not deleted"), std::string::npos) << o.out;  // a cancel is no failure
    EXPECT_EQ(terminal.seen().find("error"), std::string::npos) << terminal.seen();
    EXPECT_TRUE(fs::exists(m.home + "/.cache/small.bin"));
    ASSERT_TRUE(fs::exists(big));
    EXPECT_GT(entries(), 0u);
}

TEST(Install, TreeHasWhatTheDesktopAndTheShellsNeed) {
    char dir[] = "/tmp/velarin-install-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string prefix = dir;
    const std::string command = "cmake --install '" VELARIN_BUILD_DIR "' --prefix '" + prefix + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string id = "com.corvane.velarin";
    std::vector<std::string> expected = {
        "/bin/velarin", "/share/applications/" + id + ".desktop",
        "/share/metainfo/" + id + ".metainfo.xml", "/share/man/man1/velarin.1.gz",
        "/share/doc/velarin/copyright", "/share/doc/velarin/changelog.gz", "/share/lintian/overrides/velarin",
        "/share/bash-completion/completions/velarin", "/share/zsh/vendor-completions/_velarin",
        "/share/fish/vendor_completions.d/velarin.fish", "/share/icons/hicolor/scalable/apps/" + id + ".svg",
        "/share/polkit-1/actions/" + id + ".policy"};
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        expected.push_back("/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + id + ".png");
    for (const std::string& f : expected) EXPECT_TRUE(fs::exists(prefix + f)) << f;

    // pkexec runs the packaged program's removal under Velarin's own action, whose prompt says why.
    std::ifstream policy(prefix + "/share/polkit-1/actions/" + id + ".policy");
    const std::string action((std::istreambuf_iterator<char>(policy)), {});
    EXPECT_NE(action.find("<action id=\"" + id + ".remove\">"), std::string::npos) << action;
    EXPECT_NE(action.find("exec.path\">/usr/bin/velarin<"), std::string::npos) << action;
    EXPECT_NE(action.find("exec.argv1\">privileged-remove<"), std::string::npos) << action;

    std::ifstream desktop(prefix + "/share/applications/" + id + ".desktop");
    std::string entry((std::istreambuf_iterator<char>(desktop)), {});
    // One main category, so that menus file the program in one place.
    EXPECT_NE(entry.find("\nCategories=System;Filesystem;\n"), std::string::npos) << entry;
    // The UI library lies in a folder of the program's own, where the dynamic linker never looks.
    bool library = false;
    for (const auto& e : fs::recursive_directory_iterator(prefix + "/lib"))
        library = library || (e.path().filename() == "libvelarin_app.so" && e.path().parent_path().filename() == "velarin");
    EXPECT_TRUE(library);
    EXPECT_EQ(std::system(("desktop-file-validate '" + prefix + "/share/applications/" + id + ".desktop'").c_str()), 0);
    EXPECT_EQ(std::system(("appstreamcli validate --no-net --pedantic '" + prefix + "/share/metainfo/" + id + ".metainfo.xml' >/dev/null").c_str()), 0);
    // The installed program finds its library, and its completions load in their shells.
    EXPECT_EQ(std::system(("'" + prefix + "/bin/velarin' --version >/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("bash -c 'source \"$0\" && complete -p velarin' '" + prefix + "/share/bash-completion/completions/velarin' >/dev/null").c_str()), 0);
    // The manual reads as a manual: its sections there, no line past 80 columns, and man has nothing to say of it.
    const std::string page = prefix + "/share/man/man1/velarin.1.gz";
    FILE* p = ::popen(("MANWIDTH=80 man --warnings -l '" + page + "' 2>&1").c_str(), "r");
    std::string manual;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) manual.append(buf, n);
    EXPECT_EQ(::pclose(p), 0);
    for (const char* section : {"NAME", "SYNOPSIS", "COMMANDS", "EXIT STATUS", "JSON OUTPUT", "EXAMPLES", "FILES", "SEE ALSO",
                                "velarin dupes", "--keep-in", "version"})
        EXPECT_NE(manual.find(section), std::string::npos) << section;
    for (const std::string& line : lines(manual)) {
        EXPECT_EQ(line.find("warning:"), std::string::npos) << line;
        std::size_t columns = 0;
        for (unsigned char ch : line) columns += (ch & 0xC0) != 0x80;
        EXPECT_LE(columns, 80u) << line;
    }
    fs::remove_all(prefix);
}

}  // namespace
