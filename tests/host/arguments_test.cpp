/*
 * Checks how a method name and its JSON arguments become a typed request, without running any of
 * the requests. Work methods go through readWorkRequest, which also takes the home folder as the
 * default place to scan, and info methods through readInfoRequest. Three outcomes are told apart:
 * a request with defaults filled in, an ArgumentError for arguments that cannot be read, and an
 * empty result for a name the reader does not know. The tables hold one case per row, and failures
 * print the method or the JSON to identify it.
 */
#include <gtest/gtest.h>

#include "host/channel/requests.h"
#include "wire/json.h"

using namespace velarin;
using namespace velarin::request;

namespace {

// Handed to the reader as the default root. It differs from the folders named in the rows, so a
// default cannot be mistaken for a folder that was asked for.
const std::string kHome = "/home/tester";

// Reads a work request that is expected to exist. The check is an EXPECT because GoogleTest's
// fatal assertions cannot be used in a function that returns a value.
WorkRequest read(const char* method, const wire::Value& args) {
    auto request = readWorkRequest(method, Arguments(args), kHome);
    EXPECT_TRUE(request) << method;
    return request.value_or(ScanJunk{});
}

// Pins the accepted readings. A missing minSize gives 104857600 bytes (100 MiB) for large files
// but 1048576 (1 MiB) for duplicates; 2.9 becomes 2 and -2.9 becomes -2, not -3. With roots of
// "/a" and "/b/", the first becomes the root and the second is kept as an extra folder, trailing
// slash included.
TEST(ArgumentReading, FollowsTheDefaultsAndConversionRules) {
    struct Case {
        const char* method;
        const char* argsJson;  // nullptr: no argument map at all
        // The whole request is compared, so a row also pins the fields it leaves out to the
        // defaults of the struct.
        WorkRequest expected;
    };
    const Case cases[] = {
        // Absent or null arguments: every argument takes its default.
        {"scanLargeFiles", nullptr, ScanLargeFiles{kHome, 104857600}},
        {"scanLargeFiles", "null", ScanLargeFiles{kHome, 104857600}},
        {"scanDuplicates", "{}", ScanDuplicates{kHome, 1048576}},
        {"analyzeDisk", "{}", AnalyzeDisk{kHome, 3}},
        {"appLeftovers", "{}", AppLeftovers{"", ""}},
        // minSize: any number, fraction cut toward zero.
        {"scanLargeFiles", R"({"root":"/r","minSize":2.9})", ScanLargeFiles{"/r", 2}},
        {"scanLargeFiles", R"({"minSize":-2.9})", ScanLargeFiles{kHome, -2}},
        {"scanDuplicates", R"({"root":"/r","minSize":0})", ScanDuplicates{"/r", 0}},
        {"scanLargeFiles", R"({"hidden":true,"type":"all"})", ScanLargeFiles{kHome, 104857600, true}},
        // Several folders: "roots" wins over "root"; the first is the root.
        {"scanDuplicates", R"({"root":"/r","roots":["/a","/b/"]})", ScanDuplicates{"/a", 1048576, {"/b/"}}},
        {"scanLargeFiles", R"({"roots":["/a"],"minSize":1})", ScanLargeFiles{"/a", 1}},
        {"appLeftovers", R"({"bundleId":"com.a"})", AppLeftovers{"com.a", ""}},
        {"sizeOf", R"({"path":"/a"})", SizeOf{"/a"}},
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
        // Unlisted keys are ignored.
        {"emptyTrash", R"({"paths":["/"]})", EmptyTrash{}},
    };
    for (const Case& c : cases) {
        // A row without JSON has no text to parse, so it passes a default-constructed value
        // instead.
        wire::Value args = c.argsJson ? wire::parseJson(c.argsJson) : wire::Value();
        EXPECT_EQ(read(c.method, args), c.expected) << c.method << " " << (c.argsJson ? c.argsJson : "(none)");
    }
}

// One bad element refuses the whole request: ["/a",3] must not shrink to a deletion of "/a" alone.
TEST(ArgumentReading, DeletionsLinksAndRootsThatCannotBeReadAreRefusedWhole) {
    // Integers are stricter in an identity than elsewhere: an inode of 2.0 is refused, while the
    // test above accepts a depth of 4.0. In the last row roots would win over root, yet the
    // unreadable root still refuses the request.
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
        {"scanDuplicates", R"({"roots":["/a"],"root":5})"},
    };
    // Calls the reader directly, since the outcome wanted is the exception and not a request to
    // compare.
    for (const auto& [method, json] : cases)
        EXPECT_THROW(readWorkRequest(method, Arguments(wire::parseJson(json)), kHome), ArgumentError) << json;
}

// A scan given an argument of another type than its own is refused, never run on the default (the home
// folder) or on half of what was asked: every key of every scan, against every wrong type.
TEST(ArgumentReading, ScansRefuseArgumentsOfTheWrongType) {
    // Groups keys by what they accept. A whole refuses 4.5, which a number would cut to 4, and
    // folders refuses an empty list, which is not listed as wrong for texts.
    enum Type { text, number, whole, flag, texts, folders };
    const struct {
        const char* method;
        const char* key;
        Type type;
    } keys[] = {
        {"scanJunk", "exclude", texts},
        {"scanLargeFiles", "root", text},      {"scanLargeFiles", "roots", folders}, {"scanLargeFiles", "minSize", number},
        {"scanLargeFiles", "hidden", flag},    {"scanLargeFiles", "type", text},     {"scanLargeFiles", "exclude", texts},
        {"scanDuplicates", "root", text},      {"scanDuplicates", "roots", folders}, {"scanDuplicates", "minSize", number},
        {"scanDuplicates", "exclude", texts},
        {"analyzeDisk", "path", text},         {"analyzeDisk", "depth", whole},      {"analyzeDisk", "exclude", texts},
        {"sizeOf", "path", text},
        {"appLeftovers", "bundleId", text},    {"appLeftovers", "name", text},
    };
    // Each type's wrong values, as JSON; null is not "missing".
    auto wrong = [](Type type) -> std::vector<std::string> {
        // 1e300 is a valid JSON number but far beyond a 64-bit integer, so it must be refused
        // before any conversion. The empty list appears under folders because a scan needs at
        // least one root.
        switch (type) {
            case text: return {"5", "1.5", "true", "null", R"(["/x"])", R"({"p":"/x"})"};
            case number: return {R"("5")", "true", "null", "[1]", "{}", "1e300", "-1e300"};
            case whole: return {"4.5", R"("5")", "true", "null", "[4]", "1e300"};
            case flag: return {"1", R"("true")", "null", "[true]"};
            case texts: return {R"("/x")", "[5]", R"(["/x",null])", "{}", "true"};
            case folders: return {R"("/x")", "[]", "[5]", R"(["/x",["/y"]])", "null"};
        }
        // Each Type returns inside the switch; this line only gives the lambda a value on its
        // remaining path.
        return {};
    };
    for (const auto& k : keys)
        for (const std::string& value : wrong(k.type)) {
            // Puts a single key in the map, so nothing else in it can cause the refusal. For roots
            // and the value [] the text is {"roots":[]}.
            const std::string json = std::string("{\"") + k.key + "\":" + value + "}";
            // Written out instead of using EXPECT_THROW because the message is examined too.
            try {
                readWorkRequest(k.method, Arguments(wire::parseJson(json)), kHome);
                // Reached only when nothing was thrown, meaning the wrong value was accepted. The
                // loop goes on, so one run shows all such keys.
                ADD_FAILURE() << k.method << " " << json << " was read";
            } catch (const ArgumentError& e) {
                // The message must name the offending key inside curly quotes, for example
                // “minSize”. Changing the quotes in the reader's message breaks this check.
                EXPECT_NE(std::string(e.what()).find(std::string("“") + k.key + "”"), std::string::npos)
                    << k.method << " " << json << ": " << e.what();
            }
        }
    // Arguments that are not a map at all.
    for (const char* method : {"scanJunk", "scanLargeFiles", "scanDuplicates", "analyzeDisk", "sizeOf", "appLeftovers"})
        for (const char* json : {R"(["/x", 5])", "5", R"("/x")", "true"})
            EXPECT_THROW(readWorkRequest(method, Arguments(wire::parseJson(json)), kHome), ArgumentError)
                << method << " " << json;
}

// Covers the defaults of info requests and the border between the two readers.
TEST(ArgumentReading, InfoMethodsAndUnknownNames) {
    auto set = readInfoRequest("setStartupItem", Arguments(wire::parseJson(R"({"id":"x","kind":"agent"})")));
    ASSERT_TRUE(set);
    // The JSON has no third entry, so the true here is the default.
    EXPECT_EQ(std::get<SetStartupItem>(*set), (SetStartupItem{"x", "agent", true}));
    auto remove = readInfoRequest("removeStartupItem", Arguments(wire::Value()));
    ASSERT_TRUE(remove);
    // Null arguments are read as two empty texts and not refused, so whoever handles the request
    // has to cope with an empty id and kind.
    EXPECT_EQ(std::get<RemoveStartupItem>(*remove), (RemoveStartupItem{"", ""}));

    // A name the reader does not know gives an empty result, not an ArgumentError. The next two
    // lines show that each reader also turns down a name belonging to the other.
    EXPECT_FALSE(readWorkRequest("nosuch", Arguments({}), kHome));
    EXPECT_FALSE(readWorkRequest("systemInfo", Arguments({}), kHome));
    EXPECT_FALSE(readInfoRequest("scanJunk", Arguments({})));
    EXPECT_TRUE(isInfoMethod("memoryInfo"));
    // A name that is not an info method must answer false here, so that it is not sent to the info
    // reader.
    EXPECT_FALSE(isInfoMethod("cancel"));
}

}  // namespace
