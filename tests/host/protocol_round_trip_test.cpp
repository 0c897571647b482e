// Every channel method once through the real host: the arguments encoded by protocol/, the call through
// the real dispatcher and engines on a sandbox machine, the answer through the codec's bytes as the UI
// gets it, decoded by protocol/. Encoding the decoded answer again must give back the very value the
// host sent: a key the structs do not know, or one they would add, shows here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "host/channel/velarin_native.h"
#include "host/process/engine_operations.h"
#include "protocol/file_types.h"
#include "protocol/methods.h"
#include "tests/fixtures/disk_usage.h"
#include "tests/fixtures/files.h"
#include "tests/fixtures/linux_machine.h"
#include "wire/json.h"
#include "wire/standard_codec.h"
#include "wire/task_queues.h"

namespace {

namespace protocol = velarin::protocol;
namespace request = velarin::protocol::request;
using velarin::testing::LinuxMachine;
using wire::Value;

class RoundTrip : public ::testing::Test {
protected:
    ~RoundTrip() override {
        native.reset();
        main.drain();
    }

    // The reply to `method` as the UI receives it: encoded by the host, decoded from the bytes.
    wire::MethodResponse respond(std::string_view method, const Value& arguments) {
        std::optional<wire::MethodResponse> reply;
        native->handle(std::string(method), arguments, [&reply](wire::MethodResponse r) { reply = std::move(r); });
        EXPECT_TRUE(main.runUntil([&] { return reply.has_value(); }, 60000)) << method;
        if (!reply) return wire::NotImplemented{};
        return wire::StandardCodec::decodeResponse(wire::StandardCodec::encodeResponse(*reply));
    }
    Value call(std::string_view method, const Value& arguments) {
        const wire::MethodResponse received = respond(method, arguments);
        const Value* value = std::get_if<Value>(&received);
        EXPECT_NE(value, nullptr) << method << " did not answer with a value";
        return value != nullptr ? *value : Value();
    }

    template <typename Request>
    Value call(const Request& r) {
        return call(Request::method, r.encode());
    }

    // Decodes `answer` as T and checks that T carries it whole, and that reading it straight from its
    // bytes gives the same.
    template <typename T>
    T decoded(const Value& answer, std::string_view method) {
        T out = protocol::decode<T>(answer);
        EXPECT_EQ(protocol::encode(out), answer) << method << ": the struct does not carry the answer as sent";
        const wire::Bytes reply = wire::StandardCodec::encodeResponse(answer);
        EXPECT_EQ(protocol::decode<T>(*wire::StandardCodec::readSuccess(reply)), out) << method;
        return out;
    }
    template <typename Found>
    Found scanned(const Value& answer, std::string_view method) {
        auto both = protocol::decodeScan<Found>(answer);
        EXPECT_EQ(protocol::encode(both), answer) << method;
        const wire::Bytes reply = wire::StandardCodec::encodeResponse(answer);
        EXPECT_EQ(protocol::decodeScan<Found>(*wire::StandardCodec::readSuccess(reply)), both) << method;
        if (auto* error = std::get_if<protocol::RootError>(&both)) ADD_FAILURE() << method << ": " << error->error;
        return std::holds_alternative<Found>(both) ? std::get<Found>(both) : Found{};
    }

    LinuxMachine machine;
    wire::LoopQueue main;
    velarin::EngineOperations operations;
    std::unique_ptr<velarin::VelarinNative> native = std::make_unique<velarin::VelarinNative>(main, operations);
};

TEST_F(RoundTrip, MainThreadMethods) {
    EXPECT_EQ(call(request::Cancel{"dupes"}), Value(true));
    EXPECT_EQ(call(request::Cancel{}), Value(true));
    EXPECT_EQ(call(protocol::method::homeDir, {}), Value(machine.home));
    EXPECT_EQ(call(protocol::method::revealPath, request::PathAction{machine.home}.encode()), Value(true));
    EXPECT_EQ(call(protocol::method::openPath, request::PathAction{}.encode()), Value(true));
    EXPECT_EQ(call(protocol::method::pickFolder, {}), Value());  // no desktop: nothing chosen
}

TEST_F(RoundTrip, Scans) {
    const std::string docs = machine.box.dir("home/docs");
    machine.box.file("home/docs/report.pdf", 300'000);
    machine.box.file("home/docs/film.mkv", 500'000);
    machine.box.file("home/docs/copy-a.bin", 200'000);
    std::filesystem::copy_file(docs + "/copy-a.bin", docs + "/copy-b.bin");

    const auto large = scanned<protocol::LargeFiles>(call(request::ScanLargeFiles{docs, 250'000}), "scanLargeFiles");
    ASSERT_EQ(large.items.size(), 2u);
    EXPECT_EQ(large.items[0].path, docs + "/film.mkv");
    EXPECT_EQ(large.items[0].ext, "mkv");
    EXPECT_EQ(large.items[0].size, 500'000);
    EXPECT_TRUE(large.items[0].onDisk.has_value());
    EXPECT_GT(large.items[0].modified, 0);
    EXPECT_EQ(large.scanned, 4);
    const auto typed = scanned<protocol::LargeFiles>(call(request::ScanLargeFiles{docs, 1, false, "doc"}), "scanLargeFiles");
    ASSERT_EQ(typed.items.size(), 1u);
    EXPECT_EQ(typed.items[0].name, "report.pdf");

    const auto missing = protocol::decodeScan<protocol::LargeFiles>(call(request::ScanLargeFiles{docs + "/none", 1}));
    ASSERT_TRUE(std::holds_alternative<protocol::RootError>(missing));
    EXPECT_EQ(std::get<protocol::RootError>(missing).error, "not-found");
    EXPECT_EQ(std::get<protocol::RootError>(missing).path, docs + "/none");

    const auto dupes = scanned<protocol::Duplicates>(call(request::ScanDuplicates{docs, 1}), "scanDuplicates");
    ASSERT_EQ(dupes.groups.size(), 1u);
    EXPECT_EQ(dupes.groups[0].wasted, 200'000);
    ASSERT_EQ(dupes.groups[0].files.size(), 2u);
    EXPECT_TRUE(dupes.groups[0].files[0].hasIdentity) << "a copy carries what a deletion checks";
    EXPECT_EQ(dupes.wasted, 200'000);

    const auto disk = scanned<protocol::DiskUsage>(call(request::AnalyzeDisk{docs, 2}), "analyzeDisk");
    EXPECT_EQ(disk.root.name, "docs");
    EXPECT_TRUE(disk.root.isDir);
    EXPECT_EQ(disk.root.files, 4);
    EXPECT_FALSE(disk.root.children.empty());

    const std::string cached = machine.box.file("home/.cache/viewer/thumbs.db", 64 * 1024);
    const auto junk = decoded<protocol::ScanJunkAnswer>(call(request::ScanJunk{}), "scanJunk");
    EXPECT_FALSE(junk.categories.empty());
    EXPECT_FALSE(junk.cancelled);
    // An item carries what the clean sends back to be checked again: its device and inode.
    const protocol::FileItem* item = nullptr;
    for (const protocol::JunkCategory& category : junk.categories)
        for (const protocol::FileItem& i : category.items)
            if (cached.starts_with(i.path)) item = &i;
    ASSERT_NE(item, nullptr) << "the cache folder is junk";
    EXPECT_NE(item->inode, 0);
    EXPECT_TRUE(item->keys & protocol::FileItem::kDevice);
    EXPECT_GT(item->size, 0);

    EXPECT_EQ(decoded<protocol::SizeOfAnswer>(call(request::SizeOf{docs + "/film.mkv"}), "sizeOf").size,
              velarin::testing::onDisk(docs + "/film.mkv"));
}

TEST_F(RoundTrip, Deletions) {
    const std::string gone = machine.box.file("home/old.log", 4096);
    const auto deleted = decoded<protocol::DeleteAnswer>(call(request::DeleteItems{{gone}, false, false}), "deleteItems");
    EXPECT_TRUE(deleted.failed.empty()) << deleted.error;
    EXPECT_GT(deleted.freed, 0);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(deleted.ok);

    // A copy sent without its identity is refused, and the answer says which.
    const std::string a = machine.box.file("home/a.bin", 10), b = machine.box.file("home/b.bin", 10);
    const auto refused = decoded<protocol::DeleteAnswer>(
        call(request::DeleteItems{{a}, false, false, {{{a, 10, 0, std::nullopt}, {b, 10, 0, std::nullopt}}}}), "deleteItems");
    EXPECT_EQ(refused.failed, std::vector<std::string>{a});
    EXPECT_TRUE(std::filesystem::exists(a));

    machine.box.file("home/.local/share/Trash/files/thrown", 100);
    decoded<protocol::DeleteAnswer>(call(request::EmptyTrash{}), "emptyTrash");
    EXPECT_FALSE(std::filesystem::exists(machine.home + "/.local/share/Trash/files/thrown"));

    // Not an installed application: nothing is removed, and the answer says so.
    const std::string app = machine.box.dir("home/NotAnApp");
    const auto uninstalled = decoded<protocol::DeleteAnswer>(call(request::UninstallApp{{app}, false}), "uninstallApp");
    EXPECT_EQ(uninstalled.failed, std::vector<std::string>{app});
    EXPECT_FALSE(uninstalled.error.empty());
    EXPECT_TRUE(std::filesystem::exists(app));
}

TEST_F(RoundTrip, ApplicationsAndStartupItems) {
    machine.box.dir("home/.config/org.example.Editor");
    const auto apps = decoded<protocol::ListAppsAnswer>(call(request::ListApps{}), "listApps");
    for (const protocol::AppInfo& app : apps.apps) EXPECT_FALSE(app.name.empty());
    const auto leftovers =
        decoded<protocol::AppLeftoversAnswer>(call(request::AppLeftovers{"org.example.Editor", "Editor"}), "appLeftovers");
    ASSERT_FALSE(leftovers.items.empty());
    EXPECT_EQ(leftovers.items[0].path, machine.home + "/.config/org.example.Editor");

    const std::string entry = machine.home + "/.config/autostart/chat.desktop";
    machine.entry(entry, "Type=Application\nName=Chat\nExec=chat\n");
    const auto items = decoded<protocol::ListStartupItemsAnswer>(call(request::ListStartupItems{}), "listStartupItems");
    const auto chat = std::find_if(items.items.begin(), items.items.end(), [&](const auto& i) { return i.id == entry; });
    ASSERT_NE(chat, items.items.end());
    EXPECT_EQ(chat->kind, "loginItem");
    EXPECT_TRUE(chat->enabled);
    EXPECT_TRUE(chat->switchable);
    EXPECT_TRUE(decoded<protocol::StartupChangeAnswer>(call(request::SetStartupItem{entry, "loginItem", false}), "setStartupItem").ok);
    const auto refused = decoded<protocol::StartupChangeAnswer>(call(request::SetStartupItem{entry, "kind", true}), "setStartupItem");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("kind"), std::string::npos);
    EXPECT_TRUE(decoded<protocol::StartupChangeAnswer>(call(request::RemoveStartupItem{entry, "loginItem"}), "removeStartupItem").ok);
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(RoundTrip, SystemAndMemory) {
    const auto system = decoded<protocol::SystemInfo>(call(request::SystemInfo{}), "systemInfo");
    EXPECT_GT(system.cores, 0);
    EXPECT_GT(system.memTotal, 0);
    EXPECT_EQ(system.home, machine.home);
    const auto memory = decoded<protocol::MemoryInfo>(call(request::MemoryInfo{}), "memoryInfo");
    EXPECT_EQ(memory.total, system.memTotal);
    EXPECT_EQ(memory.release, "dropCaches");
    // Without the user's consent nothing runs on Linux, and the answer says why.
    const auto released = decoded<protocol::OptimizeMemoryAnswer>(call(request::OptimizeMemory{}), "optimizeMemory");
    EXPECT_FALSE(released.ok);
    EXPECT_TRUE(released.needsConsent);
    EXPECT_EQ(released.freed, 0);
}

// A wrongly typed argument is still refused or defaulted the channel's way when the encoder is bypassed.
TEST_F(RoundTrip, ArgumentsOfTheWrongTypeKeepTheirSafeReading) {
    const std::string kept = machine.box.file("home/kept", 10);
    const Value wrong[] = {wire::Map{{"paths", wire::List{kept, 7}}}, wire::Map{{"paths", kept}},
                           wire::Map{{"paths", wire::List{}}, {"junk", wire::List{wire::Map{{"path", kept}}}}}};
    for (const Value& arguments : wrong) {
        const wire::MethodResponse reply = respond(protocol::method::deleteItems, arguments);
        ASSERT_TRUE(std::holds_alternative<wire::MethodError>(reply));
        EXPECT_EQ(std::get<wire::MethodError>(reply).code, "bad-arguments");
    }
    EXPECT_TRUE(std::filesystem::exists(kept));
    // A type that names nothing is refused, not answered with an empty list.
    const wire::MethodResponse typed = respond(protocol::method::scanLargeFiles, wire::Map{{"root", machine.home}, {"type", "movie"}});
    ASSERT_TRUE(std::holds_alternative<wire::MethodError>(typed));
    EXPECT_NE(std::get<wire::MethodError>(typed).message.value_or("").find("video"), std::string::npos);
}

// A struct that lists one key twice: both members read the same value.
struct ListedTwice {
    std::vector<protocol::DuplicateGroup> first;
    std::int64_t scanned = 0;
    std::vector<protocol::DuplicateGroup> second;
    template <typename S, typename V>
    static void fields(S& s, V& v) {
        v("groups", s.first), v("scanned", s.scanned), v("groups", s.second);
    }
};

// A reply large enough to be handed back to the system as it is read gives the same records as one read
// whole: nothing is read from memory already handed back, in either half of a long list, nor when a key
// is read twice.
TEST(ReadFromBytes, AReplyGivenUpAsItIsReadGivesTheSameRecords) {
    using wire::List;
    using wire::Map;
    const std::size_t groups = protocol::detail::kListReadInHalves + 500;
    List list;
    for (std::size_t i = 0; i < groups; ++i)
        list.push_back(Map{{"hash", std::string(3300, static_cast<char>('a' + i % 26)) + std::to_string(i)},
                           {"files", List{Map{{"path", "/p/" + std::to_string(i)}, {"size", static_cast<std::int64_t>(i)}}}}});
    const Value answer = Map{{"groups", std::move(list)}, {"scanned", 9}};
    const wire::Bytes whole = wire::StandardCodec::encodeResponse(answer);
    ASSERT_GT(whole.size(), std::size_t{64} << 20) << "large enough to be given up as it is read";
    const auto expected = protocol::decodeScan<protocol::Duplicates>(*wire::StandardCodec::readSuccess(whole));

    wire::Bytes reply = whole;
    EXPECT_EQ(protocol::decodeScan<protocol::Duplicates>(*wire::StandardCodec::readSuccessGivingUp(reply)), expected);
    reply = whole;
    const ListedTwice twice = protocol::decode<ListedTwice>(*wire::StandardCodec::readSuccessGivingUp(reply));
    const auto& groupsRead = std::get<protocol::Duplicates>(expected).groups;
    EXPECT_EQ(twice.first, groupsRead);
    EXPECT_EQ(twice.second, groupsRead);
    EXPECT_EQ(twice.scanned, 9);
}

// Reading an answer straight from its bytes keeps every rule of reading it from a value: a null or a
// missing key keeps the default, a fraction is cut toward zero, a key the struct does not know is passed
// over whatever it holds, the optional keys say which came, and a value of the wrong type fails with the
// same words.
TEST(ReadFromBytes, KeepsEveryRuleOfTheValueReader) {
    using wire::List;
    using wire::Map;
    const Value file = Map{{"path", "/a/b.jpg"}, {"name", "b.jpg"}, {"size", 2.9}, {"device", 3}, {"inode", 4},
                           {"changedNs", 5}, {"modifiedNs", 6}, {"ext", Value()}, {"zz", Map{{"deep", List{1, Map{}}}}}};
    const std::vector<std::pair<const char*, Value>> duplicates = {
        {"typical", Map{{"groups", List{Map{{"size", 9}, {"hash", "ab"}, {"files", List{file, file}}}}}, {"wasted", 9}}},
        {"nulls keep defaults", Map{{"groups", Value()}, {"scanned", Value()}, {"unreadable", Value()}}},
        {"identity without its inode", Map{{"groups", List{Map{{"files", List{Map{{"device", 1}, {"changedNs", 2}, {"modifiedNs", 3}}}}}}}}},
        {"unknown keys of every kind", Map{{"a", List{List{}}}, {"extra", 1.5}, {"zzz", Map{{"k", "v"}}}, {"cancelled", true}}},
        {"a root error", Map{{"error", "not-found"}, {"path", "/x"}, {"message", "gone"}, {"groups", List{}}}},
        {"not a map", List{1, 2}},
        {"null", Value()},
        {"a number of the wrong type", Map{{"scanned", "12"}}},
        {"a fraction too large", Map{{"wasted", 1e300}}},
        {"a list of the wrong type", Map{{"groups", Map{}}}},
        {"an element of the wrong type", Map{{"groups", List{7}}}},
        {"a file of the wrong type", Map{{"groups", List{Map{{"files", List{Map{{"path", 5}}}}}}}}},
        {"a flag of the wrong type", Map{{"cancelled", 1}}},
        // Of two faults, the one the struct lists first; a root error that reads wins over any fault.
        {"two faults in one file", Map{{"groups", List{Map{{"files", List{Map{{"path", 5}, {"name", 6}}}}}}}}},
        {"a fault of the root error and of the findings", Map{{"path", 5}, {"groups", 7}}},
        {"a root error beside findings that do not read", Map{{"error", "not-found"}, {"path", "/x"}, {"groups", 7}}},
        {"a root error beside a group that does not read", Map{{"error", "gone"}, {"groups", List{1}}}},
    };
    const auto outcome = [](auto read) -> std::string {
        try {
            return wire::toJson(protocol::encode(read()));
        } catch (const protocol::DecodeError& e) {
            return std::string("error: ") + e.what();
        }
    };
    for (const auto& [name, answer] : duplicates) {
        const wire::Bytes reply = wire::StandardCodec::encodeResponse(answer);
        const auto cursor = *wire::StandardCodec::readSuccess(reply);
        const auto fromValue = [&] { return protocol::decodeScan<protocol::Duplicates>(answer); };
        const auto fromBytes = [&] { return protocol::decodeScan<protocol::Duplicates>(cursor); };
        EXPECT_EQ(outcome(fromBytes), outcome(fromValue)) << name;
        if (outcome(fromValue).starts_with("error")) continue;
        EXPECT_EQ(fromBytes(), fromValue()) << name;  // the keys' bits and the identity too
    }

    // Texts whose elements are not all texts, and an icon carried as Base64.
    const Value apps = Map{{"apps", List{Map{{"name", "A"}, {"icon", "iVBORw=="}}, Map{{"name", "B"}, {"icon", "%%"}}}}};
    const wire::Bytes appsReply = wire::StandardCodec::encodeResponse(apps);
    EXPECT_EQ(protocol::decode<protocol::ListAppsAnswer>(*wire::StandardCodec::readSuccess(appsReply)),
              protocol::decode<protocol::ListAppsAnswer>(apps));
    const Value deleted = Map{{"ok", true}, {"failed", List{"/a", 3, Map{{"k", Value()}}}}};
    const wire::Bytes deletedReply = wire::StandardCodec::encodeResponse(deleted);
    EXPECT_EQ(protocol::decode<protocol::DeleteAnswer>(*wire::StandardCodec::readSuccess(deletedReply)),
              protocol::decode<protocol::DeleteAnswer>(deleted));

    // A list long enough to be read in two halves side by side: the same records in the same order, and
    // of two faults the first in the list is the one reported, as one reader would meet it.
    const std::size_t many = protocol::detail::kListReadInHalves + 7;
    List groups;
    for (std::size_t i = 0; i < many; ++i) groups.push_back(Map{{"hash", std::to_string(i)}, {"files", List{file}}});
    const auto readGroups = [](const List& list) {
        const Value answer = Map{{"groups", list}, {"scanned", 3}};
        const wire::Bytes reply = wire::StandardCodec::encodeResponse(answer);
        const auto fromBytes = protocol::decodeScan<protocol::Duplicates>(*wire::StandardCodec::readSuccess(reply));
        EXPECT_EQ(fromBytes, protocol::decodeScan<protocol::Duplicates>(answer));
        return std::get<protocol::Duplicates>(fromBytes);
    };
    const protocol::Duplicates read = readGroups(groups);
    ASSERT_EQ(read.groups.size(), many);
    EXPECT_EQ(read.groups[many - 1].hash, std::to_string(many - 1));
    EXPECT_EQ(read.scanned, 3) << "the keys after the list are read from where it ends";
    for (const std::vector<std::size_t>& faults : {std::vector<std::size_t>{many - 1}, {3, many - 2}, {many / 2, many - 1}}) {
        List broken = groups;
        for (std::size_t at : faults) broken[at] = at == faults.front() ? Map{{"wasted", "first"}} : Map{{"hash", 5}};
        EXPECT_THROW(
            {
                try {
                    readGroups(broken);
                } catch (const protocol::DecodeError& e) {
                    EXPECT_STREQ(e.what(), "The answer's \"wasted\" is not a number.");
                    throw;
                }
            },
            protocol::DecodeError);
    }

    // Only a success is read this way, and only when the whole reply is well formed.
    EXPECT_FALSE(wire::StandardCodec::readSuccess(wire::StandardCodec::encodeResponse(wire::MethodError{"boom", {}, {}})));
    wire::Bytes cut = wire::StandardCodec::encodeResponse(duplicates[0].second);
    cut.pop_back();
    EXPECT_THROW(wire::StandardCodec::readSuccess(cut), wire::DecodeError);
}

}  // namespace
