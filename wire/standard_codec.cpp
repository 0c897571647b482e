#include "wire/standard_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace wire {
namespace {

enum Tag : std::uint8_t { kNull = 0, kTrue = 1, kFalse = 2, kInt = 3, kDouble = 4, kString = 5, kList = 6, kMap = 7 };
enum ReplyTag : std::uint8_t { kSuccess = 0, kError = 1, kNotImplemented = 2 };

class Writer {
public:
    Bytes out;

    void byte(std::uint8_t b) { out.push_back(b); }

    void fixed64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    void length(std::uint64_t n) {
        while (n >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(n | 0x80));
            n >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(n));
    }

    void bytes(const std::string& s) {
        length(s.size());
        out.insert(out.end(), s.begin(), s.end());
    }

    void value(const Value& v) {
        switch (v.type()) {
        case Value::Type::Null: byte(kNull); break;
        case Value::Type::Bool: byte(*v.asBool() ? kTrue : kFalse); break;
        case Value::Type::Int:
            byte(kInt);
            fixed64(static_cast<std::uint64_t>(*v.asInt()));
            break;
        case Value::Type::Double:
            byte(kDouble);
            fixed64(std::bit_cast<std::uint64_t>(*v.asDouble()));
            break;
        case Value::Type::String:
            byte(kString);
            bytes(*v.asString());
            break;
        case Value::Type::List:
            byte(kList);
            length(v.asList()->size());
            for (const Value& e : *v.asList()) value(e);
            break;
        case Value::Type::Map:
            byte(kMap);
            length(v.asMap()->size());
            for (const auto& [k, e] : *v.asMap()) {
                bytes(k);
                value(e);
            }
            break;
        }
    }
};

std::size_t lengthSize(std::uint64_t n) {
    std::size_t size = 1;
    for (; n >= 0x80; n >>= 7) ++size;
    return size;
}

// The exact number of bytes `v` encodes to: large answers are written into one buffer of the right size
// instead of one that doubles (and is copied) as it fills.
std::size_t encodedSize(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Bool: return 1;
    case Value::Type::Int:
    case Value::Type::Double: return 9;
    case Value::Type::String: return 1 + lengthSize(v.asString()->size()) + v.asString()->size();
    case Value::Type::List: {
        std::size_t size = 1 + lengthSize(v.asList()->size());
        for (const Value& e : *v.asList()) size += encodedSize(e);
        return size;
    }
    case Value::Type::Map: {
        std::size_t size = 1 + lengthSize(v.asMap()->size());
        for (const auto& [k, e] : *v.asMap()) size += lengthSize(k.size()) + k.size() + encodedSize(e);
        return size;
    }
    }
    return 0;
}

class Reader {
public:
    explicit Reader(const Bytes& in) : p_(in.data()), end_(in.data() + in.size()) {}

    bool atEnd() const { return p_ == end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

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
        std::uint64_t n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = byte();
            std::uint64_t part = b & 0x7f;
            if (shift == 63 && part > 1) throw DecodeError("length does not fit in 64 bits");
            n |= part << shift;
            if ((b & 0x80) == 0) {
                if (b == 0 && shift > 0) throw DecodeError("length is not minimally encoded");
                return n;
            }
        }
        throw DecodeError("length does not fit in 64 bits");
    }

    std::string bytes() {
        std::uint64_t n = length();
        if (n > remaining()) throw DecodeError("string runs past the end of input");
        std::string s(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(n));
        p_ += n;
        return s;
    }

    // Every element takes at least one byte, so a count above the bytes left is a lie; checking it
    // first keeps a forged count from reserving gigabytes.
    std::size_t count(std::size_t minBytesPerElement) {
        std::uint64_t n = length();
        if (n > remaining() / minBytesPerElement) throw DecodeError("element count exceeds the input");
        return static_cast<std::size_t>(n);
    }

    Value value(int depth) {
        if (depth > StandardCodec::kMaxDepth) throw DecodeError("values nested too deeply");
        switch (byte()) {
        case kNull: return Value();
        case kTrue: return Value(true);
        case kFalse: return Value(false);
        case kInt: return Value(static_cast<std::int64_t>(fixed64()));
        case kDouble: return Value(std::bit_cast<double>(fixed64()));
        case kString: return Value(bytes());
        case kList: {
            std::size_t n = count(1);
            List list;
            list.reserve(n);
            for (std::size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
            return Value(std::move(list));
        }
        case kMap: {
            std::size_t n = count(2);
            Map map;
            // Room for the usual small map at once; a count that only claims to be large grows as read.
            map.reserve(std::min<std::size_t>(n, 256));
            for (std::size_t i = 0; i < n; ++i) {
                std::string key = bytes();
                if (!map.empty() && !(map.rbegin()->first < key))
                    throw DecodeError("map keys are duplicated or out of order");
                map.emplace_hint(map.end(), std::move(key), value(depth + 1));
            }
            return Value(std::move(map));
        }
        default: throw DecodeError("unknown value type");
        }
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

}  // namespace

namespace StandardCodec {

Bytes encode(const Value& value) {
    Writer w;
    w.out.reserve(encodedSize(value));
    w.value(value);
    return std::move(w.out);
}

Value decode(const Bytes& bytes) {
    Reader r(bytes);
    Value v = r.value(0);
    r.expectEnd();
    return v;
}

Bytes encodeMethodCall(const MethodCall& call) {
    Writer w;
    w.bytes(call.method);
    w.value(call.arguments);
    return std::move(w.out);
}

MethodCall decodeMethodCall(const Bytes& bytes) {
    Reader r(bytes);
    MethodCall call;
    call.method = r.bytes();
    call.arguments = r.value(0);
    r.expectEnd();
    return call;
}

Bytes encodeResponse(const MethodResponse& response) {
    Writer w;
    if (const Value* v = std::get_if<Value>(&response)) {
        w.out.reserve(1 + encodedSize(*v));
        w.byte(kSuccess);
        w.value(*v);
    } else if (const MethodError* e = std::get_if<MethodError>(&response)) {
        w.byte(kError);
        w.bytes(e->code);
        w.value(e->message ? Value(*e->message) : Value());
        w.value(e->details);
    } else {
        w.byte(kNotImplemented);
    }
    return std::move(w.out);
}

MethodResponse decodeResponse(const Bytes& bytes) {
    Reader r(bytes);
    MethodResponse response;
    switch (r.byte()) {
    case kSuccess: response = r.value(0); break;
    case kError: {
        MethodError e;
        e.code = r.bytes();
        Value message = r.value(0);
        if (const std::string* s = message.asString()) e.message = *s;
        else if (!message.isNull()) throw DecodeError("error message is neither a string nor null");
        e.details = r.value(0);
        response = std::move(e);
        break;
    }
    case kNotImplemented: response = NotImplemented{}; break;
    default: throw DecodeError("unknown reply envelope");
    }
    r.expectEnd();
    return response;
}

}  // namespace StandardCodec
}  // namespace wire
