/*
 * Tests the stores behind the scan screens against a fake host: what they ask, what they keep of
 * the answer, and what they send back for a deletion or a link. A test puts an answer into the
 * host, starts a scan and settles the event loop, and then reads the store's state or the
 * arguments of the latest call. The selection runs through most of it: its defaults, its byte
 * counts, the changes it announces and the scanned identities that go along with it. The bridge
 * must be attached before a store calls the host, and an answer must be set before the call that
 * needs it.
 */
#include <gtest/gtest.h>

#include "app/core/stores/scan_stores.h"

#include <QPromise>

#include <functional>
#include <optional>
#include "tests/fakes/fake_host.h"

using namespace velarin::app;
using velarin::testing::await;
using velarin::testing::FakeHost;
using wire::Value;

namespace {

// The name is simply the path. No device or inode is given, so this also serves as an item whose
// identity the host did not send.
wire::Value item(const char* path, std::int64_t size, std::int64_t modified = 0) {
    return wire::Map{{"path", path}, {"name", path}, {"size", size}, {"modified", modified}};
}

wire::Value category(const char* id, wire::List items) {
    std::int64_t size = 0;
    // Each item must carry a whole number as its size, since both lookups are dereferenced
    // unchecked. The sum is taken before the items are moved into the category below.
    for (const auto& i : items) size += *i.find("size")->asInt();
    return wire::Map{{"id", id}, {"size", size}, {"items", std::move(items)}};
}

// Attaches a fresh host for each test and detaches it afterwards. The stores are local to the
// tests, so they are created after the attaching and destroyed before the detaching.
class Stores : public ::testing::Test {
protected:
    void SetUp() override { NativeBridge::attach(host.ui()); }
    void TearDown() override { NativeBridge::detach(); }
    void settle() {
        // One pass is not enough, because handling an answer can queue further events. Twenty
        // passes of at most 2 ms each give such chains time to finish without a fixed wait.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    FakeHost host;
};

// Follows one store through two scans, ticking by category and a deletion, with sizes chosen so
// that each sum shows which items are in it.
TEST_F(Stores, JunkSelectsTheSafeCategoriesAndShrinksAfterADelete) {
    JunkNotifier junk;
    host.answers["scanJunk"] = wire::Map{{"categories", wire::List{category("trash", {item("/t/1", 5)}),
                                                                   category("mail", {item("/m/1", 5)})}}};
    junk.scan();
    settle();
    EXPECT_TRUE(junk.state().selected.empty());  // only categories outside the default set

    host.answers["scanJunk"] = wire::Map{
        {"categories", wire::List{category("userCache", {item("/c/1", 10), item("/c/2", 20), item("/c/3", 30)}),
                                  category("trash", {item("/t/1", 5)}), category("temp", {item("/x/1", 7)})}},
        {"total", 72}};
    junk.scan();
    settle();
    // The cache and temp items are ticked by default and the trash is not: 10 + 20 + 30 + 7 = 67.
    EXPECT_EQ(junk.state().selected, (OrderedSet{"/c/1", "/c/2", "/c/3", "/x/1"}));
    EXPECT_EQ(junk.selectedBytes(), 67);

    // A copy is taken, so that it stays valid whatever the toggling does to the store's state.
    // With the trash ticked the sum rises by 5 to 72, and the second toggle takes it off again.
    const JunkCategory trash = junk.state().result->categories[1];
    junk.toggleCategory(trash);
    EXPECT_EQ(junk.selectedBytes(), 72);
    junk.toggleCategory(trash);
    junk.setSelected(OrderedSet{"/c/2"});
    const JunkCategory cache = junk.state().result->categories[0];
    junk.toggleCategory(cache);  // one of three selected: all three
    EXPECT_EQ(junk.state().selected, (OrderedSet{"/c/2", "/c/1", "/c/3"}));
    junk.toggleCategory(cache);  // all selected: none
    EXPECT_TRUE(junk.state().selected.empty());

    // One item from each of two categories: the cache keeps 60 - 10 = 50 bytes, temp is left empty
    // and goes, and the total falls from 72 to 72 - 17 = 55.
    junk.setSelected(OrderedSet{"/x/1", "/c/1"});
    host.answers["deleteItems"] = wire::Map{{"freed", 17}};
    await(junk.deleteSelected(false));
    settle();
    EXPECT_EQ(host.calls.back().arguments.find("groups"), nullptr);  // junk has no copies to re-check
    const JunkReport& after = *junk.state().result;
    ASSERT_EQ(after.categories.size(), 2u);  // "temp" lost its only item
    EXPECT_EQ(after.categories[0].size, 50);
    EXPECT_EQ(after.total, 55);
}

// The host admits each junk item again before it goes, by the identity the scan saw; what only an
// administrator could remove is not in the default selection, so that a default clean does not fail on it.
TEST_F(Stores, JunkSendsEachItemAsScannedAndLeavesAdministratorsItemsUnticked) {
    JunkNotifier junk;
    auto withIdentity = [](const char* path, std::int64_t inode, bool needsAdmin) {
        wire::Map m{{"path", path}, {"name", path}, {"size", 10}, {"device", 2049}, {"inode", inode}};
        // The key is present only when it is true, so the other two items also check that its
        // absence means no administrator is needed.
        if (needsAdmin) m.emplace("needsAdmin", true);
        return wire::Value(std::move(m));
    };
    host.answers["scanJunk"] = wire::Map{
        {"categories", wire::List{category("userLogs", {withIdentity("/var/log/syslog.1", 7, true),
                                                        withIdentity("/home/me/.xsession-errors.old", 8, false)}),
                                  category("userCache", {withIdentity("/home/me/.cache/x", 9, false)})}}};
    junk.scan();
    settle();
    // Both categories are ticked by default, so the one item missing here is missing because of
    // its own mark, not because of its category.
    EXPECT_EQ(junk.state().selected, (OrderedSet{"/home/me/.xsession-errors.old", "/home/me/.cache/x"}));

    host.answers["deleteItems"] = wire::Map{{"freed", 20}};
    await(junk.deleteSelected(false));
    settle();
    // Each ticked item goes back with its path, device and inode only; name and size stay behind.
    // The unticked log must not appear at all.
    const Value* sent = host.calls.back().arguments.find("junk");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(*sent, Value(wire::List{wire::Map{{"path", "/home/me/.xsession-errors.old"}, {"device", 2049}, {"inode", 8}},
                                      wire::Map{{"path", "/home/me/.cache/x"}, {"device", 2049}, {"inode", 9}}}));
}

TEST_F(Stores, DuplicatesKeepOneCopyPerGroup) {
    DuplicatesNotifier dupes;
    // The wasted bytes are the size times the copies beyond the first: 100 x 2 = 200 for the
    // three, and 50 x 1 = 50 for the pair, whose equal times make it the tie.
    host.answers["scanDuplicates"] = wire::Map{{"groups", wire::List{
        wire::Map{{"size", 100}, {"wasted", 200}, {"files", wire::List{item("/a", 100, 10), item("/b", 100, 30), item("/c", 100, 20)}}},
        wire::Map{{"size", 50}, {"wasted", 50}, {"files", wire::List{item("/p", 50, 1), item("/q", 50, 1)}}}}}};
    dupes.scan("/root");
    settle();
    // A scan given only a folder sends the default minimum of 1048576, which is 1024 x 1024, and
    // no list of further folders.
    EXPECT_EQ(host.calls.back().arguments, Value(wire::Map{{"root", "/root"}, {"minSize", 1048576}}));
    EXPECT_EQ(dupes.lastRoot(), "/root");

    // The first group has the times 10, 30 and 20 for /a, /b and /c. Keeping the newest spares /b,
    // and keeping the oldest spares /a. In the pair neither is newer, so /p, listed first, stays
    // both times.
    dupes.autoSelect(true);
    EXPECT_EQ(dupes.state().selected, (OrderedSet{"/c", "/a", "/q"}));  // newest kept; equal times keep host order
    dupes.autoSelect(false);
    EXPECT_EQ(dupes.state().selected, (OrderedSet{"/c", "/b", "/q"}));
    EXPECT_TRUE(dupes.fullySelectedGroups().empty());
    // The pair's /q is already ticked, so with /p no copy of it would be left. The store allows
    // such a selection but reports the group, which lets a caller stop before deleting.
    dupes.toggle("/p");
    ASSERT_EQ(dupes.fullySelectedGroups().size(), 1u);
    EXPECT_EQ(dupes.fullySelectedGroups()[0].size, 50);

    dupes.setSelected(OrderedSet{"/a", "/p"});
    host.answers["deleteItems"] = wire::Map{{"freed", 150}};
    await(dupes.deleteSelected(false));
    settle();
    // Both groups touched go along as scanned, so the host can refuse a changed file or a last copy.
    auto scanned = [](const char* path, int size, int modified) {
        return Value(wire::Map{{"path", path}, {"size", size}, {"modified", modified}});
    };
    // The copies that were not ticked go along too: a request to delete /a names /b and /c as
    // well, each with its size and time.
    const Value* sent = host.calls.back().arguments.find("groups");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(*sent, Value(wire::List{wire::List{scanned("/a", 100, 10), scanned("/b", 100, 30), scanned("/c", 100, 20)},
                                      wire::List{scanned("/p", 50, 1), scanned("/q", 50, 1)}}));
    const auto& groups = *dupes.state().result;
    // The first group keeps /b and /c, which makes its waste 100 x 1 = 100.
    ASSERT_EQ(groups.size(), 1u);  // the pair lost a file: no longer a group
    EXPECT_EQ(groups[0].files.size(), 2u);
    EXPECT_EQ(groups[0].wasted, 100);
}

// The figures a store keeps of its selection agree with a recount after every kind of change, and each
// change says which paths it touched (or that it replaced the selection whole), so that a view repaints
// only those.
TEST_F(Stores, SelectionFiguresFollowEveryChange) {
    DuplicatesNotifier dupes;
    host.answers["scanDuplicates"] = wire::Map{{"groups", wire::List{
        wire::Map{{"size", 100}, {"wasted", 200}, {"files", wire::List{item("/a", 100, 10), item("/b", 100, 30), item("/c", 100, 20)}}},
        wire::Map{{"size", 50}, {"wasted", 50}, {"files", wire::List{item("/p", 50, 1), item("/q", 50, 1)}}}}}};
    dupes.scan("/root");
    settle();
    // A copy of what the store announced, held as plain vectors so that a whole step can be
    // compared at once.
    struct Heard {
        bool whole;
        std::vector<std::string> added, removed;
        bool operator==(const Heard&) const = default;
    };
    std::optional<Heard> heard;
    // The change is read while the signal is being delivered and copied at once, so the test does
    // not depend on how long the store keeps it.
    QObject::connect(&dupes, &ScanStore::selectionChanged, [&] {
        const SelectionChange& c = dupes.selectionChange();
        heard = Heard{c.whole, {c.added.begin(), c.added.end()}, {c.removed.begin(), c.removed.end()}};
    });
    // Adds up the ticked files straight from the result, independently of the store's running
    // figure. A ticked path that the result lacks adds nothing.
    auto recount = [&dupes] {
        std::int64_t bytes = 0;
        for (const DuplicateGroup& g : *dupes.state().result)
            for (const FileItem& f : g.files) bytes += dupes.state().selected.contains(f.path) ? f.size : 0;
        return bytes;
    };
    // Only /a can go; /q is refused, so its group stays whole and /p is still there to be ticked
    // in the step after.
    host.answers["deleteItems"] = wire::Map{{"freed", 100}, {"failed", wire::List{"/q"}}};
    struct Step {
        const char* name;
        std::function<void()> run;
        Heard change;
    };
    // The steps build on each other and cannot be reordered. Single ticks name their path, while
    // choices that set the selection anew report only that it changed as a whole. For example,
    // keeping the newest ticks /c, /a and /q for 250 bytes, and setting /a and /q brings that to
    // 150.
    const Step steps[] = {
        {"tick", [&] { dupes.toggle("/b"); }, {false, {"/b"}, {}}},
        {"tick another group", [&] { dupes.toggle("/q"); }, {false, {"/q"}, {}}},
        {"untick", [&] { dupes.toggle("/b"); }, {false, {}, {"/b"}}},
        {"a path the result lacks", [&] { dupes.toggle("/elsewhere"); }, {false, {"/elsewhere"}, {}}},
        {"keep newest", [&] { dupes.autoSelect(true); }, {true, {}, {}}},
        {"set", [&] { dupes.setSelected(OrderedSet{"/a", "/q"}); }, {true, {}, {}}},
        {"delete, /q refused", [&] { await(dupes.deleteSelected(false)); settle(); }, {true, {}, {}}},
        {"tick after the delete", [&] { dupes.toggle("/p"); }, {false, {"/p"}, {}}},
        {"forget", [&] { dupes.forget(); }, {true, {}, {}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before each step, so that a step which sends no signal fails instead of passing
        // on the change heard before.
        heard.reset();
        step.run();
        ASSERT_TRUE(heard.has_value());
        EXPECT_EQ(*heard, step.change);
        // After forgetting there is no result to count, so the recount must not run and the figure
        // has to be 0.
        EXPECT_EQ(dupes.selectedBytes(), dupes.state().result ? recount() : 0);
    }

    // Junk keeps a count per category; ticking a category reports only the items it flipped.
    JunkNotifier junk;
    host.answers["scanJunk"] = wire::Map{
        {"categories", wire::List{category("trash", {item("/t/1", 5)}), category("userCache", {item("/c/1", 10), item("/c/2", 20), item("/c/3", 30)})}}};
    junk.scan();
    settle();
    // The index is the category's place in the report. The trash at 0 is not ticked by default, so
    // the 60 bytes are all from the cache at 1.
    EXPECT_EQ(junk.selectedIn(1), 3u);
    EXPECT_EQ(junk.selectedBytes(), 60);
    junk.toggle("/c/2");
    EXPECT_EQ(junk.selectedIn(1), 2u);
    std::vector<std::string> flipped;
    // Added and removed paths are put into one list, because here it matters only which items were
    // flipped, not in which direction.
    QObject::connect(&junk, &ScanStore::selectionChanged, [&] {
        const SelectionChange& c = junk.selectionChange();
        flipped.assign(c.added.begin(), c.added.end());
        flipped.insert(flipped.end(), c.removed.begin(), c.removed.end());
    });
    // Two of the three are ticked already, so completing the category must announce /c/2 alone;
    // the others did not change and need no repainting.
    junk.toggleCategory(junk.state().result->categories[1]);  // two of three: all
    EXPECT_EQ(flipped, (std::vector<std::string>{"/c/2"}));
    EXPECT_EQ(junk.selectedIn(1), 3u);
    junk.toggleCategory(junk.state().result->categories[1]);  // all: none
    EXPECT_EQ(flipped, (std::vector<std::string>{"/c/1", "/c/2", "/c/3"}));
    EXPECT_EQ(junk.selectedIn(1), 0u);
    EXPECT_EQ(junk.selectedBytes(), 0);
    // The store has to recognise the category by its content, since this object is not the one in
    // its report, and still raise the count at the right index.
    const JunkCategory trash = junk.state().result->categories[0];  // a copy of the report's category
    junk.toggleCategory(trash);
    EXPECT_EQ(junk.selectedIn(0), 1u);
    EXPECT_EQ(junk.selectedBytes(), 5);
}

// A copy as the host reads it: modified to the nanosecond, on device 1 at inode `inode`.
wire::Value copy(const char* path, std::int64_t modifiedNs, std::int64_t inode = 1) {
    return wire::Map{{"path", path},       {"name", path},      {"size", 10},   {"modified", modifiedNs / 1'000'000'000},
                     {"device", 1},         {"inode", inode},     {"changedNs", 7}, {"modifiedNs", modifiedNs}};
}

// Which copies each choice keeps, group by group. The host lists a group's copies by path.
TEST_F(Stores, DuplicatesKeepTheCopiesEachChoiceNames) {
    // A whole number of seconds, so that t + 1 and t + 2 share the same time in seconds and only
    // the nanosecond field can put them in order.
    const std::int64_t t = 1'600'000'000'000'000'000;
    struct Case {
        const char* name;
        wire::List files;
        std::function<void(DuplicatesNotifier&)> choose;
        // The copies that would go, not the ones that stay. An empty set means that the choice
        // leaves the group untouched.
        OrderedSet selected;
    };
    // In the ties /s/x and /t/x are equally short, so the one listed first stays and the other two
    // are ticked. A folder is matched by whole path parts: /a/b holds /a/b/x and /a/b/deeper/x,
    // but not /a/bc/x, and a trailing slash changes nothing. A folder written with dots is not
    // resolved, so no copy counts as inside it. Where no copy is inside, nothing is ticked, since
    // otherwise the group would lose every copy.
    const Case cases[] = {
        {"newest, a nanosecond apart within one second", {copy("/a", t + 2), copy("/b", t + 1)},
         [](DuplicatesNotifier& d) { d.autoSelect(true); }, {"/b"}},
        {"oldest, a nanosecond apart within one second", {copy("/a", t + 2), copy("/b", t + 1)},
         [](DuplicatesNotifier& d) { d.autoSelect(false); }, {"/a"}},
        {"newest, a tie: the shortest path stays", {copy("/deep/er/x", t), copy("/s/x", t), copy("/t/x", t)},
         [](DuplicatesNotifier& d) { d.autoSelect(true); }, {"/t/x", "/deep/er/x"}},
        {"oldest, a tie: the shortest path stays", {copy("/deep/er/x", t), copy("/s/x", t), copy("/t/x", t)},
         [](DuplicatesNotifier& d) { d.autoSelect(false); }, {"/t/x", "/deep/er/x"}},
        {"keep in a folder: the copies elsewhere go", {copy("/a/bc/x", t), copy("/a/b/x", t), copy("/a/b/deeper/x", t)},
         [](DuplicatesNotifier& d) { d.keepIn("/a/b"); }, {"/a/bc/x"}},
        {"keep in a folder given with a trailing slash", {copy("/a/bc/x", t), copy("/a/b/x", t)},
         [](DuplicatesNotifier& d) { d.keepIn("/a/b/"); }, {"/a/bc/x"}},
        {"keep in a folder no copy is in: the group is left alone", {copy("/a/bc/x", t), copy("/a/bd/x", t)},
         [](DuplicatesNotifier& d) { d.keepIn("/a/b"); }, {}},
        {"keep in a folder every copy is in", {copy("/a/b/x", t), copy("/a/b/y", t)},
         [](DuplicatesNotifier& d) { d.keepIn("/a/b"); }, {}},
        {"keep in a folder named with dots", {copy("/a/bc/x", t), copy("/a/b/x", t)},
         [](DuplicatesNotifier& d) { d.keepIn("/a/b/../bc"); }, {}},
    };
    for (const Case& c : cases) {
        // A new store for each case, so that no result or selection carries over.
        DuplicatesNotifier dupes;
        host.answers["scanDuplicates"] = wire::Map{{"groups", wire::List{wire::Map{{"size", 10}, {"files", c.files}}}}};
        dupes.scan("/");
        settle();
        // The leftover path belongs to no group, so it would show up in the comparison even in the
        // cases that tick nothing.
        dupes.setSelected(OrderedSet{"/left/over"});  // every choice replaces the selection
        c.choose(dupes);
        EXPECT_EQ(dupes.state().selected, c.selected) << c.name;
    }
}

// Each copy goes back to the host as it was scanned, identity included; a copy the host sent without one
// goes back without one, and the host refuses it.
TEST_F(Stores, DuplicatesSendEachCopysIdentityBack) {
    DuplicatesNotifier dupes;
    host.answers["scanDuplicates"] = wire::Map{{"groups", wire::List{wire::Map{
        {"size", 10}, {"files", wire::List{copy("/a", 5'000'000'123, 41), copy("/b", 6'000'000'000, 42), item("/old", 10, 3)}}}}}};
    dupes.scan("/");
    settle();
    const FileItem& first = (*dupes.state().result)[0].files[0];
    // The precise time is the nanosecond field where the host sent one. For the old entry it is
    // made from the seconds: 3 becomes 3'000'000'000.
    EXPECT_EQ(first.modifiedPrecise(), 5'000'000'123);
    EXPECT_EQ((*dupes.state().result)[0].files[2].modifiedPrecise(), 3'000'000'000);
    dupes.setSelected(OrderedSet{"/a"});
    host.answers["deleteItems"] = wire::Map{{"freed", 10}};
    await(dupes.deleteSelected(false));
    settle();
    const Value* sent = host.calls.back().arguments.find("groups");
    ASSERT_NE(sent, nullptr);
    auto back = [](const char* path, std::int64_t modifiedNs, std::int64_t inode) {
        return Value(wire::Map{{"path", path},   {"size", 10},      {"modified", modifiedNs / 1'000'000'000},
                               {"device", 1},     {"inode", inode},  {"changedNs", 7}, {"modifiedNs", modifiedNs}});
    };
    // For the old entry the identity fields are absent, not zero, so that a missing identity
    // cannot be mistaken for a real one.
    EXPECT_EQ(*sent, Value(wire::List{wire::List{back("/a", 5'000'000'123, 41), back("/b", 6'000'000'000, 42),
                                                 Value(wire::Map{{"path", "/old"}, {"size", 10}, {"modified", 3}})}}));
}

// The disk list and the large files send back what the user saw of each ticked item, so that the host
// refuses a folder or file put in its place since.
TEST_F(Stores, DiskAndLargeFilesSendEachItemAsSeen) {
    // Path and inode vary and the rest is fixed, so a mix-up between two items shows in the inode.
    // The same function builds both the scan's answer and the expected request.
    auto seen = [](const char* path, std::int64_t inode) {
        return wire::Map{{"path", path}, {"device", 3}, {"inode", inode}, {"changedNs", 11}, {"modifiedNs", 12}};
    };
    // Adds the fields for display to those that identify the item. These extra fields must not
    // come back in the request.
    auto node = [&](const char* path, std::int64_t inode, wire::List children) {
        wire::Map m = seen(path, inode);
        m.emplace("name", path);
        m.emplace("size", 10);
        m.emplace("files", 1);
        // Has to be read before the children are moved out on the next line, since a moved-from
        // list can no longer tell whether there were any.
        m.emplace("isDir", !children.empty());
        m.emplace("children", std::move(children));
        return wire::Value(std::move(m));
    };
    DiskNotifier disk;
    host.answers["analyzeDisk"] = node("/r", 1, wire::List{node("/r/proj", 2, wire::List{node("/r/proj/a", 3, {})}),
                                                           node("/r/b", 4, {})});
    disk.analyze("/r");
    settle();
    // The first path lies two levels below the root, so the store has to search the whole tree for
    // it and not just the top folder's children.
    disk.setSelected(OrderedSet{"/r/proj/a", "/r/b"});
    host.answers["deleteItems"] = wire::Map{{"freed", 20}};
    await(disk.deleteSelected(false));
    settle();
    const Value* sent = host.calls.back().arguments.find("seen");
    ASSERT_NE(sent, nullptr);
    // The order is the store's own, not that of the selection: /r/b comes first although it was
    // ticked last.
    EXPECT_EQ(*sent, Value(wire::List{seen("/r/b", 4), seen("/r/proj/a", 3)}));

    LargeFilesNotifier large;
    // Starts from the identity alone and adds the display fields, so the same expected form serves
    // for the large files as for the disk.
    wire::Map file = seen("/r/big.iso", 9);
    file.emplace("name", "big.iso");
    file.emplace("size", 10);
    host.answers["scanLargeFiles"] = wire::Map{{"items", wire::List{wire::Value(file)}}};
    large.scan("/r", 1);
    settle();
    large.setSelected(OrderedSet{"/r/big.iso"});
    await(large.deleteSelected(true));
    settle();
    sent = host.calls.back().arguments.find("seen");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(*sent, Value(wire::List{seen("/r/big.iso", 9)}));
}

// Replacing copies by links sends the copies with their groups as scanned; what was linked leaves its
// group (a group left with one copy goes), what was refused stays listed and selected, and the banner's
// figures are the link's.
TEST_F(Stores, DuplicatesLinkedCopiesLeaveTheirGroupsAndTheRefusedStay) {
    // Three outcomes are mixed in one request: /b is linked and its group survives, /y is linked
    // and its group does not, and /c is refused.
    DuplicatesNotifier dupes;
    host.answers["scanDuplicates"] = wire::Map{{"groups", wire::List{
        wire::Map{{"size", 10}, {"files", wire::List{copy("/a", 1, 1), copy("/b", 2, 2), copy("/c", 3, 3)}}},
        wire::Map{{"size", 20}, {"files", wire::List{copy("/x", 1, 4), copy("/y", 2, 5)}}}}}};
    // The second argument adds folders to the first, and the request then carries them all as one
    // list with the main folder in front.
    dupes.scan("/", {"/more"});
    settle();
    EXPECT_EQ(*host.lastCall("scanDuplicates")->arguments.find("roots"), Value(wire::List{"/", "/more"}));
    dupes.setSelected(OrderedSet{"/b", "/c", "/y"});
    // The freed bytes are one copy of 10 for /b and one of 20 for /y; the refused /c adds nothing.
    host.answers["linkCopies"] = wire::Map{{"linked", wire::List{"/b", "/y"}}, {"freed", 30}, {"failed", wire::List{"/c"}},
                                          {"error", "“/c” changed since it was scanned."}};
    const LinkResult out = await(dupes.linkSelected("hard"));
    settle();
    const wire::MethodCall& sent = *host.lastCall("linkCopies");
    EXPECT_EQ(*sent.arguments.find("kind"), Value("hard"));
    EXPECT_EQ(*sent.arguments.find("paths"), Value(wire::List{"/b", "/c", "/y"}));
    // Both groups have a ticked copy, so both go along as a whole, including /a and /x, which are
    // not to be replaced.
    EXPECT_EQ(sent.arguments.find("groups")->asList()->size(), 2u);
    EXPECT_EQ(out.linked, (std::vector<std::string>{"/b", "/y"}));
    const auto& groups = *dupes.state().result;
    ASSERT_EQ(groups.size(), 1u);  // x and y share one file now
    EXPECT_EQ(groups[0].files.size(), 2u);  // a, and c which was refused
    // Two copies of 10 bytes are still apart, so one of them is waste: 10 x 1.
    EXPECT_EQ(groups[0].wasted, 10);
    EXPECT_EQ(dupes.state().selected.items(), std::vector<std::string>{"/c"});
    EXPECT_EQ(dupes.state().lastFreed, 30);
    EXPECT_EQ(dupes.state().lastFailed, 1);
    EXPECT_EQ(dupes.state().error, std::optional<std::string>("“/c” changed since it was scanned."));
    // A refused copy is reported through the error and the count of failures, but the store is
    // still done and its remaining findings stay usable.
    EXPECT_EQ(dupes.state().status, ScanStatus::done);
}

// Runs the same two checks on all five stores: cancelling names the store's own task, and a scan
// answered as cancelled is shown with its mark.
TEST_F(Stores, EachStoreStopsItsOwnTaskAndShowsAStoppedScanAsStopped) {
    JunkNotifier junk;
    LargeFilesNotifier large;
    DuplicatesNotifier dupes;
    DiskNotifier disk;
    AppsNotifier apps;
    struct Case {
        const char* task;
        const char* method;
        std::function<void()> scan, cancel;
        std::function<std::optional<bool>()> stopped;  // nothing while no result is shown
    };
    // The inner function refers to the store that was passed in, not to the parameter, so it may
    // be called after this one has returned, as long as the store lives.
    auto stoppedOf = [](const auto& store) {
        return [&store] {
            return store.state().result ? std::optional<bool>(store.state().cancelled) : std::nullopt;
        };
    };
    const Case cases[] = {
        {"junk", "scanJunk", [&] { junk.scan(); }, [&] { junk.cancel(); }, stoppedOf(junk)},
        {"large", "scanLargeFiles", [&] { large.scan("/", 1); }, [&] { large.cancel(); }, stoppedOf(large)},
        {"dupes", "scanDuplicates", [&] { dupes.scan("/"); }, [&] { dupes.cancel(); }, stoppedOf(dupes)},
        {"disk", "analyzeDisk", [&] { disk.analyze("/"); }, [&] { disk.cancel(); }, stoppedOf(disk)},
        {"apps", "listApps", [&] { apps.scan(); }, [&] { apps.cancel(); }, [] { return std::optional<bool>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task);
        // Nothing is running at this point; the request to stop goes to the host all the same, and
        // its task name is what is checked.
        c.cancel();
        settle();
        EXPECT_EQ(host.calls.back().arguments, Value(wire::Map{{"task", c.task}}));
        // The answer holds the mark and no findings, so a store must also accept the missing lists
        // and still end up with a result.
        host.answers[c.method] = wire::Map{{"cancelled", true}};
        c.scan();
        settle();
        // The application listing has no partial answer; the four scans keep theirs, marked.
        if (std::string(c.task) != "apps") {
            EXPECT_EQ(c.stopped(), std::optional<bool>(true));
        }
    }
}

TEST_F(Stores, LastRootIsKeptEvenWhenBusyAndAppsAreRemovedByPathAndIdentifier) {
    LargeFilesNotifier large;
    // The promise is never fulfilled, so the scan waiting on its future does not end during the
    // test.
    QPromise<std::vector<FileItem>> never;  // keeps the store busy
    large.runScan([&] { return never.future(); });
    large.scan("/elsewhere", 5);
    // The folder is remembered before the store decides whether it can scan, so the latest choice
    // is kept although no request went out.
    EXPECT_EQ(large.lastRoot(), "/elsewhere");
    EXPECT_TRUE(host.calls.empty());  // refused while busy

    AppsNotifier apps;
    host.answers["listApps"] = wire::Map{{"apps", wire::List{wire::Map{{"path", "/A.app"}, {"bundleId", "a"}},
                                                             wire::Map{{"path", "/B.app"}, {"bundleId", "b"}}}}};
    apps.scan();
    settle();
    // The path matches but the identifier does not, so the list must stay as it is; both have to
    // agree before an entry goes.
    apps.removeApp(AppInfo{.path = "/A.app", .bundleId = "other"});
    EXPECT_EQ(apps.state().result->size(), 2u);
    apps.removeApp(AppInfo{.path = "/A.app", .bundleId = "a"});
    ASSERT_EQ(apps.state().result->size(), 1u);
    EXPECT_EQ(apps.state().result->front().path, "/B.app");
    EXPECT_EQ(apps.state().status, ScanStatus::done);

    DiskNotifier disk;
    // No answer is prepared, because only the request matters here: the path with the depth of 5
    // that the store adds itself.
    disk.analyze("/data");
    settle();
    EXPECT_EQ(host.calls.back().arguments, Value(wire::Map{{"path", "/data"}, {"depth", 5}}));
    EXPECT_EQ(disk.lastRoot(), "/data");
}

}  // namespace

namespace {

// Folders alike come first, as groups whose copies are folders, keep-newest choosing among them by their
// latest change; deleting one sends its group back as scanned ("folderGroups"), never as copies.
TEST_F(Stores, FoldersAlikeComeFirstAndGoBackAsScanned) {
    DuplicatesNotifier dupes;
    // The lists in a folder group run in step: the first path belongs with state s1 and time 20,
    // the second with s2 and 10. The file group has no such lists, since each file carries its own
    // fields.
    host.answers["scanDuplicates"] = wire::Map{
        {"folderGroups", wire::List{wire::Map{{"paths", wire::List{"/photos", "/photos copy"}},
                                              {"size", 300}, {"files", 3}, {"wasted", 300}, {"hash", "ab"},
                                              {"states", wire::List{"s1", "s2"}}, {"checkedNs", 7},
                                              {"modified", wire::List{20, 10}}}}},
        {"groups", wire::List{wire::Map{{"size", 50}, {"wasted", 50},
                                        {"files", wire::List{item("/p", 50, 1), item("/q", 50, 2)}}}}}};
    dupes.scan("/");
    settle();
    const auto& groups = *dupes.state().result;
    ASSERT_EQ(groups.size(), 2u);
    // The folders come first in the result as entries of an ordinary group, marked as directories,
    // so that the same selection works for both kinds.
    EXPECT_EQ(groups[0].files[0].path, "/photos");
    EXPECT_TRUE(groups[0].files[0].isDir);
    // /photos has the later time, 20 against 10, and stays; among the files /q with 2 stays over
    // /p with 1. The copies left over are ticked, one from each group.
    dupes.autoSelect(true);
    EXPECT_EQ(dupes.state().selected, (OrderedSet{"/photos copy", "/p"}));

    host.answers["deleteItems"] = wire::Map{{"freed", 350}};
    await(dupes.deleteSelected(false));
    settle();
    const Value& sent = host.calls.back().arguments;
    ASSERT_NE(sent.find("folderGroups"), nullptr);
    // Both paths go back although only one is ticked, with their states and the time of the check.
    // Sizes, counts and modification times are left out.
    EXPECT_EQ(*sent.find("folderGroups"),
              Value(wire::List{wire::Map{{"paths", wire::List{"/photos", "/photos copy"}},
                                         {"states", wire::List{"s1", "s2"}}, {"checkedNs", 7}}}));
    ASSERT_NE(sent.find("groups"), nullptr);
    EXPECT_EQ(sent.find("groups")->asList()->size(), 1u);  // the file group only
}

}  // namespace
