// What is deleted is what the user saw: every item a scan offers carries its identity and the host checks
// it just before it acts; the user's exclusions, stored or sent, hold when deleting as when scanning.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QSettings>
#include <filesystem>
#include <set>

#include "settings/stored_exclusions.h"
#include "host/process/engine_operations.h"
#include "host/scan/disk_analyzer.h"
#include "host/scan/exclusions.h"
#include "host/scan/large_files.h"
#include "protocol/methods.h"
#include "wire/standard_codec.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/scoped_env.h"

namespace {

namespace fs = std::filesystem;
namespace protocol = velarin::protocol;
namespace request = velarin::protocol::request;
using velarin::scan::Exclusions;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;

template <typename Record>
Record answered(wire::Value answer) {
    wire::MethodResponse reply = wire::StandardCodec::decodeResponse(wire::StandardCodec::encodeResponse(std::move(answer)));
    return protocol::decode<Record>(std::get<wire::Value>(reply));
}

const protocol::DiskNode* childNamed(const protocol::DiskNode& node, const std::string& name) {
    for (const protocol::DiskNode& c : node.children)
        if (c.name == name) return &c;
    return nullptr;
}

// A host whose stored exclusions are `stored`, as the Settings screen would have saved them.
class SeenHost : public ::testing::Test {
protected:
    SeenHost() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(box.dir("config")));
        store({});
    }
    void store(const std::vector<std::string>& patterns) {
        QSettings settings(QStringLiteral("Velarin"), QStringLiteral("Velarin"));
        settings.setValue(QString::fromLatin1(velarin::settings::kExclusionsKey.data()), velarin::settings::storedExclusions(patterns));
        settings.sync();
    }
    protocol::DeleteAnswer remove(request::DeleteItems r) {
        RecordingContext context;
        std::optional<protocol::Answer> answer = operations.work(protocol::WorkRequest(std::move(r)), context);
        return answered<protocol::DeleteAnswer>(protocol::encodeAnswer(std::move(*answer)));
    }
    protocol::DiskUsage analyse(const std::string& root, std::vector<std::string> exclude = {}) {
        RecordingContext context;
        std::optional<protocol::Answer> answer =
            operations.work(protocol::WorkRequest(request::AnalyzeDisk{root, 3, std::move(exclude)}), context);
        return answered<protocol::DiskUsage>(protocol::encodeAnswer(std::move(*answer)));
    }

    Sandbox box;
    velarin::EngineOperations operations;
};

TEST_F(SeenHost, TheAnalysisAndTheLargeFilesGiveEachItemTheIdentityItsStatusHad) {
    box.file("r/proj/a.bin", 8192);
    const std::string root = box.path("r");
    const protocol::DiskUsage usage = analyse(root);
    const protocol::DiskNode* proj = childNamed(usage.root, "proj");
    ASSERT_NE(proj, nullptr);
    ASSERT_EQ(proj->children.size(), 1u);
    const protocol::DiskNode& file = proj->children[0];
    for (const auto& [node, path] : {std::pair{&usage.root, root}, {proj, root + "/proj"}, {&file, root + "/proj/a.bin"}}) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(node->hasIdentity()) << path;
        EXPECT_EQ(request::asSeen(*node).identity, velarin::identityOf(st)) << path;
    }

    RecordingContext context;
    const auto large = std::get<protocol::LargeFiles>(velarin::scan::scanLargeFiles(root, 1, "/nowhere", context));
    ASSERT_EQ(large.items.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::lstat((root + "/proj/a.bin").c_str(), &st), 0);
    EXPECT_TRUE(large.items[0].hasIdentity);
    EXPECT_EQ(request::asSeen(large.items[0]).identity, velarin::identityOf(st));
}

// The folder or file the user ticked was renamed and another put in its place, or written since: what
// now has its name is not what was shown, and stays. What is still as seen goes.
TEST_F(SeenHost, AnItemSwappedOrWrittenSinceTheScanIsNotDeleted) {
    box.file("r/proj/old.bin", 4096);
    box.file("r/film.mkv", 4096);
    box.file("r/notes.txt", 4096);
    box.file("r/same/a.bin", 4096);
    const std::string root = box.path("r");
    const protocol::DiskUsage usage = analyse(root);
    std::vector<protocol::SeenItem> seen;
    for (const char* name : {"proj", "film.mkv", "notes.txt", "same"}) {
        const protocol::DiskNode* node = childNamed(usage.root, name);
        ASSERT_NE(node, nullptr) << name;
        seen.push_back(request::asSeen(*node));
    }

    fs::rename(root + "/proj", root + "/proj.moved");
    box.file("r/proj/new-work.doc", 5 << 20);
    fs::rename(root + "/film.mkv", root + "/film.old");
    box.file("r/film.mkv", 4096);
    ::usleep(10'000);
    velarin::testing::write(root + "/notes.txt", "written since");

    request::DeleteItems r;
    r.paths = {root + "/proj", root + "/film.mkv", root + "/notes.txt", root + "/same"};
    r.seen = seen;
    const protocol::DeleteAnswer answer = remove(r);
    EXPECT_EQ(std::set<std::string>(answer.failed.begin(), answer.failed.end()),
              (std::set<std::string>{root + "/proj", root + "/film.mkv", root + "/notes.txt"}));
    EXPECT_NE(answer.error.find("changed since it was scanned (it is another folder now)"), std::string::npos) << answer.error;
    EXPECT_NE(answer.error.find("modification time differs"), std::string::npos) << answer.error;
    EXPECT_TRUE(fs::exists(root + "/proj/new-work.doc"));
    EXPECT_TRUE(fs::exists(root + "/film.mkv"));
    EXPECT_TRUE(fs::exists(root + "/notes.txt"));
    EXPECT_FALSE(fs::exists(root + "/same"));
    EXPECT_GT(answer.freed, 0);
}

// An application and its leftovers go only as listed: a leftover put in place of the one shown stays.
TEST_F(SeenHost, AnUninstallRemovesOnlyWhatTheListingShowed) {
    velarin::testing::ScopedEnv profile{{"VELARIN_PROFILE", "macos"}};
    const std::string app = box.dir("Applications/Editor.app");
    box.file("Applications/Editor.app/Contents/editor", 4096);
    const std::string cache = box.file("Library/Caches/editor/blob", 4096);
    const std::string prefs = box.file("Library/Preferences/editor.plist", 100);
    request::UninstallApp r{{app, box.path("Library/Caches/editor"), prefs}, false, {}};
    for (const std::string& path : r.paths) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        r.seen.push_back({path, velarin::identityOf(st)});
    }
    fs::rename(box.path("Library/Caches/editor"), box.path("Library/Caches/editor.old"));
    box.file("Library/Caches/editor/other-work", 4096);

    RecordingContext context;
    std::optional<protocol::Answer> out = operations.work(protocol::WorkRequest(r), context);
    const auto answer = answered<protocol::DeleteAnswer>(protocol::encodeAnswer(std::move(*out)));
    EXPECT_EQ(answer.failed, std::vector<std::string>{box.path("Library/Caches/editor")});
    EXPECT_FALSE(fs::exists(app));
    EXPECT_FALSE(fs::exists(prefs));
    EXPECT_TRUE(fs::exists(box.path("Library/Caches/editor/other-work")));
    (void)cache;
}

// Once a caller sends identities, it must send one for every path: the one left out is refused.
TEST_F(SeenHost, APathWithoutItsIdentityIsRefusedWhenOthersHaveOne) {
    const std::string a = box.file("r/a.bin", 4096);
    const std::string b = box.file("r/b.bin", 4096);
    struct stat st {};
    ASSERT_EQ(::lstat(a.c_str(), &st), 0);
    request::DeleteItems r;
    r.paths = {a, b};
    r.seen = {{a, velarin::identityOf(st)}};
    const protocol::DeleteAnswer answer = remove(r);
    EXPECT_EQ(answer.failed, std::vector<std::string>{b});
    EXPECT_NE(answer.error.find("came without the identity"), std::string::npos) << answer.error;
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
}

// An exclusion keeps the item, whatever the caller sends: the stored ones are read by the host itself,
// a request may add its own, and a folder that holds anything excluded stays whole.
TEST_F(SeenHost, ExclusionsHoldWhenDeleting) {
    box.file("r/proj/keep/thesis.tex", 5 << 20);
    box.file("r/proj/build/out.o", 100 << 10);
    box.file("r/other/iso/disc.iso", 4096);
    box.file("r/loose.bin", 4096);
    const std::string root = box.path("r");
    fs::create_directory_symlink(root + "/proj", root + "/plink");
    struct Case {
        std::vector<std::string> stored, sent;
        std::string path;
        const char* says;  // nothing: deleted
    };
    const Case cases[] = {
        {{root + "/proj/keep"}, {}, root + "/proj", "holds “"},
        {{root + "/proj/keep"}, {}, root + "/proj/keep/thesis.tex", "is excluded"},
        {{}, {root + "/proj/keep"}, root + "/proj", "which is excluded"},
        // Written through a link, with doubled slashes and a "." in it: the same folder.
        {{root + "/plink//./keep/"}, {}, root + "/proj", "holds “"},
        {{"*.iso"}, {}, root + "/other", "disc.iso"},
        {{root + "/proj/keep"}, {}, root + "/loose.bin", nullptr},
    };
    for (const Case& c : cases) {
        store(c.stored);
        request::DeleteItems r;
        r.paths = {c.path};
        r.exclude = c.sent;
        const protocol::DeleteAnswer answer = remove(r);
        if (c.says == nullptr) {
            EXPECT_TRUE(answer.failed.empty()) << c.path << ": " << answer.error;
            continue;
        }
        EXPECT_EQ(answer.failed, std::vector<std::string>{c.path});
        EXPECT_NE(answer.error.find(c.says), std::string::npos) << c.path << ": " << answer.error;
        EXPECT_EQ(answer.freed, 0);
    }
    EXPECT_TRUE(fs::exists(root + "/proj/keep/thesis.tex"));
    EXPECT_TRUE(fs::exists(root + "/proj/build/out.o"));  // in a folder that holds something excluded
    EXPECT_TRUE(fs::exists(root + "/other/iso/disc.iso"));
    EXPECT_FALSE(fs::exists(root + "/loose.bin"));
}

// A stored exclusion that cannot be read means what it keeps cannot be told: nothing is deleted.
TEST_F(SeenHost, AnUnreadableStoredExclusionDeletesNothing) {
    const std::string a = box.file("r/a.bin", 4096);
    store({box.path("r/x/../a.bin")});
    request::DeleteItems r;
    r.paths = {a};
    RecordingContext context;
    EXPECT_THROW(operations.work(protocol::WorkRequest(r), context), protocol::ArgumentError);
    EXPECT_TRUE(fs::exists(a));
}

// Settings that are there but cannot be read keep out something unknown, which is not nothing.
TEST_F(SeenHost, UnreadableSettingsDeleteNothing) {
    const std::string a = box.file("r/a.bin", 4096);
    static constexpr char kDamaged[] = "[General\nexclusions=@ByteArray(\0\1";
    velarin::testing::write(box.path("config/Velarin/Velarin.conf"), std::string(kDamaged, sizeof kDamaged - 1));
    request::DeleteItems r;
    r.paths = {a};
    RecordingContext context;
    EXPECT_THROW(operations.work(protocol::WorkRequest(r), context), protocol::ArgumentError);
    EXPECT_TRUE(fs::exists(a));
}

TEST(ExclusionPaths, AreTidiedOrRefusedAndMatchTheFolderThroughALink) {
    Sandbox box;
    box.file("real/keep/a.bin", 10);
    box.file("real/b.bin", 10);
    fs::create_directory_symlink(box.path("real"), box.path("dlink"));
    {
        auto parsed = Exclusions::parse({box.path("x/../real/keep")});
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_NE(std::get<std::string>(parsed).find("“..”"), std::string::npos);
    }
    for (const std::string& written : {box.path("dlink/keep"), box.root() + "//real/./keep", box.path("real/keep/")}) {
        auto parsed = Exclusions::parse({written});
        ASSERT_TRUE(std::holds_alternative<Exclusions>(parsed)) << written;
        const auto exclude = std::make_shared<const Exclusions>(std::get<Exclusions>(parsed));
        EXPECT_TRUE(exclude->covers(box.path("real/keep/a.bin"))) << written;
        // A scan of the link: the folder is left out whatever path reaches it.
        RecordingContext context;
        const auto large = std::get<protocol::LargeFiles>(
            velarin::scan::scanLargeFiles(box.path("dlink"), 1, "/nowhere", context, false, {}, exclude));
        ASSERT_EQ(large.items.size(), 1u) << written;
        EXPECT_EQ(large.items[0].name, "b.bin");
    }
}

// The excluded folder mounted a second time inside the scanned one is still that folder.
TEST(ExclusionPaths, HoldThroughABindMount) {
    Sandbox box;
    box.file("keep/secret.bin", 10);
    box.file("scan/b.bin", 10);
    const std::string view = box.dir("scan/view");
    if (::mount(box.path("keep").c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount needs administrator rights: " << std::strerror(errno);
    const auto exclude = std::make_shared<const Exclusions>(std::get<Exclusions>(Exclusions::parse({box.path("keep")})));
    RecordingContext context;
    const auto large = std::get<protocol::LargeFiles>(
        velarin::scan::scanLargeFiles(box.path("scan"), 1, "/nowhere", context, false, {}, exclude));
    ::umount2(view.c_str(), MNT_DETACH);
    std::set<std::string> names;
    for (const protocol::FileItem& item : large.items) names.insert(item.name);
    EXPECT_EQ(names, std::set<std::string>{"b.bin"});
}

}  // namespace
