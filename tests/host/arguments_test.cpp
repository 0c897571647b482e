#include <gtest/gtest.h>

#include "host/channel/requests.h"
#include "wire/json.h"

using namespace velarin;
using namespace velarin::request;

namespace {

const std::string kHome = "/home/tester";

WorkRequest read(const char* method, const wire::Value& args) {
    auto request = readWorkRequest(method, Arguments(args), kHome);
    EXPECT_TRUE(request) << method;
    return request.value_or(ScanJunk{});
}

TEST(ArgumentReading, FollowsTheDefaultsAndConversionRules) {
    struct Case {
        const char* method;
        const char* argsJson;  // nullptr: no argument map at all
        WorkRequest expected;
    };
    const Case cases[] = {
        // Absent, null or non-map arguments: every argument takes its default.
        {"scanLargeFiles", nullptr, ScanLargeFiles{kHome, 104857600}},
        {"scanLargeFiles", "null", ScanLargeFiles{kHome, 104857600}},
        {"scanLargeFiles", R"(["/x", 5])", ScanLargeFiles{kHome, 104857600}},
        {"scanDuplicates", "{}", ScanDuplicates{kHome, 1048576}},
        // minSize: any number, fraction cut toward zero; anything else the default.
        {"scanLargeFiles", R"({"root":"/r","minSize":2.9})", ScanLargeFiles{"/r", 2}},
        {"scanLargeFiles", R"({"minSize":-2.9})", ScanLargeFiles{kHome, -2}},
        {"scanLargeFiles", R"({"minSize":"5"})", ScanLargeFiles{kHome, 104857600}},
        {"scanLargeFiles", R"({"minSize":true})", ScanLargeFiles{kHome, 104857600}},
        {"scanLargeFiles", R"({"minSize":1e300})", ScanLargeFiles{kHome, 104857600}},
        {"scanDuplicates", R"({"root":7,"minSize":0})", ScanDuplicates{kHome, 0}},
        // Several folders: "roots" wins over "root"; the first is the root.
        {"scanDuplicates", R"({"root":"/r","roots":["/a","/b/"]})", ScanDuplicates{"/a", 1048576, {"/b/"}}},
        {"scanLargeFiles", R"({"roots":["/a"],"minSize":1})", ScanLargeFiles{"/a", 1}},
        // Strings only when strings.
        {"appLeftovers", R"({"bundleId":"com.a","name":null})", AppLeftovers{"com.a", ""}},
        {"sizeOf", R"({"path":["/a"]})", SizeOf{""}},
        // Deletions: a missing allowAdmin allows; one of any other type but boolean does not.
        {"deleteItems", R"({"paths":["/a","/b"]})", DeleteItems{{"/a", "/b"}, false, true}},
        {"deleteItems", R"({"toTrash":true,"allowAdmin":false})", DeleteItems{{}, true, false}},
        {"deleteItems", R"({"toTrash":1,"allowAdmin":"no"})", DeleteItems{{}, false, false}},
        {"deleteItems", R"({"allowAdmin":"false"})", DeleteItems{{}, false, false}},
        {"deleteItems", R"({"allowAdmin":0})", DeleteItems{{}, false, false}},
        {"deleteItems", R"({"allowAdmin":null})", DeleteItems{{}, false, false}},
        {"deleteItems", R"({"paths":["/a"],"groups":[[{"path":"/a","size":5,"modified":9},{"path":"/b","size":5,"modified":7}]]})",
         DeleteItems{{"/a"}, false, true, {{{"/a", 5, 9}, {"/b", 5, 7}}}}},
        {"deleteItems", R"({"paths":["/a"],"junk":[{"path":"/a","device":2049,"inode":12}]})",
         DeleteItems{{"/a"}, false, true, {}, {{"/a", 2049, 12}}}},
        {"deleteItems",
         R"({"paths":["/a"],"groups":[[{"path":"/a","size":5,"modified":9,"device":-2,"inode":77,"changedNs":10,"modifiedNs":9000000001}]]})",
         DeleteItems{{"/a"}, false, true, {{{"/a", 5, 9, velarin::FileIdentity{-2, 77, 10, 9'000'000'001}}}}}},
        {"uninstallApp", R"({"paths":["/A.app"],"toTrash":true,"allowAdmin":false})", UninstallApp{{"/A.app"}, true}},
        {"linkCopies", R"({"paths":["/b"],"kind":"reflink","groups":[[{"path":"/a","size":5,"modified":9},{"path":"/b","size":5,"modified":7}]]})",
         LinkCopies{{"/b"}, "reflink", {{{"/a", 5, 9}, {"/b", 5, 7}}}}},
        // analyzeDisk reads `path`, not `root`; depth is an integer.
        {"analyzeDisk", R"({"root":"/r"})", AnalyzeDisk{kHome, 3}},
        {"analyzeDisk", R"({"path":"/r","depth":5})", AnalyzeDisk{"/r", 5}},
        {"analyzeDisk", R"({"depth":4.0})", AnalyzeDisk{kHome, 4}},
        {"analyzeDisk", R"({"depth":4.5})", AnalyzeDisk{kHome, 3}},
        {"analyzeDisk", R"({"depth":"5"})", AnalyzeDisk{kHome, 3}},
        // Unlisted keys are ignored.
        {"emptyTrash", R"({"paths":["/"]})", EmptyTrash{}},
    };
    for (const Case& c : cases) {
        wire::Value args = c.argsJson ? wire::parseJson(c.argsJson) : wire::Value();
        EXPECT_EQ(read(c.method, args), c.expected) << c.method << " " << (c.argsJson ? c.argsJson : "(none)");
    }
}

TEST(ArgumentReading, DeletionsLinksAndRootsThatCannotBeReadAreRefusedWhole) {
    const char* const cases[][2] = {
        {"deleteItems", R"({"paths":["/a",3]})"},
        {"deleteItems", R"({"paths":"/a"})"},
        {"deleteItems", R"({"paths":[null]})"},
        {"deleteItems", R"({"paths":["/a"],"groups":[[{"path":"/a","size":"5","modified":9}]]})"},
        {"deleteItems", R"({"paths":["/a"],"groups":{"path":"/a"}})"},
        {"deleteItems", R"({"paths":["/a"],"junk":[{"path":"/a","device":"2049","inode":12}]})"},
        {"deleteItems", R"({"paths":["/a"],"junk":[{"path":"/a","inode":12}]})"},
        {"deleteItems", R"({"paths":["/a"],"junk":"/a"})"},
        // An identity is whole, in integers, or absent: a part of one, or one in text, is not read as none.
        {"deleteItems", R"({"paths":["/a"],"groups":[[{"path":"/a","size":5,"modified":9,"device":1,"inode":2,"changedNs":3}]]})"},
        {"deleteItems", R"({"paths":["/a"],"groups":[[{"path":"/a","size":5,"modified":9,"device":1,"inode":2,"changedNs":3,"modifiedNs":"4"}]]})"},
        {"deleteItems", R"({"paths":["/a"],"groups":[[{"path":"/a","size":5,"modified":9,"device":1,"inode":2.0,"changedNs":3,"modifiedNs":4}]]})"},
        {"deleteItems", R"({"paths":["/a"],"groups":[[{"path":"/a","size":5,"modified":9,"device":null,"inode":2,"changedNs":3,"modifiedNs":4}]]})"},
        {"uninstallApp", R"({"paths":["/A.app",{"p":1}]})"},
        // Links: no kind is guessed, and paths and groups are read as strictly as a deletion's.
        {"linkCopies", R"({"paths":["/b"]})"},
        {"linkCopies", R"({"paths":["/b"],"kind":"soft"})"},
        {"linkCopies", R"({"paths":["/b"],"kind":true})"},
        {"linkCopies", R"({"paths":["/b",1],"kind":"hard"})"},
        {"linkCopies", R"({"paths":["/b"],"kind":"hard","groups":[[{"path":"/b"}]]})"},
        // Several folders of another shape are not read as the home folder.
        {"scanDuplicates", R"({"roots":"/a"})"},
        {"scanDuplicates", R"({"roots":[]})"},
        {"scanLargeFiles", R"({"roots":["/a",null]})"},
    };
    for (const auto& [method, json] : cases)
        EXPECT_THROW(readWorkRequest(method, Arguments(wire::parseJson(json)), kHome), ArgumentError) << json;
}

TEST(ArgumentReading, InfoMethodsAndUnknownNames) {
    auto set = readInfoRequest("setStartupItem", Arguments(wire::parseJson(R"({"id":"x","kind":"agent"})")));
    ASSERT_TRUE(set);
    EXPECT_EQ(std::get<SetStartupItem>(*set), (SetStartupItem{"x", "agent", true}));
    auto remove = readInfoRequest("removeStartupItem", Arguments(wire::Value()));
    ASSERT_TRUE(remove);
    EXPECT_EQ(std::get<RemoveStartupItem>(*remove), (RemoveStartupItem{"", ""}));

    EXPECT_FALSE(readWorkRequest("nosuch", Arguments({}), kHome));
    EXPECT_FALSE(readWorkRequest("systemInfo", Arguments({}), kHome));
    EXPECT_FALSE(readInfoRequest("scanJunk", Arguments({})));
    EXPECT_TRUE(isInfoMethod("memoryInfo"));
    EXPECT_FALSE(isInfoMethod("cancel"));
}

}  // namespace
