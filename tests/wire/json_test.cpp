/*
 * Checks how JSON text and wire values turn into each other, and how an encoded reply is printed
 * straight from its bytes. Some cases go from text to Value, some from Value to text, and others
 * go round both ways, so that reader and printer must agree on number kinds and nesting depth.
 * Small helpers build deep lists and success replies and collect printed output. The cases share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "wire/json.h"

using namespace wire;

namespace {

// Without a fraction or an exponent a number becomes an integer; either one makes it a double, so
// 1e3 is expected as 1000.0.
TEST(Json, ParsesNumbersByTheirSpelling) {
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"-0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"2.0", 2.0},
        {"2.9", 2.9},
        {"1e3", 1000.0},
        {"-1.5E-2", -0.015},
    };
    for (const Case& c : cases) {
        Value v = parseJson(c.text);
        EXPECT_EQ(v, c.expected) << c.text;
        // The kind is compared apart from the value, so that 2.0 read as an integer fails here
        // however equality treats the two kinds.
        EXPECT_EQ(v.type(), c.expected.type()) << c.text;
    }
}

TEST(Json, ParsesStructuresAndStrings) {
    Value v = parseJson(R"( {"b": [true, false, null], "a": "x\"\\\/\n\u00e9\ud83d\ude00", "a": 1} )");
    Map expected{{"a", 1}, {"b", List{true, false, Value()}}};
    EXPECT_EQ(v, expected);  // a repeated key keeps its last value
    // The surrogate pair joins into one character: 0x10000 + 0x3d * 0x400 + 0x200 is U+1F600, four
    // bytes in UTF-8.
    EXPECT_EQ(parseJson(R"("x\"\\\/\n\u00e9\ud83d\ude00")"), Value("x\"\\/\n\xc3\xa9\xf0\x9f\x98\x80"));
    // Raw bytes pass through, so a non-UTF-8 path can be named.
    EXPECT_EQ(parseJson("\"/tmp/\xff\""), Value(std::string("/tmp/\xff")));
}

TEST(Json, RejectsMalformedTextWithItsPlace) {
    // The integer one above the 64-bit maximum is refused rather than turned into a double, and
    // 1e999 is refused rather than read as infinity.
    const char* cases[] = {
        "",          "{\"a\":",   "{\"a\" 1}", "[1,]",    "[1 2]",   "01",       "1.",
        "1e",        "-",         "+1",        "tru",     "\"abc",   "\"\\x\"",  "\"\\ud800\"",
        "\"\\udc00\"", "{1:2}",   "[] []",     "\"a\tb\"", "9223372036854775808", "1e999", "NaN",
    };
    for (const char* text : cases) {
        try {
            parseJson(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find("at offset"), std::string::npos) << text;
        }
    }
    EXPECT_THROW(parseJson(std::string(300, '[') + std::string(300, ']')), JsonError);
}

TEST(Json, PrintsOneLineWithSortedKeysAndReadableDoubles) {
    Value v = Map{{"z", 1}, {"a", List{2.0, 0.5, 1e21, -3, Value()}}, {"m", "tab\there \"q\""}};
    EXPECT_EQ(toJson(v), R"({"a":[2.0,0.5,1e+21,-3,null],"m":"tab\there \"q\"","z":1})");
    EXPECT_EQ(toJson(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(toJson(std::string("\x01\x7f")), R"("\u0001\u007f")");
}

TEST(Json, PrintsInvalidUtf8AsReplacementCharacters) {
    // Bytes that form no valid sequence are replaced one by one, so the three-byte surrogate gives
    // three marks. The literal before "b" is split because the hex escape would otherwise take in
    // the b as another digit.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"a\xff" "b", "\"a\\ufffdb\""},
        {"\xc3", "\"\\ufffd\""},                  // cut short
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // an encoded surrogate
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},       // overlong
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(toJson(in), out);
}

TEST(Json, DoublesReadBackAsDoubles) {
    for (double d : {2.0, -0.0, 1e21, 123456789.0, 0.1}) {
        Value back = parseJson(toJson(d));
        // Ends the test before the dereference below if the kind was lost, as it would be for
        // 123456789.0 printed without a fraction.
        ASSERT_TRUE(back.isDouble()) << toJson(d);
        EXPECT_EQ(*back.asDouble(), d);
    }
}

// Wraps 1 in as many lists as asked: depth 0 gives 1 itself, depth 2 gives [[1]].
Value nested(int depth) {
    Value v = 1;
    for (int i = 0; i < depth; ++i) v = List{v};
    return v;
}

Bytes successReply(const Value& v) { return StandardCodec::encodeResponse(v); }

// What writeSuccessReplyJson writes, or nothing when it answers false.
std::optional<std::string> printed(const Bytes& reply) {
    std::string text;
    if (!writeSuccessReplyJson(reply, [&](std::string_view piece) { text += piece; })) return std::nullopt;
    return text;
}

// The command line prints answers straight from their bytes: the same text as the decoded value gives.
TEST(Json, PrintsRepliesStraightFromTheirBytes) {
    const std::vector<Value> cases = {
        Value(),
        true,
        std::numeric_limits<std::int64_t>::min(),
        0.5,
        2.0,
        std::numeric_limits<double>::quiet_NaN(),
        std::string("tab\t \"q\" \x01 caf\xc3\xa9 \xff"),
        List{},
        Map{},
        Map{{"z", List{1, Map{{"b", Value()}, {"a", "x"}}}}, {"a", false}, {std::string("k\xff"), 1e21}},
        nested(StandardCodec::kMaxDepth),
    };
    for (const Value& v : cases) {
        std::optional<std::string> text = printed(successReply(v));
        ASSERT_TRUE(text) << toJson(v);
        // The expected text is made from the value after a trip through the codec, so both sides
        // start from the same encoded form. The reply printer ends its text with a newline, which
        // toJson does not add.
        EXPECT_EQ(*text, toJson(StandardCodec::decode(StandardCodec::encode(v))) + "\n");
    }
    // Longer than one piece of output.
    const Value big = List(5000, Value(std::string(100, 'p')));
    // 5000 strings of 102 characters with their quotes, 4999 commas and two brackets make 515001
    // characters before the newline.
    EXPECT_EQ(printed(successReply(big)), toJson(big) + "\n");
    EXPECT_EQ(printed(StandardCodec::encodeResponse(MethodError{"e", "m", {}})), std::nullopt);
    EXPECT_EQ(printed(StandardCodec::encodeResponse(NotImplemented{})), std::nullopt);

    // What the decoder refuses is refused here too, before anything is written.
    std::vector<Bytes> malformed = {
        {},
        {0},
        {0, 9},
        {0, 7, 2, 1, 'b', 0, 1, 'a', 0},  // keys out of order
        {0, 6, 2, 0},                     // list cut short
        {0, 0, 0},                        // trailing bytes
        {0, 5, 0x81, 0x00, 'a'},          // non-minimal length
    };
    Bytes tooDeep = {0};
    // Runs kMaxDepth + 1 times, each adding the head of a one-item list, so the result is one
    // level deeper than the nested value accepted above.
    for (int i = 0; i <= StandardCodec::kMaxDepth; ++i) tooDeep.insert(tooDeep.end(), {6, 1});
    tooDeep.push_back(0);
    malformed.push_back(tooDeep);
    for (const Bytes& b : malformed) {
        std::string written;
        EXPECT_THROW(writeSuccessReplyJson(b, [&](std::string_view t) { written += t; }), DecodeError);
        EXPECT_EQ(written, "") << "nothing is written before the whole reply is checked";
    }
}

// Text the parser would refuse is not written either; values written straight to bytes print as the
// values they hold.
TEST(Json, PrintsNoDeeperThanItReadsAndPrintsEncodedValues) {
    EXPECT_EQ(parseJson(toJson(nested(StandardCodec::kMaxDepth))), nested(StandardCodec::kMaxDepth));
    EXPECT_THROW(toJson(nested(StandardCodec::kMaxDepth + 1)), JsonError);

    StandardCodec::Builder b;
    // Counts are given up front and a map entry is a key followed by its value, so nothing has to
    // close the list after its second item.
    b.beginMap(1);
    b.key("k");
    b.beginList(2);
    b.string("v");
    b.integer(3);
    const Value encoded = std::move(b).finish();
    EXPECT_EQ(toJson(List{encoded}), R"([{"k":["v",3]}])");
}

}  // namespace
