/*
 * Pins down the binary format for values, calls and replies from both sides. Values go through
 * encode and decode and must come back equal, while hand-written bytes show what the decoder
 * refuses. The encoder is held to the same depth limit as the decoder, so it cannot write what
 * would not be read. Further tests write values piece by piece with Measure and Builder, compare
 * the bytes with those of an ordinary value, and check when a reply may reuse a finished buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wire/json.h"
#include "wire/standard_codec.h"

using namespace wire;

namespace {

// Wraps the integer 1 in depth lists: nested(0) is 1 and nested(2) is List{List{1}}.
Value nested(int depth) {
    Value v = 1;
    for (int i = 0; i < depth; ++i) v = List{v};
    return v;
}

TEST(StandardCodec, RoundTripsEveryTypeAndNesting) {
    // The length is given by hand, counting bytes and not characters: three letters, one high
    // byte, a slash and two more high bytes make 7.
    const std::string nonUtf8("caf\xe9/\xff\xfe", 7);
    // Lengths are stored seven bits at a time, low bits first, with the high bit marking that more
    // follow. The string of 200 is therefore the first here to need two bytes: 200 = 72 + 128,
    // written 0xc8 0x01.
    const std::vector<Value> cases = {
        Value(),
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(),
        0.0,
        -0.0,
        2.0,  // a whole number stays a double
        1e300,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::infinity(),
        "",
        "plain",
        std::string("nul\0inside", 10),
        nonUtf8,
        std::string(200, 'x'),  // length needs two bytes
        List{},
        Map{},
        List{1, "a", Value(), List{Map{{"k", 2.5}}}},
        Map{{"", 1}, {"a", List{true, false}}, {nonUtf8, Map{{"deep", Value()}}}},
        nested(StandardCodec::kMaxDepth),
    };
    for (const Value& v : cases) {
        Value back = StandardCodec::decode(StandardCodec::encode(v));
        EXPECT_EQ(back, v);
        // Checked apart from equality, so that 2.0 coming back as the integer 2 is caught whatever
        // == makes of the pair.
        EXPECT_EQ(back.type(), v.type());
    }
    // -0.0 == 0.0, so compare the sign separately.
    EXPECT_TRUE(std::signbit(*StandardCodec::decode(StandardCodec::encode(-0.0)).asDouble()));
    // NaN is not equal even to itself, so it cannot sit in the table above.
    EXPECT_TRUE(std::isnan(*StandardCodec::decode(StandardCodec::encode(std::nan(""))).asDouble()));
}

TEST(StandardCodec, RejectsMalformedInput) {
    const Bytes valid = StandardCodec::encode(Map{{"a", List{1, "xy"}}});
    // The first byte gives the type and the rest must fit it exactly. An integer takes eight bytes
    // after its type, so three are too few. The forged count claims 4294967295 items with none
    // behind it. Map keys must rise strictly, which rules out both repeats and b before a, and a
    // length may not use more bytes than it needs.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"unknown type", {9}},
        {"truncated int", {3, 1, 2, 3}},
        {"truncated double", {4, 0, 0}},
        {"string longer than input", {5, 10, 'a'}},
        {"unterminated length", {5, 0x80}},
        {"length over 64 bits", {5, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
        {"non-minimal length", {5, 0x81, 0x00, 'a'}},
        {"forged list count", {6, 0xff, 0xff, 0xff, 0xff, 0x0f}},
        {"list count past end", {6, 2, 0}},
        {"duplicate map keys", {7, 2, 1, 'a', 0, 1, 'a', 0}},
        {"unordered map keys", {7, 2, 1, 'b', 0, 1, 'a', 0}},
        {"trailing bytes", {0, 0}},
        {"valid value cut short", Bytes(valid.begin(), valid.end() - 1)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_THROW(StandardCodec::decode(bytes), DecodeError) << name;
    }
    // One list too many around an integer, written by hand: the encoder would not write it.
    Bytes tooDeep;
    // Each pair opens a list of one item, kMaxDepth + 1 times over.
    for (int i = 0; i <= StandardCodec::kMaxDepth; ++i) tooDeep.insert(tooDeep.end(), {6, 1});
    tooDeep.insert(tooDeep.end(), {3, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_THROW(StandardCodec::decode(tooDeep), DecodeError);
    // Dropping one two-byte list header leaves exactly kMaxDepth lists. That this decodes shows
    // that depth alone was the reason for the refusal.
    tooDeep.erase(tooDeep.begin(), tooDeep.begin() + 2);
    EXPECT_EQ(StandardCodec::decode(tooDeep), nested(StandardCodec::kMaxDepth));
}

// Whatever the decoder refuses, the encoder refuses to write, however the nesting is made up.
TEST(StandardCodec, RefusesToEncodeWhatCannotBeDecoded) {
    auto nestedMaps = [](int depth) {
        Value v = "leaf";
        for (int i = 0; i < depth; ++i) v = Map{{"k", v}};
        return v;
    };
    // The last value is a map around kMaxDepth lists: neither kind goes over by itself, but
    // together they make kMaxDepth + 1 levels.
    for (const Value& v : {nested(StandardCodec::kMaxDepth + 1), nestedMaps(StandardCodec::kMaxDepth + 1),
                           Value(Map{{"a", 1}, {"b", nested(StandardCodec::kMaxDepth)}})}) {
        EXPECT_THROW(StandardCodec::encode(v), EncodeError);
        EXPECT_THROW(StandardCodec::encodeResponse(v), EncodeError);
        EXPECT_THROW(StandardCodec::encodeMethodCall({"m", v}), EncodeError);
        EXPECT_THROW(StandardCodec::encodeResponse(MethodError{"e", std::nullopt, v}), EncodeError);
    }
    for (const Value& v : {nested(StandardCodec::kMaxDepth), nestedMaps(StandardCodec::kMaxDepth)})
        EXPECT_EQ(StandardCodec::decode(StandardCodec::encode(v)), v);
}

// A value written part by part is the same bytes as the value encoded whole, also inside another value,
// and decodes to that value.
TEST(StandardCodec, ValuesWrittenStraightToBytes) {
    // Generic, so the same calls drive Measure and then Builder. Containers have no closing call:
    // the count given at the start says when each one is full, and the keys come in rising order.
    auto writeParts = [](auto& out) {
        out.beginMap(3);
        out.key("a");
        out.beginList(3);
        out.integer(-7);
        out.boolean(true);
        out.null();
        out.key("b");
        out.string(std::string(200, 'x'));
        out.key("c");
        out.beginMap(0);
    };
    StandardCodec::Measure measure;
    writeParts(measure);
    // Measure only adds up the size, so the builder can be given its full size before a byte is
    // written.
    StandardCodec::Builder b(measure.size());
    writeParts(b);
    EXPECT_EQ(b.size(), measure.size());
    const Value built = std::move(b).finish();
    const Value plain = Map{{"a", List{-7, true, Value()}}, {"b", std::string(200, 'x')}, {"c", Map{}}};
    ASSERT_TRUE(built.isEncoded());
    EXPECT_EQ(*built.asEncoded()->bytes, StandardCodec::encode(plain));
    EXPECT_EQ(StandardCodec::encode(List{built, 1}), StandardCodec::encode(List{plain, 1}));
    EXPECT_EQ(StandardCodec::decodeResponse(StandardCodec::encodeResponse(built)), MethodResponse(plain));

    // Malformed writing is caught by the encoder, and never sent.
    StandardCodec::Builder shortList;
    shortList.beginList(2);
    shortList.integer(1);
    StandardCodec::Builder unordered;
    unordered.beginMap(2);
    unordered.key("b");
    unordered.null();
    unordered.key("a");
    unordered.null();
    StandardCodec::Builder trailing;
    trailing.null();
    trailing.null();
    for (StandardCodec::Builder* malformed : {&shortList, &unordered, &trailing}) {
        // finish() accepts the faulty bytes; the fault comes to light only when the value is
        // encoded or turned into JSON.
        const Value v = std::move(*malformed).finish();
        EXPECT_THROW(StandardCodec::encode(v), EncodeError);
        EXPECT_THROW(StandardCodec::encodeResponse(v), EncodeError);
        EXPECT_THROW(toJson(v), JsonError);
    }

    // An encoded value counts its own nesting from where it is put.
    StandardCodec::Builder deep;
    for (int i = 0; i < StandardCodec::kMaxDepth; ++i) deep.beginList(1);
    deep.integer(1);
    const Value deepest = std::move(deep).finish();
    EXPECT_EQ(StandardCodec::decode(StandardCodec::encode(deepest)), nested(StandardCodec::kMaxDepth));
    // The value is at the limit by itself, so one list around it goes over. Checking it only when
    // it was built would miss this.
    EXPECT_THROW(StandardCodec::encode(List{deepest}), EncodeError);
}

// A reply made from an encoded answer that nothing else holds takes over its buffer (a large answer
// is never held twice); a shared one is copied and left as it was. Either way the bytes are the same.
TEST(StandardCodec, AReplyTakesOverAnEncodedAnswerHeldNowhereElse) {
    const Value plain = Map{{"files", List{std::string(100000, 'p'), 7}}, {"ok", true}};
    // Makes a fresh value on each call, so the caller is its only holder until it makes a copy.
    auto build = [] {
        auto write = [](auto& out) {
            out.beginMap(2);
            out.key("files");
            out.beginList(2);
            out.string(std::string(100000, 'p'));
            out.integer(7);
            out.key("ok");
            out.boolean(true);
        };
        // Measured first, as the engines' large answers are.
        StandardCodec::Measure measure;
        write(measure);
        StandardCodec::Builder b(measure.size());
        write(b);
        return std::move(b).finish();
    };
    const Bytes expected = StandardCodec::encodeResponse(plain);

    Value alone = build();
    // Noted before the move, because alone may no longer hold the buffer afterwards.
    const std::uint8_t* buffer = alone.asEncoded()->bytes->data();
    const Bytes taken = StandardCodec::encodeResponse(MethodResponse(std::move(alone)));
    EXPECT_EQ(taken, expected);
    // The same address shows that the reply was made in the existing buffer and not in a second
    // one.
    EXPECT_EQ(taken.data(), buffer);

    const Value shared = build();
    // This copy gives the encoded bytes two holders, so moving from second must not empty shared.
    MethodResponse second = shared;
    EXPECT_EQ(StandardCodec::encodeResponse(std::move(second)), expected);
    ASSERT_TRUE(shared.asEncoded()->bytes);
    EXPECT_EQ(StandardCodec::decode(*shared.asEncoded()->bytes), plain);

    // A value the decoder would refuse is refused before anything is taken.
    StandardCodec::Builder bad;
    bad.beginList(2);
    bad.integer(1);
    // The list promises two items and has one.
    MethodResponse refused = std::move(bad).finish();
    EXPECT_THROW(StandardCodec::encodeResponse(std::move(refused)), EncodeError);
    // The failed call was handed the value by move, yet the value must still have its bytes.
    ASSERT_TRUE(std::get<Value>(refused).asEncoded()->bytes);
}

TEST(StandardCodec, EnvelopesRoundTrip) {
    MethodCall call{"scanLargeFiles", Map{{"root", "/tmp"}, {"minSize", 5}}};
    MethodCall back = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
    EXPECT_EQ(back.method, call.method);
    EXPECT_EQ(back.arguments, call.arguments);

    // A null success must stay distinct from not implemented, and an absent error message must
    // come back absent.
    const std::vector<MethodResponse> responses = {
        Value(Map{{"size", 12}}),
        Value(),
        MethodError{"bad", "went wrong", List{1}},
        MethodError{"bad", std::nullopt, Value()},
        NotImplemented{},
    };
    for (const MethodResponse& r : responses) {
        EXPECT_EQ(StandardCodec::decodeResponse(StandardCodec::encodeResponse(r)), r);
    }
}

TEST(StandardCodec, RejectsMalformedEnvelopes) {
    // In turn: no bytes at all, an unknown reply kind, a byte too many after a complete reply, and
    // an error whose message is an integer.
    const std::vector<Bytes> replies = {{}, {3}, {2, 0}, {1, 1, 'c', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (const Bytes& b : replies) EXPECT_THROW(StandardCodec::decodeResponse(b), DecodeError);
    // The name claims three bytes and has two. The next call is complete after its null argument
    // and then has one byte left over.
    EXPECT_THROW(StandardCodec::decodeMethodCall({3, 'a', 'b'}), DecodeError);
    EXPECT_THROW(StandardCodec::decodeMethodCall({1, 'a', 0, 0}), DecodeError);
}

}  // namespace
