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
        // Strings only when strings.
        {"appLeftovers", R"({"bundleId":"com.a","name":null})", AppLeftovers{"com.a", ""}},
        {"sizeOf", R"({"path":["/a"]})", SizeOf{""}},
        // paths: a list of strings, else empty as a whole.
        {"deleteItems", R"({"paths":["/a","/b"]})", DeleteItems{{"/a", "/b"}, false, true}},
        {"deleteItems", R"({"paths":["/a",3]})", DeleteItems{{}, false, true}},
        {"deleteItems", R"({"paths":"/a","toTrash":true,"allowAdmin":false})", DeleteItems{{}, true, false}},
        {"deleteItems", R"({"toTrash":1,"allowAdmin":"no"})", DeleteItems{{}, false, true}},
        {"uninstallApp", R"({"paths":["/A.app"],"toTrash":true,"allowAdmin":false})", UninstallApp{{"/A.app"}, true}},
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
