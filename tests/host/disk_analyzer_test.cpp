#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>

#include "host/scan/disk_analyzer.h"
#include "host/scan/duplicates.h"
#include "host/scan/large_files.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/recording_context.h"
#include "tests/fixtures/sandbox.h"
#include "wire/json.h"
#include "wire/standard_codec.h"

using namespace velarin::scan;
using velarin::testing::allocatedFile;
using velarin::testing::duBytes;
using velarin::testing::onDisk;
using velarin::testing::RecordingContext;
using velarin::testing::Sandbox;
using wire::Value;

namespace {

// The answer as the other side of the channel reads it: encoded in a reply, then decoded.
Value analyzed(const std::string& root, std::int64_t depth, velarin::OperationContext& context) {
    wire::MethodResponse reply = wire::StandardCodec::decodeResponse(
        wire::StandardCodec::encodeResponse(velarin::protocol::encode(analyzeDisk(root, depth, context))));
    return std::get<Value>(reply);
}

const Value& at(const Value& v, std::string_view key) {
    static const Value missing;
    const Value* found = v.find(key);
    return found ? *found : missing;
}

const wire::List& kids(const Value& v) { return *at(v, "children").asList(); }

// A chain of `levels` folders named "d", each made relative to the one above so that the chain can go
// beyond PATH_MAX, with a file of `size` bytes at the bottom. Removed bottom up through "..", which
// std::filesystem cannot do for paths that long.
class DeepChain {
public:
    DeepChain(int levels, std::int64_t size) : levels_(levels) {
        int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            ::mkdirat(fd, "d", 0755);
            int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string data(static_cast<std::size_t>(size), 'v');
        if (file < 0 || ::write(file, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::abort();
        ::close(file);
        ::close(fd);
    }
    ~DeepChain() {
        int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels_ && fd >= 0; ++i) {
            int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        ::unlinkat(fd, "f", 0);
        for (int i = 0; i < levels_ && fd >= 0; ++i) {
            int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            ::unlinkat(up, "d", AT_REMOVEDIR);
            fd = up;
        }
        ::close(fd);
    }
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;

    const std::string& root() const { return root_; }

private:
    Sandbox box_;
    std::string root_ = box_.dir("chain");
    int levels_;
};

const Value* child(const Value& v, std::string_view name) {
    for (const Value& c : kids(v))
        if (at(c, "name") == Value(name)) return &c;
    return nullptr;
}

TEST(AnalyzeDisk, BuildsTheTreeToTheRequestedDepth) {
    Sandbox box;
    box.file("top.bin", 5);
    box.file("a/b/c/deep.bin", 100);
    box.file("a/b/mid.bin", 10);
    box.file(".hidden/h", 1);
    box.file("X.app/Contents/bin", 2);
    box.dir("empty/inner");
    box.symlink(box.path("a"), "link");
    RecordingContext context;

    Value r = analyzed(box.root(), 2, context);
    EXPECT_EQ(at(r, "path"), Value(box.root()));
    EXPECT_EQ(at(r, "size"), Value(duBytes(box.root())));
    EXPECT_EQ(at(r, "files"), Value(5));
    EXPECT_EQ(at(r, "scanned"), Value(5));
    EXPECT_EQ(at(r, "cancelled"), Value(false));
    EXPECT_EQ(child(r, "empty"), nullptr);  // empty folders never appear
    EXPECT_EQ(child(r, "link"), nullptr);   // links add nothing

    const Value* top = child(r, "top.bin");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(at(*top, "isDir"), Value(false));
    EXPECT_EQ(at(*top, "files"), Value(1));
    EXPECT_EQ(at(*top, "path"), Value(box.path("top.bin")));

    const Value* a = child(r, "a");
    ASSERT_NE(a, nullptr);
    const Value* b = child(*a, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(at(*b, "size"), Value(duBytes(box.path("a/b"))));
    EXPECT_EQ(at(*b, "files"), Value(2));
    EXPECT_EQ(at(*b, "isDir"), Value(true));
    EXPECT_TRUE(kids(*b).empty());  // level 3 and below is summed into level 2
    EXPECT_EQ(at(*b, "path"), Value(box.path("a/b")));
    EXPECT_EQ(at(kids(r).front(), "name"), Value("a"));  // largest first

    for (std::int64_t depth : {0, -1}) {
        Value flat = analyzed(box.root(), depth, context);
        EXPECT_EQ(at(flat, "size"), Value(duBytes(box.root())));
        EXPECT_TRUE(kids(flat).empty());
    }
    Value one = analyzed(box.root(), 1, context);
    EXPECT_TRUE(kids(*child(one, "a")).empty());
    EXPECT_EQ(at(*child(one, "a"), "files"), Value(2));
}

TEST(AnalyzeDisk, KeepsFortyChildrenAndFoldsTheRest) {
    for (bool smallestEmpty : {false, true}) {
        Sandbox box;
        std::int64_t folded = 0;
        for (int i = 1; i <= 45; ++i) {
            const std::string f = allocatedFile(box.path("f" + std::to_string(i)), (smallestEmpty && i <= 5) ? 0 : i * 8192);
            if (i <= 5) folded += onDisk(f);
        }
        RecordingContext context;
        Value r = analyzed(box.root(), 3, context);
        const wire::List& list = kids(r);
        if (smallestEmpty) {
            EXPECT_EQ(list.size(), 40u);
            for (const Value& c : list) EXPECT_EQ(c.find("isOther"), nullptr);
        } else {
            ASSERT_EQ(list.size(), 41u);
            const Value& other = list.back();
            EXPECT_EQ(other, Value(wire::Map{{"name", "\u2026"}, {"path", ""}, {"size", folded}, {"files", 0},
                                             {"isDir", false}, {"children", wire::List{}}, {"isOther", true}}));
        }
        EXPECT_EQ(at(list.front(), "size"), Value(onDisk(box.path("f45"))));
    }
}

TEST(AnalyzeDisk, NeverEntersMountedVolumesOrDevices) {
    Sandbox box;
    ::setenv("VELARIN_SYSROOT", box.root().c_str(), 1);
    box.file("Volumes/External/huge", 1000);
    box.file("System/Volumes/Data/huge", 1000);
    box.file("private/var/vm/swapfile", 1000);
    box.file("dev/disk", 1000);
    box.file("System/Library/kept", 7);
    box.file("private/var/log/kept", 3);
    RecordingContext context;
    Value r = analyzed(box.root(), 5, context);
    ::unsetenv("VELARIN_SYSROOT");
    std::int64_t kept = duBytes({box.path("System/Library"), box.path("private/var/log")});
    for (const char* folder : {"", "System", "private", "private/var"}) kept += onDisk(box.path(folder));
    EXPECT_EQ(at(r, "size"), Value(kept));
    EXPECT_EQ(child(r, "Volumes"), nullptr);
    EXPECT_EQ(child(r, "dev"), nullptr);
}

TEST(AnalyzeDisk, ReportsProgressAndStopsWhenCancelled) {
    Sandbox box;
    for (int i = 0; i < 4100; ++i) box.file("many/f" + std::to_string(i), 1);
    RecordingContext context;
    Value r = analyzed(box.root(), 2, context);
    ASSERT_EQ(context.events.size(), 3u);  // every 2000th file, then the forced final one
    EXPECT_EQ(context.events[0].count, 2000);
    EXPECT_FALSE(context.events[0].force);
    EXPECT_EQ(context.events[2].path, "");
    EXPECT_EQ(context.events[2].count, 4100);
    EXPECT_EQ(context.events[2].bytes, duBytes(box.root()));
    EXPECT_TRUE(context.events[2].force);

    RecordingContext cancelling;
    cancelling.cancelAfterPolls = 101;
    Value partial = analyzed(box.root(), 2, cancelling);
    EXPECT_EQ(at(partial, "cancelled"), Value(true));
    EXPECT_EQ(at(partial, "scanned"), Value(100));  // "many" itself took one poll
    ASSERT_FALSE(cancelling.events.empty());
    EXPECT_TRUE(cancelling.events.back().force);
}

// Sparse files, hard links across folders, and folders' own blocks: the tree adds up to what du says,
// each file once, under the first of its names in walk order.
TEST(AnalyzeDisk, SizesAreSpaceOnDiskAsDuCountsIt) {
    Sandbox box;
    box.file("img/disk.img", std::int64_t{60} << 30, /*sparse=*/true);  // 60 GiB long, nothing written
    box.file("img/written", 100'000);
    box.file("a/data", 300'000);
    box.dir("b/deep/er");
    std::filesystem::create_hard_link(box.path("a/data"), box.path("a/twice"));
    std::filesystem::create_hard_link(box.path("a/data"), box.path("b/deep/er/again"));
    box.file("a/plain", 5000);
    box.file("b/own", 5000);
    box.symlink(box.path("a/data"), "b/link");
    box.file(".hidden/x", 10);
    RecordingContext context;
    for (std::int64_t depth : {1, 3}) {
        Value r = analyzed(box.root(), depth, context);
        EXPECT_EQ(at(r, "size"), Value(duBytes(box.root()))) << depth;
        EXPECT_EQ(at(r, "files"), Value(6)) << depth;  // disk.img, written, data (once), plain, own, x
        for (const char* name : {"img", "a", "b"}) ASSERT_NE(child(r, name), nullptr) << name << " " << wire::toJson(r);
        EXPECT_EQ(at(*child(r, "img"), "size"), Value(duBytes(box.path("img")))) << depth;
        EXPECT_LT(*at(*child(r, "img"), "size").asInt(), 1 << 20) << depth;
        // The linked file counts in exactly one of the two folders.
        EXPECT_EQ(*at(*child(r, "a"), "size").asInt() + *at(*child(r, "b"), "size").asInt(),
                  duBytes({box.path("a"), box.path("b")}))
            << depth;
    }
}

// A root that is missing, a file, or closed to the user is an error that says which, for every scan
// that walks a folder; nothing is reported as an empty result.
TEST(AnalyzeDisk, ARootThatCannotBeWalkedIsAnError) {
    Sandbox box;
    box.file("file", 10);
    box.file("closed/f", 10);
    ::chmod(box.path("closed").c_str(), 0);
    struct Case {
        std::string root;
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {box.path("missing"), "not-found", "No such file or directory"},
        {box.path("file"), "not-a-folder", "Not a directory"},
        {box.path("closed"), "permission-denied", "Permission denied"},
    };
    for (const Case& c : cases) {
        const std::string bytes = velarin::testing::runUnprivilegedBytes([&] {
            RecordingContext context;
            const wire::Value answers(wire::List{velarin::protocol::encode(analyzeDisk(c.root, 3, context)),
                                                 velarin::protocol::encode(scanLargeFiles(c.root, 0, "/nowhere", context)),
                                                 velarin::protocol::encode(scanDuplicates(c.root, 1, "/nowhere", context)),
                                                 wire::Value(static_cast<std::int64_t>(context.events.size()))});
            const wire::Bytes encoded = wire::StandardCodec::encodeResponse(answers);
            return std::string(encoded.begin(), encoded.end());
        });
        const Value answers = std::get<Value>(wire::StandardCodec::decodeResponse(wire::Bytes(bytes.begin(), bytes.end())));
        const wire::List* list = answers.asList();
        ASSERT_NE(list, nullptr) << c.root;
        const Value expected(wire::Map{{"error", c.code}, {"path", c.root}, {"message", c.message}});
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*list)[i], expected) << c.root << " scan " << i;
        EXPECT_EQ((*list)[3], Value(0)) << c.root;  // no progress for a walk that never started
    }
}

// Folders that cannot be read are counted and named, and marked in the tree with every folder above
// them; one that shows nothing is still shown, as not known to be empty.
TEST(AnalyzeDisk, SaysWhichFoldersItCouldNotRead) {
    Sandbox box;
    box.file("open/f", 4096);
    box.file("open/inner/locked/secret", 1 << 20);
    box.file("closed/secret", 1 << 20);
    box.file("fine/f", 4096);
    for (const char* folder : {"open/inner/locked", "closed"}) ::chmod(box.path(folder).c_str(), 0);
    const std::string bytes = velarin::testing::runUnprivilegedBytes([&] {
        RecordingContext context;
        const wire::Bytes encoded = wire::StandardCodec::encodeResponse(velarin::protocol::encode(analyzeDisk(box.root(), 2, context)));
        return std::string(encoded.begin(), encoded.end());
    });
    const Value r = std::get<Value>(wire::StandardCodec::decodeResponse(wire::Bytes(bytes.begin(), bytes.end())));
    const Value& unreadable = at(r, "unreadable");
    EXPECT_EQ(at(unreadable, "count"), Value(2));
    std::set<std::string> named;
    for (const Value& f : *at(unreadable, "paths").asList()) {
        EXPECT_EQ(at(f, "error"), Value("Permission denied"));
        named.insert(*at(f, "path").asString());
    }
    EXPECT_EQ(named, (std::set<std::string>{box.path("open/inner/locked"), box.path("closed")}));

    EXPECT_EQ(at(r, "incomplete"), Value(true));
    ASSERT_NE(child(r, "open"), nullptr);
    EXPECT_EQ(at(*child(r, "open"), "incomplete"), Value(true));
    EXPECT_EQ(at(*child(*child(r, "open"), "inner"), "incomplete"), Value(true));  // below depth 2: its level marks it
    ASSERT_NE(child(r, "closed"), nullptr);
    EXPECT_EQ(at(*child(r, "closed"), "incomplete"), Value(true));
    EXPECT_EQ(child(r, "fine")->find("incomplete"), nullptr);
}

TEST(AnalyzeDisk, NamesTheRootByItsLastComponent) {
    Sandbox box;
    box.file("x/f", 1);
    RecordingContext context;
    EXPECT_EQ(at(analyzed(box.path("x") + "/", 1, context), "name"), Value("x"));
    // The root is resolved once, trailing slash and all; its children are joined to that.
    EXPECT_EQ(at(kids(analyzed(box.path("x") + "/", 1, context))[0], "path"), Value(box.path("x") + "/f"));
}

// However deep the request and the tree, the answer is one the other side can decode: at most
// kMaxTreeDepth levels, the deepest holding everything below it.
TEST(AnalyzeDisk, AnswersNoDeeperThanTheChannelCarries) {
    DeepChain chain(300, 7);
    RecordingContext context;
    Value r = analyzed(chain.root(), 200, context);
    const Value* node = &r;
    std::string path = chain.root();
    std::int64_t levels = 0;
    while (!kids(*node).empty()) {
        node = &kids(*node)[0];
        path += "/d";
        ++levels;
    }
    EXPECT_EQ(levels, kMaxTreeDepth);
    EXPECT_EQ(at(*node, "path"), Value(path));
    EXPECT_EQ(at(*node, "size"), Value(duBytes(path)));
    EXPECT_EQ(at(*node, "files"), Value(1));
    EXPECT_EQ(at(*node, "isDir"), Value(true));
}

// Ten thousand levels, paths far beyond PATH_MAX: nothing in walking, adding up or writing the answer
// goes as deep as the tree.
TEST(AnalyzeDisk, ATreeTenThousandLevelsDeepIsAnsweredNotOverflowed) {
    DeepChain chain(10'000, 9);
    RecordingContext context;
    for (std::int64_t depth : {std::int64_t{3}, std::int64_t{20'000}}) {
        Value r = analyzed(chain.root(), depth, context);
        EXPECT_EQ(at(r, "size"), Value(duBytes(chain.root()))) << depth;
        EXPECT_EQ(at(r, "scanned"), Value(1)) << depth;
    }
}

// Only a folder's 40 largest files can show; the others are counted without being kept.
TEST(AnalyzeDisk, AFolderOfManyFilesShowsItsFortyLargest) {
    Sandbox box;
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < 300; ++i)  // ties and empty files among them
        sizes.push_back(onDisk(allocatedFile(box.path("many/f" + std::to_string(i)), (i * 37) % 101 * 4096)));
    RecordingContext context;
    Value r = analyzed(box.root(), 2, context);
    const Value& many = kids(r)[0];
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    const wire::List& shown = kids(many);
    ASSERT_EQ(shown.size(), 41u);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(at(shown[i], "size"), Value(sizes[i])) << i;
    EXPECT_EQ(at(shown[40], "isOther"), Value(true));
    EXPECT_EQ(at(shown[40], "size"), Value(std::accumulate(sizes.begin() + 40, sizes.end(), std::int64_t{0})));
    EXPECT_EQ(at(many, "files"), Value(300));
    EXPECT_EQ(at(many, "size"), Value(std::accumulate(sizes.begin(), sizes.end(), onDisk(box.path("many")))));
}

// The files kept of each folder are packed per folder, names back to back: each name stays with its own
// size and path, also for names that are not UTF-8, and files with several links, added once the walk
// is over, join the files already packed (the largest of them among the forty shown).
TEST(AnalyzeDisk, EachShownFileKeepsItsOwnNameWhenPacked) {
    Sandbox box;
    std::map<std::string, std::int64_t> sizes;  // name -> space on disk
    for (int i = 0; i < 90; ++i) {
        const std::string name = (i % 3 == 0 ? "\xff" : i % 3 == 1 ? "caf\xc3\xa9 " : "f") + std::to_string(i);
        sizes[name] = onDisk(allocatedFile(box.path("many/" + name), (i % 45 + 1) * 4096));
    }
    sizes["linked"] = sizes["linked-too"] = onDisk(allocatedFile(box.path("many/linked"), 200 * 4096));
    ASSERT_EQ(::link(box.path("many/linked").c_str(), box.path("many/linked-too").c_str()), 0);
    RecordingContext context;
    Value r = analyzed(box.root(), 2, context);
    const Value* many = child(r, "many");
    ASSERT_NE(many, nullptr);
    const wire::List& shown = kids(*many);
    ASSERT_EQ(shown.size(), 41u);
    EXPECT_EQ(at(shown[0], "size"), Value(sizes["linked"]));  // one of its two names, once
    for (std::size_t i = 0; i < 40; ++i) {
        const std::string name = *at(shown[i], "name").asString();
        ASSERT_TRUE(sizes.contains(name)) << name;
        EXPECT_EQ(at(shown[i], "size"), Value(sizes[name])) << name;
        EXPECT_EQ(at(shown[i], "path"), Value(box.path("many/" + name)));
    }
    EXPECT_EQ(at(*many, "files"), Value(91));
}

// A folder that can never be among its parent's forty largest keeps only its totals while the walk goes
// on; every folder that is shown still lists its files, also one tied in size with the fortieth.
TEST(AnalyzeDisk, EveryShownFolderListsItsFilesAmongManySiblings) {
    Sandbox box;
    for (int i = 0; i < 70; ++i) {
        const std::string folder = "wide/s" + std::to_string(100 + i);
        // Many of one size, so ties reach the cut; a few smaller and larger ones, one with two links.
        const std::int64_t pages = i % 7 == 0 ? 1 : i % 11 == 0 ? 9 : 4;
        allocatedFile(box.path(folder + "/a"), pages * 4096);
        allocatedFile(box.path(folder + "/b"), 4096);
    }
    ASSERT_EQ(::link(box.path("wide/s101/a").c_str(), box.path("wide/s101/c").c_str()), 0);
    RecordingContext context;
    Value r = analyzed(box.root(), 3, context);
    const Value* wide = child(r, "wide");
    ASSERT_NE(wide, nullptr);
    const wire::List& shown = kids(*wide);
    ASSERT_EQ(shown.size(), 41u);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(kids(shown[i]).size(), 2u) << *at(shown[i], "name").asString();
        if (i == 0) continue;
        // Largest first; of folders tied in size, those first by name.
        const std::int64_t before = *at(shown[i - 1], "size").asInt(), size = *at(shown[i], "size").asInt();
        EXPECT_GE(before, size);
        if (before == size) {
            EXPECT_LT(*at(shown[i - 1], "name").asString(), *at(shown[i], "name").asString());
        }
    }
    EXPECT_EQ(at(*wide, "files"), Value(140));
}

// A root given through a link is resolved once: every path in the answer lies under the link's target,
// so none has a link in its parent chain. The root keeps the name it was given.
TEST(AnalyzeDisk, ARootGivenThroughALinkAnswersPathsUnderItsTarget) {
    Sandbox box;
    box.file("real/sub/f", 3);
    box.symlink(box.path("real"), "via");
    const std::string real = std::filesystem::canonical(box.path("real")).string();
    RecordingContext context;
    Value r = analyzed(box.path("via"), 3, context);
    EXPECT_EQ(at(r, "path"), Value(real));
    EXPECT_EQ(at(r, "name"), Value("via"));
    EXPECT_EQ(at(r, "size"), Value(duBytes(real)));
    const Value* sub = child(r, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(at(*sub, "path"), Value(real + "/sub"));
    EXPECT_EQ(at(kids(*sub)[0], "path"), Value(real + "/sub/f"));
}

}  // namespace
