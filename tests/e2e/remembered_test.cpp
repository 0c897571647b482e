// What the program remembers between runs, through the built program on a throwaway home: the saved
// analysis printed without walking, and the folders that changed since an earlier analysis.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "tests/e2e/process.h"

namespace {

using e2e::Outcome;
namespace fs = std::filesystem;

// Each instance owns a fresh folder under /tmp that its destructor deletes. Successive run() calls
// share the same home, so whatever one run saves on disk is what the next can find.
class RememberingHome {
public:
    RememberingHome() {
        // This has to be a writable array, because mkdtemp replaces the X's in place with the
        // unique suffix.
        char dir[] = "/tmp/velarin-remembers-XXXXXX";
        EXPECT_NE(::mkdtemp(dir), nullptr);
        root = dir;
        home = root + "/home";
        fs::create_directories(home);
        fs::create_directories(root + "/tmp");
    }
    ~RememberingHome() { fs::remove_all(root); }

    // The list is the child's whole environment, not an addition to the test's own, so no variable
    // of the developer's session reaches the program. Home, configuration, runtime and temporary
    // paths all point inside root.
    Outcome run(std::vector<std::string> args) const {
        return e2e::run(args, {"HOME=" + home, "TMPDIR=" + root + "/tmp", "XDG_CONFIG_HOME=" + home + "/.config",
                               "XDG_RUNTIME_DIR=" + root + "/tmp", "VELARIN_PROFILE=linux", "PATH=/usr/bin:/bin",
                               "LANG=C.UTF-8", "TZ=UTC"});
    }
    // Calling this again for the same path truncates and rewrites the file, which is how a test
    // shrinks one.
    std::string file(const std::string& rel, std::size_t size) const {
        const fs::path p = home + "/" + rel;
        fs::create_directories(p.parent_path());
        e2e::writeFile(p.string(), size, 'r');
        return p.string();
    }

    std::string root, home;
};

// Drops the field together with its trailing comma, so cached JSON can be compared byte for byte
// with fresh JSON, which has no such field.
std::string withoutDate(const std::string& json) { return std::regex_replace(json, std::regex(R"("analysed":[0-9]+,)"), ""); }

TEST(Remembered, CachedWithoutASavedAnalysisSaysSoAndExitsOne) {
    RememberingHome h;
    h.file("data/a/one", 40'000);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"usage", h.home + "/data", "--cached"},
                                                 {"usage", h.home + "/data", "--cached", "--json"}}) {
        const Outcome o = h.run(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("no saved analysis of " + h.home + "/data"), std::string::npos) << o.err;
    }
    // Asking made nothing.
    EXPECT_FALSE(fs::exists(h.home + "/.local/state/velarin/analyses.db"));
}

TEST(Remembered, CachedPrintsTheSavedAnalysisAsTheFreshOneAnsweredWithItsDate) {
    RememberingHome h;
    h.file("data/a/one", 40'000);
    h.file("data/a/deep/two", 90'000);
    h.file("data/b/three", 10'000);
    const std::string data = h.home + "/data";
    // An ordinary run also saves its analysis; the cached runs below depend on these two having
    // happened first.
    const Outcome fresh = h.run({"usage", data, "-d", "2", "--json"});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    const Outcome freshShallow = h.run({"usage", data, "-d", "1", "--json"});
    ASSERT_EQ(freshShallow.status, 0) << freshShallow.err;
    // The shallower analysis came after, but the deeper one still serves the deeper question.
    fs::remove_all(data + "/a");  // and nothing is walked: what was saved is printed
    const Outcome cached = h.run({"usage", data, "-d", "2", "--cached", "--json"});
    ASSERT_EQ(cached.status, 0) << cached.err;
    // The date must directly follow the version and have exactly ten digits, which fits Unix time
    // in seconds; milliseconds would have thirteen and fail.
    EXPECT_TRUE(std::regex_search(cached.out, std::regex(R"(^\{"version":"[^"]+","analysed":[0-9]{10},)"))) << cached.out;
    EXPECT_EQ(withoutDate(cached.out), fresh.out);
    const Outcome shallow = h.run({"usage", data, "-d", "1", "--cached", "--json"});
    EXPECT_EQ(withoutDate(shallow.out), freshShallow.out);

    const Outcome text = h.run({"usage", data, "-d", "2", "--cached"});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(std::regex_search(text.out, std::regex(R"(^As of 20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2})"))) << text.out;
    // The folder is gone from disk by now, so its name can only come from the saved analysis.
    EXPECT_NE(text.out.find("deep/"), std::string::npos) << text.out;
    // Depths 1 and 2 are saved; asking for 3 must fail rather than print a shallower answer.
    EXPECT_FALSE(h.run({"usage", data, "-d", "3", "--cached"}).status == 0) << "nothing saved that deep";

    // Private: only the user may read what was remembered.
    struct stat st {};
    ASSERT_EQ(::stat((h.home + "/.local/state/velarin").c_str(), &st), 0);
    // The mask leaves only the permission bits, since st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((h.home + "/.local/state/velarin/analyses.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Remembered, SinceListsWhatGrewShrankAppearedAndWentLargestFirst) {
    RememberingHome h;
    const std::string data = h.home + "/data";
    h.file("data/grows/f", 100'000);
    h.file("data/shrinks/f", 400'000);
    h.file("data/goes/f", 50'000);
    h.file("data/stays/f", 20'000);
    // Although this run fails, it must still save its analysis: the next --since run has no other
    // one to compare with.
    const Outcome first = h.run({"usage", data, "--since", "last"});
    EXPECT_EQ(first.status, 1) << "nothing to compare with yet";
    EXPECT_NE(first.err.find("no earlier analysis"), std::string::npos) << first.err;

    h.file("data/grows/g", 900'000);
    h.file("data/shrinks/f", 100'000);
    fs::remove_all(data + "/goes");
    h.file("data/new/f", 30'000);
    const Outcome json = h.run({"usage", data, "--since", "last", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // Sizes are space on disk; what is checked is the order, the signs and the folders that came and went.
    const std::regex change(R"re(\{"after":([0-9]+),"before":([0-9]+),"path":"([^"]+)"\})re");
    std::vector<std::string> paths;
    std::vector<std::int64_t> magnitudes;
    for (auto it = std::sregex_iterator(json.out.begin(), json.out.end(), change); it != std::sregex_iterator(); ++it) {
        const std::int64_t after = std::stoll((*it)[1]), before = std::stoll((*it)[2]);
        const std::string path = (*it)[3];
        // Cutting off the data prefix leaves "/grows" for a subfolder and an empty string for the
        // analysed folder itself.
        paths.push_back(path.substr(data.size()));
        magnitudes.push_back(after > before ? after - before : before - after);
        if (path == data + "/new") {
            EXPECT_EQ(before, 0);
        }
        if (path == data + "/goes") {
            EXPECT_EQ(after, 0);
        }
        if (path == data + "/grows") {
            EXPECT_GT(after, before);
        }
        if (path == data + "/shrinks") {
            EXPECT_LT(after, before);
        }
    }
    // By bytes written: grows gains 900,000; the whole folder goes from 570,000 to 1,150,000, a
    // gain of 580,000; shrinks loses 300,000; goes loses 50,000; new gains 30,000. The unchanged
    // stays is not listed. The gaps are wide enough that rounding to disk blocks keeps this order.
    EXPECT_EQ(paths, (std::vector<std::string>{"/grows", "", "/shrinks", "/goes", "/new"})) << json.out;
    // Walking backwards, the magnitudes must never decrease, so equal neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(magnitudes.rbegin(), magnitudes.rend()));
    EXPECT_TRUE(json.out.starts_with(R"({"version":")")) << json.out;

    // Nothing changed since the analysis just made.
    const Outcome again = h.run({"usage", data, "--since", "last"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("Nothing changed since"), std::string::npos) << again.out;
    const Outcome text = h.run({"usage", data, "--since", "2000-01-01"});
    EXPECT_EQ(text.status, 1) << "nothing saved that long ago";
}

}  // namespace
