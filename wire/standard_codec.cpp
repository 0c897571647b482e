/*
 * Turns values, method calls and replies into tagged bytes and reads them back. A value is one tag
 * byte and then its payload, if it has one: eight little-endian bytes for a number, a
 * variable-length size or count ahead of strings, lists and maps. Encoding takes two passes:
 * encodedSize checks and measures, then write appends. Decoding runs through Reader, whose value()
 * drives a sink that builds a Value, calls a visitor or just checks. Cursor walks an encoded reply
 * part by part with the same Reader, and Builder appends parts directly, leaving their check to
 * the moment the result is encoded.
 */
#include "wire/standard_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace wire {
namespace {

// A reply is given up as it is read from this size on, in steps of at least this much.
constexpr std::size_t kGiveUpFrom = 64 << 20;
constexpr std::uintptr_t kGiveUpStep = 4 << 20;

// These numbers are the bytes on the wire, so renumbering changes the format. An Encoded value has
// no tag of its own because its bytes already begin with one.
enum Tag : std::uint8_t { kNull = 0, kTrue = 1, kFalse = 2, kInt = 3, kDouble = 4, kString = 5, kList = 6, kMap = 7 };
// The first byte of a reply. The numbers overlap with Tag and position tells them apart: a success
// reply holding null is 00 00.
enum ReplyTag : std::uint8_t { kSuccess = 0, kError = 1, kNotImplemented = 2 };

using StandardCodec::kMaxDepth;

[[noreturn]] void tooDeep() {
    throw EncodeError("values nested more than " + std::to_string(kMaxDepth) + " levels deep cannot be sent");
}

// Seven bits per byte, lowest first, with the high bit set on each byte but the last. 300 goes out
// as AC 02: its low seven bits are 2C, plus 80 for more to come, and 300 >> 7 is 2. Zero still
// takes one byte.
void appendLength(Bytes& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
}

void appendBytes(Bytes& out, std::string_view s) {
    appendLength(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

// Shifting fixes the order as lowest byte first whatever the host's own byte order; fixed64 reads
// it back the same way.
void appendFixed64(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads one encoding and hands its parts to a sink, checking everything the format demands. The one
// reader behind decoding, visiting and checking, so all three accept exactly the same input.
//
// A sink has an Item type (what one value becomes), ListState and MapState types, and
// null/boolean/integer/real/string → Item, beginList(n) → ListState, listItem(state, index) before each
// element, addToList(state, Item), endList(state) → Item, and the same for maps with mapKey(state, index,
// key) before each value and addToMap(state, Item).
class Reader {
public:
    // The input is borrowed: it must outlive the reader and the views that bytes() hands out.
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    bool atEnd() const { return p_ == end_; }
    const std::uint8_t* position() const { return p_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

    // value() stops after one value, so a caller whose input should hold nothing more has to ask
    // for this check itself.
    void expectEnd() const {
        if (!atEnd()) throw DecodeError("trailing bytes after the encoded value");
    }

    std::uint8_t byte() {
        if (atEnd()) throw DecodeError("unexpected end of input");
        return *p_++;
    }

    std::uint64_t fixed64() {
        if (remaining() < 8) throw DecodeError("unexpected end of input in a 64-bit field");
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t{p_[i]} << (8 * i);
        p_ += 8;
        return v;
    }

    std::uint64_t length() {
        if (p_ != end_ && *p_ < 0x80) return *p_++;  // the usual one-byte length, minimal by itself
        std::uint64_t n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = byte();
            std::uint64_t part = b & 0x7f;
            // Nine bytes have filled 63 bits by now, so the tenth has room for a single bit.
            if (shift == 63 && part > 1) throw DecodeError("length does not fit in 64 bits");
            n |= part << shift;
            if ((b & 0x80) == 0) {
                // A last byte of zero adds nothing: 80 00 would be a second spelling of 0.
                // Refusing it leaves one encoding per length, the one lengthSize measures.
                if (b == 0 && shift > 0) throw DecodeError("length is not minimally encoded");
                return n;
            }
        }
        // Reached when the tenth byte still announces another one.
        throw DecodeError("length does not fit in 64 bits");
    }

    // Length-prefixed bytes, as a view into the input.
    std::string_view bytes() {
        // The content is not checked to be UTF-8. The size is compared in 64 bits before it is
        // narrowed or added to the pointer, so a huge one cannot wrap around.
        std::uint64_t n = length();
        if (n > remaining()) throw DecodeError("string runs past the end of input");
        std::string_view s(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(n));
        p_ += n;
        return s;
    }

    // Every element takes at least one byte, so a count above the bytes left is a lie; checking it
    // first keeps a forged count from reserving gigabytes.
    std::size_t count(std::size_t minBytesPerElement) {
        std::uint64_t n = length();
        // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 7 bytes
        // left and 2 per map entry, a count of 4 is refused because 7 / 2 is 3.
        if (n > remaining() / minBytesPerElement) throw DecodeError("element count exceeds the input");
        return static_cast<std::size_t>(n);
    }

    template <class Sink>
    typename Sink::Item value(int depth, Sink& sink) {
        // The outermost value is normally at depth 0 and kMaxDepth itself is still allowed.
        // encodedSize uses the same comparison, so what is encoded can be decoded; the limit also
        // bounds this recursion.
        if (depth > kMaxDepth) throw DecodeError("values nested too deeply");
        switch (byte()) {
        case kNull: return sink.null();
        case kTrue: return sink.boolean(true);
        case kFalse: return sink.boolean(false);
        case kInt: return sink.integer(static_cast<std::int64_t>(fixed64()));
        case kDouble: return sink.real(std::bit_cast<double>(fixed64()));
        case kString: return sink.string(bytes());
        case kList: {
            const std::size_t n = count(1);
            auto list = sink.beginList(n);
            for (std::size_t i = 0; i < n; ++i) {
                sink.listItem(list, i);
                sink.addToList(list, value(depth + 1, sink));
            }
            return sink.endList(std::move(list));
        }
        case kMap: {
            // An entry takes at least two bytes: the length of an empty key and the tag of its
            // value.
            const std::size_t n = count(2);
            auto map = sink.beginMap(n);
            std::string_view previous;
            for (std::size_t i = 0; i < n; ++i) {
                std::string_view key = bytes();
                // Keys must rise strictly, compared byte by byte, which rules out duplicates with
                // one comparison per entry. `previous` is a view into the input, so remembering it
                // copies nothing.
                if (i > 0 && !(previous < key)) throw DecodeError("map keys are duplicated or out of order");
                previous = key;
                sink.mapKey(map, i, key);
                sink.addToMap(map, value(depth + 1, sink));
            }
            return sink.endMap(std::move(map));
        }
        default: throw DecodeError("unknown value type");
        }
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// Builds the Value.
struct ValueSink {
    using Item = Value;
    using ListState = List;
    // Holds the key from mapKey until its value has been read. Each map being read has its own
    // state, so a map nested in that value does not overwrite the key.
    struct MapState {
        Map map;
        std::string key;
    };

    Item null() { return Value(); }
    Item boolean(bool b) { return Value(b); }
    Item integer(std::int64_t i) { return Value(i); }
    Item real(double d) { return Value(d); }
    Item string(std::string_view s) { return Value(std::string(s)); }

    ListState beginList(std::size_t n) {
        List list;
        list.reserve(n);
        return list;
    }
    void listItem(ListState&, std::size_t) {}
    void addToList(ListState& list, Item item) { list.push_back(std::move(item)); }
    Item endList(ListState list) { return Value(std::move(list)); }

    MapState beginMap(std::size_t n) {
        MapState state;
        // Room for the usual small map at once; a count that only claims to be large grows as read.
        state.map.reserve(std::min<std::size_t>(n, 256));
        return state;
    }
    void mapKey(MapState& state, std::size_t, std::string_view key) { state.key = key; }
    void addToMap(MapState& state, Item item) {
        // The reader delivers keys in rising order, so the end is the right hint for each new
        // entry.
        state.map.emplace_hint(state.map.end(), std::move(state.key), std::move(item));
    }
    Item endMap(MapState state) { return Value(std::move(state.map)); }
};

// Hands the parts to a ValueVisitor; builds nothing.
struct VisitorSink {
    // An empty type instead of void, because Reader::value passes the result of one call on as an
    // argument to addToList or addToMap.
    struct Item {};
    using ListState = Item;
    using MapState = Item;
    ValueVisitor& visitor;

    Item null() { return visitor.null(), Item{}; }
    Item boolean(bool b) { return visitor.boolean(b), Item{}; }
    Item integer(std::int64_t i) { return visitor.integer(i), Item{}; }
    Item real(double d) { return visitor.real(d), Item{}; }
    Item string(std::string_view s) { return visitor.string(s), Item{}; }
    ListState beginList(std::size_t n) { return visitor.beginList(n), Item{}; }
    void listItem(ListState&, std::size_t i) { visitor.listItem(i); }
    void addToList(ListState&, Item) {}
    Item endList(ListState) { return visitor.endList(), Item{}; }
    MapState beginMap(std::size_t n) { return visitor.beginMap(n), Item{}; }
    void mapKey(MapState&, std::size_t i, std::string_view key) { visitor.mapKey(i, key); }
    void addToMap(MapState&, Item) {}
    Item endMap(MapState) { return visitor.endMap(), Item{}; }
};

// Only checks.
struct CheckSink {
    // Empty results let the reader run all its checks while nothing is allocated for the values.
    struct Item {};
    using ListState = Item;
    using MapState = Item;
    Item null() { return {}; }
    Item boolean(bool) { return {}; }
    Item integer(std::int64_t) { return {}; }
    Item real(double) { return {}; }
    Item string(std::string_view) { return {}; }
    ListState beginList(std::size_t) { return {}; }
    void listItem(ListState&, std::size_t) {}
    void addToList(ListState&, Item) {}
    Item endList(ListState) { return {}; }
    MapState beginMap(std::size_t) { return {}; }
    void mapKey(MapState&, std::size_t, std::string_view) {}
    void addToMap(MapState&, Item) {}
    Item endMap(MapState) { return {}; }
};

// Throws EncodeError unless `bytes` are one value the decoder accepts at `depth`.
void checkEncoded(const Bytes& bytes, int depth) {
    // The reader's complaint is turned into an EncodeError, so code that encodes has one exception
    // type to catch, as MethodResult::send does.
    try {
        Reader reader(bytes.data(), bytes.size());
        CheckSink sink;
        // Nesting inside the encoded bytes counts on from where they are placed: a list in bytes
        // used at depth 3 has its elements at depth 4.
        reader.value(depth, sink);
        reader.expectEnd();
    } catch (const DecodeError& e) {
        throw EncodeError(std::string("an encoded value the decoder would refuse: ") + e.what());
    }
}

// Has to agree with appendLength byte for byte, or the reserved size is wrong: 127 takes one byte,
// 128 and 300 take two.
std::size_t lengthSize(std::uint64_t n) {
    std::size_t size = 1;
    for (; n >= 0x80; n >>= 7) ++size;
    return size;
}

// An Encoded without a buffer counts as empty bytes. checkEncoded refuses those, as there is no
// tag to read, so the caller gets an EncodeError and no null pointer is followed.
const Bytes& encodedBytes(const Encoded& e) {
    static const Bytes none;
    return e.bytes ? *e.bytes : none;
}

// The exact number of bytes `v` encodes to: large answers are written into one buffer of the right size
// instead of one that doubles (and is copied) as it fills. Refuses what the decoder would, before a byte
// is written.
std::size_t encodedSize(const Value& v, int depth) {
    if (depth > kMaxDepth) tooDeep();
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Bool: return 1;
    case Value::Type::Int:
    // One tag byte and eight bytes of payload.
    case Value::Type::Double: return 9;
    case Value::Type::String: return 1 + lengthSize(v.asString()->size()) + v.asString()->size();
    case Value::Type::List: {
        std::size_t size = 1 + lengthSize(v.asList()->size());
        for (const Value& e : *v.asList()) size += encodedSize(e, depth + 1);
        return size;
    }
    case Value::Type::Map: {
        std::size_t size = 1 + lengthSize(v.asMap()->size());
        // Keys carry a length but no tag. A map with the one entry "a" = 1 comes to 13 bytes: tag
        // 1, count 1, key 1 + 1, integer 9.
        for (const auto& [k, e] : *v.asMap()) size += lengthSize(k.size()) + k.size() + encodedSize(e, depth + 1);
        return size;
    }
    case Value::Type::Encoded: {
        const Bytes& bytes = encodedBytes(*v.asEncoded());
        checkEncoded(bytes, depth);
        return bytes.size();
    }
    }
    return 0;
}

// Writes `v`, already checked by encodedSize.
void write(Bytes& out, const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: out.push_back(kNull); break;
    case Value::Type::Bool: out.push_back(*v.asBool() ? kTrue : kFalse); break;
    case Value::Type::Int:
        out.push_back(kInt);
        appendFixed64(out, static_cast<std::uint64_t>(*v.asInt()));
        break;
    case Value::Type::Double:
        out.push_back(kDouble);
        appendFixed64(out, std::bit_cast<std::uint64_t>(*v.asDouble()));
        break;
    case Value::Type::String:
        out.push_back(kString);
        appendBytes(out, *v.asString());
        break;
    case Value::Type::List:
        out.push_back(kList);
        appendLength(out, v.asList()->size());
        for (const Value& e : *v.asList()) write(out, e);
        break;
    case Value::Type::Map:
        out.push_back(kMap);
        appendLength(out, v.asMap()->size());
        // The entries go out in the map's own order, and the reader accepts them just when that
        // order is strictly rising.
        for (const auto& [k, e] : *v.asMap()) {
            appendBytes(out, k);
            write(out, e);
        }
        break;
    case Value::Type::Encoded: {
        const Bytes& bytes = encodedBytes(*v.asEncoded());
        // Copied as they are: the bytes already hold a complete value, tag included.
        out.insert(out.end(), bytes.begin(), bytes.end());
        break;
    }
    }
}

// `v` appended to `out`, which gets room for exactly `v` beyond `reserveExtra`.
void appendValue(Bytes& out, const Value& v, std::size_t reserveExtra = 0) {
    // encodedSize runs before the buffer is touched, so a refused value leaves `out` as it was.
    out.reserve(out.size() + encodedSize(v, 0) + reserveExtra);
    write(out, v);
}

}  // namespace

namespace StandardCodec {

Bytes encode(const Value& value) {
    Bytes out;
    appendValue(out, value);
    return out;
}

Value decode(const Bytes& bytes) {
    Reader r(bytes.data(), bytes.size());
    ValueSink sink;
    Value v = r.value(0, sink);
    r.expectEnd();
    return v;
}

// The visitor is called while the input is still being checked, so it may have received parts of a
// value by the time a DecodeError is thrown. `depth` is the nesting level to count from.
void visit(const std::uint8_t* data, std::size_t size, ValueVisitor& visitor, int depth) {
    Reader r(data, size);
    VisitorSink sink{visitor};
    r.value(depth, sink);
    r.expectEnd();
}

// The method name comes first with a length but no tag, then the arguments as a value. A call to
// "a" with null arguments is 01 61 00.
Bytes encodeMethodCall(const MethodCall& call) {
    Bytes out;
    out.reserve(lengthSize(call.method.size()) + call.method.size());
    appendBytes(out, call.method);
    appendValue(out, call.arguments);
    return out;
}

MethodCall decodeMethodCall(const Bytes& bytes) {
    Reader r(bytes.data(), bytes.size());
    ValueSink sink;
    MethodCall call;
    call.method = r.bytes();
    call.arguments = r.value(0, sink);
    // A call has exactly two parts, so bytes left after the arguments make it malformed.
    r.expectEnd();
    return call;
}

Bytes encodeResponse(const MethodResponse& response) {
    Bytes out;
    if (const Value* v = std::get_if<Value>(&response)) {
        out.push_back(kSuccess);
        appendValue(out, *v);
    } else if (const MethodError* e = std::get_if<MethodError>(&response)) {
        out.push_back(kError);
        appendBytes(out, e->code);
        // An absent message is written as null, not left out, because the reader finds the parts
        // by position. Code "x" with neither message nor details gives 01 01 78 00 00.
        appendValue(out, e->message ? Value(*e->message) : Value());
        appendValue(out, e->details);
    } else {
        out.push_back(kNotImplemented);
    }
    return out;
}

Bytes encodeResponse(MethodResponse&& response) {
    if (Value* v = std::get_if<Value>(&response)) {
        // The buffer may be taken just when this response is its sole owner; otherwise the byte
        // inserted below would appear in a value someone else still holds.
        if (Encoded* e = v->asEncoded(); e != nullptr && e->bytes && e->bytes.use_count() == 1) {
            checkEncoded(*e->bytes, 0);  // before taking it: a refused value leaves the response whole
            if (std::optional<Bytes> out = e->take()) {
                // The builder left room for this byte: the value moves up in place.
                out->insert(out->begin(), kSuccess);
                return std::move(*out);
            }
        }
    }
    // Other answers, and an encoded one that take() does not give up, are copied into a new
    // buffer.
    return encodeResponse(static_cast<const MethodResponse&>(response));
}

MethodResponse decodeResponse(const Bytes& bytes) {
    Reader r(bytes.data(), bytes.size());
    ValueSink sink;
    MethodResponse response;
    switch (r.byte()) {
    case kSuccess: response = r.value(0, sink); break;
    case kError: {
        MethodError e;
        e.code = r.bytes();
        // Read as a full value first and judged by type after, since both null and a string are
        // allowed here.
        Value message = r.value(0, sink);
        if (const std::string* s = message.asString()) e.message = *s;
        else if (!message.isNull()) throw DecodeError("error message is neither a string nor null");
        e.details = r.value(0, sink);
        response = std::move(e);
        break;
    }
    case kNotImplemented: response = NotImplemented{}; break;
    default: throw DecodeError("unknown reply envelope");
    }
    // Applies to all three envelopes, so a not-implemented reply with anything after its first
    // byte is refused too.
    r.expectEnd();
    return response;
}

bool visitSuccess(const Bytes& reply, ValueVisitor& visitor) {
    if (reply.empty()) throw DecodeError("unexpected end of input");
    // Just the success byte is recognized here: an unknown envelope also gives false, and it is
    // decodeResponse that refuses it.
    if (reply.front() != kSuccess) return false;
    visit(reply.data() + 1, reply.size() - 1, visitor);
    return true;
}

std::optional<Cursor> readSuccess(const Bytes& reply) {
    if (reply.empty()) throw DecodeError("unexpected end of input");
    if (reply.front() != kSuccess) return std::nullopt;
    Reader r(reply.data() + 1, reply.size() - 1);
    CheckSink sink;
    // The whole value is checked before a cursor exists, so a malformed end is reported before the
    // caller has acted on the beginning.
    r.value(0, sink);
    r.expectEnd();
    // The cursor starts behind the envelope byte and points into `reply`, which has to stay alive
    // and unchanged while it is used.
    return Cursor(reply.data() + 1, reply.data() + reply.size());
}

// Setting released_ is what switches Cursor::release on; for a smaller reply it is not set here.
// The reply is taken non-const because its content is lost as reading proceeds.
std::optional<Cursor> readSuccessGivingUp(Bytes& reply) {
    std::optional<Cursor> cursor = readSuccess(reply);
    // Only a reply large enough to have pages of its own (a block the allocator mapped for it alone).
    if (cursor && reply.size() >= kGiveUpFrom) cursor->released_ = reply.data();
    return cursor;
}

void Cursor::release() {
    if (released_ == nullptr) return;
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // A hold behind the read position wins, so bytes a caller still needs are kept.
    const std::uint8_t* upTo = hold_ != nullptr && hold_ < p_ ? hold_ : p_;
    // The start rounds up and the end rounds down to whole pages, so a page shared with unread
    // bytes or with memory outside the range stays. With 4096-byte pages, 0x1010 becomes 0x2000
    // and 0x801234 becomes 0x801000. The mask relies on the page size being a power of two.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(released_) + page - 1) & ~(page - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(upTo) & ~(page - 1);
    // Written as an addition because `to` can lie below `from` when little has been read, and the
    // unsigned difference would then wrap to a huge number.
    if (to < from + kGiveUpStep) return;  // in steps, not a call per record
    // These pages no longer hold the reply afterwards, so nothing may go back to read them.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    released_ = reinterpret_cast<const std::uint8_t*>(to);
}

// Holds only move down: with one at offset 100, asking for 140 keeps 100, and asking for 60 lowers
// it to 60. Both calls return the earlier 100, or null if there was no hold, so the caller knows
// what was in force.
const std::uint8_t* Cursor::holdFrom(const std::uint8_t* at) {
    const std::uint8_t* before = hold_;
    if (hold_ == nullptr || at < hold_) hold_ = at;
    return before;
}

// Looks at the tag without moving, so the matching read must still follow. The payload is not
// examined.
Cursor::Kind Cursor::next() const {
    if (p_ == end_) throw DecodeError("unexpected end of input");
    switch (*p_) {
    case kNull: return Kind::Null;
    case kTrue:
    case kFalse: return Kind::Bool;
    case kInt: return Kind::Int;
    case kDouble: return Kind::Double;
    case kString: return Kind::String;
    case kList: return Kind::List;
    case kMap: return Kind::Map;
    default: throw DecodeError("unknown value type");
    }
}

// The position moves only on a match, so after asking for the wrong type the cursor still stands
// on the value.
std::uint8_t Cursor::tag(std::uint8_t expected, const char* what) {
    if (p_ == end_) throw DecodeError("unexpected end of input");
    if (*p_ != expected) throw DecodeError(std::string("the value read is not ") + what);
    return *p_++;
}

namespace {

// Reads one part at `p` with the checking reader and moves `p` past it.
template <typename Read>
auto readAt(const std::uint8_t*& p, const std::uint8_t* end, Read read) {
    Reader r(p, static_cast<std::size_t>(end - p));
    auto part = read(r);
    // Not reached if the read throws, so `p` then stays where it was. Views in `part` point into
    // the input and outlive this reader.
    p = r.position();
    return part;
}

}  // namespace

// Passes over one whole value, nested ones included, by reading through it; the cost grows with
// its size.
void Cursor::skip() {
    readAt(p_, end_, [](Reader& r) {
        CheckSink sink;
        return r.value(0, sink);
    });
}

// The tag itself is the value and two tags are valid, which is why tag() with its single expected
// byte does not serve here.
bool Cursor::boolean() {
    if (p_ != end_ && (*p_ == kTrue || *p_ == kFalse)) return *p_++ == kTrue;
    throw DecodeError("the value read is not a boolean");
}

std::int64_t Cursor::integer() {
    tag(kInt, "an integer");
    return readAt(p_, end_, [](Reader& r) { return static_cast<std::int64_t>(r.fixed64()); });
}

double Cursor::real() {
    tag(kDouble, "a double");
    return readAt(p_, end_, [](Reader& r) { return std::bit_cast<double>(r.fixed64()); });
}

std::string_view Cursor::string() {
    tag(kString, "a string");
    // Past its tag, a string has the same form as a map key. The view points into the reply, so
    // release() may discard its bytes unless a hold covers them.
    return key();
}

// Consumes the tag and count alone. The caller then reads or skips exactly that many values, or
// later reads land in the wrong place.
std::size_t Cursor::list() {
    tag(kList, "a list");
    return readAt(p_, end_, [](Reader& r) { return r.count(1); });
}

// For each entry counted, the caller takes key() first and then one value.
std::size_t Cursor::map() {
    tag(kMap, "a map");
    return readAt(p_, end_, [](Reader& r) { return r.count(2); });
}

// Keys have no tag, so next() must not be asked while a key is due. Their order is not compared
// here, unlike in Reader::value.
std::string_view Cursor::key() {
    return readAt(p_, end_, [](Reader& r) { return r.bytes(); });
}

// Builds just the value at the cursor. Its strings are copies, so it stays usable after the reply
// is gone.
Value Cursor::value() {
    return readAt(p_, end_, [](Reader& r) {
        ValueSink sink;
        return r.value(0, sink);
    });
}

void Builder::null() { out_.push_back(kNull); }
void Builder::boolean(bool value) { out_.push_back(value ? kTrue : kFalse); }
void Builder::integer(std::int64_t value) {
    out_.push_back(kInt);
    appendFixed64(out_, static_cast<std::uint64_t>(value));
}
void Builder::string(std::string_view bytes) {
    out_.push_back(kString);
    appendBytes(out_, bytes);
}
// The count goes out ahead of the elements, so it has to be known beforehand, and exactly that
// many values must follow. Nothing here checks that, and a list needs no closing call.
void Builder::beginList(std::size_t count) {
    out_.push_back(kList);
    appendLength(out_, count);
}
// Exactly `count` pairs must follow, each a key() and then one value, with keys strictly rising. A
// mistake surfaces as an EncodeError once the finished value is encoded.
void Builder::beginMap(std::size_t count) {
    out_.push_back(kMap);
    appendLength(out_, count);
}
void Builder::key(std::string_view key) { appendBytes(out_, key); }

// Moves the buffer into an Encoded that is its sole owner, which is what lets encodeResponse turn
// it into the reply without a copy. The builder is used up by this, hence the call on an rvalue.
Value Builder::finish() && { return Value(Encoded{std::make_shared<Bytes>(std::move(out_))}); }

}  // namespace StandardCodec
}  // namespace wire
