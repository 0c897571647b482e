/*
 * Runs the built command-line program as a separate process and judges it by exit status, standard
 * output and standard error. A successful call prints one JSON answer on standard output; progress
 * events and error texts go to standard error, so scripts can parse the answer alone. Tests that
 * scan build their own temporary tree and point the program at it through HOME and other
 * environment variables. The last tests hold the help, manual page and shell completions to the
 * same contract.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/file_types.h"
#include "tests/e2e/process.h"

namespace {

using e2e::Outcome;
using e2e::writeFile;

// Runs the real program with no display at all, as a script would.
Outcome run(std::vector<std::string> args, const std::string& home = "/home/cli-test",
            const std::vector<std::string>& moreEnv = {}) {
    std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    return e2e::run(args, env);
}

TEST(CommandLine, AnswersAsOneLineOfJson) {
    Outcome home = run({"call", "homeDir"});
    EXPECT_EQ(home.status, 0) << home.err;
    // The answer is a bare JSON string, quotes included, ended by one newline. The folder comes
    // from HOME, and nothing here creates it.
    EXPECT_EQ(home.out, "\"/home/cli-test\"\n");

    Outcome cancel = run({"call", "cancel", "{}"});
    EXPECT_EQ(cancel.status, 0) << cancel.err;
    EXPECT_EQ(cancel.out, "true\n");

    // Quotes and bytes that are not UTF-8 survive into the answer's display form.
    Outcome odd = run({"call", "homeDir"}, "/home/\"q\"/caf\xe9");
    // The lone byte E9 begins a UTF-8 sequence that never continues, so it becomes U+FFFD. That
    // character is expected as itself, not as a JSON escape, while the quotes are escaped.
    EXPECT_EQ(odd.out, "\"/home/\\\"q\\\"/caf\\ufffd\"\n");
}

TEST(CommandLine, MeasuresThroughTheRealHost) {
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/velarin-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/f";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    // The length is deliberately not a whole number of blocks, so length and space on disk differ:
    // with 4096-byte blocks, 12345 bytes take four of them, or 16384 bytes.
    const std::string data(12345, 'v');
    ASSERT_EQ(::write(fd, data.data(), data.size()), 12345);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    Outcome o = run({"call", "--events", "sizeOf", "{\"path\":\"" + std::string(dir) + "\"}"});
    ::unlink(file.c_str());
    ::rmdir(dir);
    EXPECT_EQ(o.status, 0) << o.err;
    // Space on disk: the file's allocated blocks.
    EXPECT_EQ(o.out, "{\"size\":" + std::to_string(st.st_blocks * 512) + "}\n");
}

TEST(CommandLine, ScansASandboxMachine) {
    char dir[] = "/tmp/velarin-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string m = dir;
    writeFile(m + "/home/Library/Caches/app/blob", 3000);
    writeFile(m + "/home/.npm/_cacache/index", 200);
    writeFile(m + "/sys/Applications/App.app/Contents/Resources/de.lproj/L", 40);
    writeFile(m + "/home/Documents/a.iso", 1 << 20, 'x');
    writeFile(m + "/home/Documents/copy.iso", 1 << 20, 'x');
    // A third identical copy, but hidden. The scans below must pass over it: it would otherwise
    // turn up among the large files and raise the wasted space from one copy to two.
    writeFile(m + "/home/Documents/.secret.iso", 1 << 20, 'x');
    // The profile selects the macOS layout whatever system runs the test, and the system root
    // makes /Applications resolve inside the sandbox. Together with HOME this keeps the scans, and
    // the later emptying of the Trash, away from the real machine.
    const std::vector<std::string> env = {"TMPDIR=" + m + "/tmp/", "VELARIN_SYSROOT=" + m + "/sys", "VELARIN_PROFILE=macos"};
    const std::string home = m + "/home";
    // Space on disk: the three junk items, a few bytes each, take a block apiece.
    std::int64_t junkSpace = 0;
    for (const std::string& f : {m + "/home/Library/Caches/app/blob", m + "/home/.npm/_cacache/index",
                                 m + "/sys/Applications/App.app/Contents/Resources/de.lproj/L"}) {
        struct stat st {};
        // The expected sum is measured, not written down, because allocation depends on the file
        // system holding the temporary folder.
        ASSERT_EQ(::lstat(f.c_str(), &st), 0);
        junkSpace += static_cast<std::int64_t>(st.st_blocks) * 512;
    }
    const std::string total = std::to_string(junkSpace);

    Outcome junk = run({"call", "--events", "scanJunk"}, home, env);
    EXPECT_EQ(junk.status, 0) << junk.err;
    // Items are reported at the level a user would remove: the cache folder "app" rather than the
    // blob in it, and a language folder named together with its application.
    for (const std::string& expected : {"\"path\":\"" + home + "/Library/Caches/app\"", std::string("\"name\":\"~/.npm/_cacache\""),
                                        std::string("\"name\":\"App.app \u00b7 de.lproj\""), "\"total\":" + total,
                                        std::string("\"count\":3")})
        EXPECT_NE(junk.out.find(expected), std::string::npos) << expected << " in " << junk.out;
    // The forced final event closes the stream before the answer.
    EXPECT_NE(junk.err.find("{\"bytes\":" + total + ",\"count\":3,\"path\":\"\",\"task\":\"junk\"}"), std::string::npos) << junk.err;

    Outcome large = run({"call", "scanLargeFiles", "{\"minSize\":1048576}"}, home, env);
    EXPECT_EQ(large.status, 0) << large.err;
    // Five files lie under home at this point, yet only two count as scanned.
    EXPECT_NE(large.out.find("\"scanned\":2"), std::string::npos) << large.out;  // home is the default root
    EXPECT_EQ(large.out.find(".secret"), std::string::npos) << large.out;

    Outcome dupes = run({"call", "scanDuplicates", "{}"}, home, env);
    EXPECT_EQ(dupes.status, 0) << dupes.err;
    // Two visible copies of 1048576 bytes waste one of them: the first is needed, the second is
    // surplus.
    EXPECT_NE(dupes.out.find("\"wasted\":1048576"), std::string::npos) << dupes.out;
    EXPECT_NE(dupes.out.find(home + "/Documents/a.iso"), std::string::npos) << dupes.out;

    // Applications of the sandbox machine, and an emptied Trash.
    writeFile(m + "/sys/Applications/Tool.app/Contents/MacOS/Tool", 4096);
    // Added only now, because the totals and counts expected from the scans above were worked out
    // without these files.
    writeFile(m + "/home/.Trash/old.bin", 500);
    struct stat old {};
    // Measured before the call, since the file is gone afterwards. The freed amount is space on
    // disk, so 500 bytes count as 4096 where blocks have that size.
    ASSERT_EQ(::lstat((m + "/home/.Trash/old.bin").c_str(), &old), 0);
    Outcome apps = run({"call", "listApps"}, home, env);
    EXPECT_EQ(apps.status, 0) << apps.err;
    EXPECT_NE(apps.out.find("\"name\":\"Tool\""), std::string::npos) << apps.out;
    EXPECT_NE(apps.out.find("\"size\":4096"), std::string::npos) << apps.out;
    Outcome trash = run({"call", "emptyTrash"}, home, env);
    EXPECT_EQ(trash.out, "{\"error\":\"\",\"failed\":[],\"freed\":" + std::to_string(old.st_blocks * 512) +
                             ",\"inTrash\":[],\"inTrashBytes\":0}\n")
        << trash.err;

    std::filesystem::remove_all(m);
}

TEST(CommandLine, DesktopRequestsWithoutADesktop) {
    // No window system: nothing to show, nothing chosen, and no error.
    EXPECT_EQ(run({"call", "revealPath", "{\"path\":\"/no/such/thing\"}"}).out, "true\n");
    EXPECT_EQ(run({"call", "openPath", "{\"path\":\"/no/such/thing\"}"}).out, "true\n");
    EXPECT_EQ(run({"call", "pickFolder"}).out, "null\n");
}

TEST(CommandLine, ExitStatusesTellWhatWentWrong) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* errorMentions;
    };
    // Status 3 means the method is unknown, with or without options before it; status 2 means the
    // command line itself is wrong, including arguments that do not parse as JSON.
    const Case cases[] = {
        {{"call", "nosuch"}, 3, "not implemented"},
        {{"call", "--events", "frob"}, 3, "not implemented"},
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
        // A failure leaves standard output empty, so a script reading it can't mistake an error
        // for an answer.
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

// A scan given an argument of the wrong type is refused by the host: it does not scan the home folder
// instead.
TEST(CommandLine, ScansRefuseArgumentsOfTheWrongType) {
    char dir[] = "/tmp/velarin-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string home = dir;
    // Two equal files in the home folder, the default root, give a scan that wrongly fell back to
    // it something to report, so the mistake would show as an answer.
    writeFile(home + "/big.iso", 1 << 20, 'x');
    writeFile(home + "/copy.iso", 1 << 20, 'x');
    // Each text is valid JSON, so it passes the command line's own check (status 2) and reaches
    // the host, which answers with status 4. Numbers in quotes are not converted, and a single
    // string does not stand in for a list.
    const std::pair<const char*, const char*> cases[] = {
        {"scanLargeFiles", R"({"root":5,"minSize":1})"}, {"scanLargeFiles", R"({"root":["/x"],"minSize":1})"},
        {"scanLargeFiles", R"({"minSize":"1"})"},       {"scanDuplicates", R"({"root":5})"},
        {"analyzeDisk", R"({"path":5})"},               {"analyzeDisk", R"({"depth":"9"})"},
        {"sizeOf", R"({"path":5})"},                    {"scanJunk", R"({"exclude":"/x"})"},
    };
    for (const auto& [method, json] : cases) {
        Outcome o = run({"call", method, json}, home);
        EXPECT_EQ(o.status, 4) << method << " " << json << ": " << o.out;
        EXPECT_NE(o.err.find("bad-arguments"), std::string::npos) << method << " " << json << ": " << o.err;
        EXPECT_TRUE(o.out.empty()) << method << " " << json << ": " << o.out;
    }
    std::filesystem::remove_all(home);
}

TEST(CommandLine, HelpExplainsTheContract) {
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"call", "--events", "ARGS_JSON", "Exit status", "not implemented"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// --type takes the kinds the host filters by: the help names each with the extensions it stands for, the
// manual page says the same, and every shell's completion offers exactly those kinds.
TEST(CommandLine, TypeOptionListsTheKindsTheHostAccepts) {
    Outcome help = run({"large", "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    auto read = [](const std::string& name) {
        // A file that can't be opened reads as empty text, so the searches below fail for it
        // instead of passing unnoticed.
        std::ifstream in(VELARIN_BUILD_DIR "/packaging/docs/" + name);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string page = read("velarin.1");
    std::string kinds;
    for (std::string_view type : velarin::protocol::kFileTypes) {
        // Builds the wording expected in both texts: a kind "k" with extensions "a" and "b" gives
        // "k (a, b)", and a kind without extensions gets the catch-all phrase.
        std::string described = std::string(type) + " (";
        std::string extensions;
        for (std::string_view ext : velarin::protocol::extensionsOf(type))
            extensions += (extensions.empty() ? "" : ", ") + std::string(ext);
        described += (extensions.empty() ? "any other extension, or none" : extensions) + ")";
        EXPECT_NE(help.out.find(described), std::string::npos) << described << " in " << help.out;
        EXPECT_NE(page.find(described), std::string::npos) << described;
        // Joined with single spaces in the order of kFileTypes. The completions are searched for
        // this whole run of text, so they must list the kinds in that order and with that spacing;
        // a new kind has to be added there too.
        kinds += (kinds.empty() ? "" : " ") + std::string(type);
    }
    // What the JSON answer holds is narrowed too: the help must not say otherwise.
    EXPECT_EQ(help.out.find("of this kind (in the listing; --json prints the whole answer)"), std::string::npos) << help.out;
    for (const char* completion : {"velarin.bash", "_velarin", "velarin.fish"})
        EXPECT_NE(read(completion).find(kinds), std::string::npos) << completion << " offers other kinds than " << kinds;
}

}  // namespace
