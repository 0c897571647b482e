/*
 * Converts JSON text to Value trees and back, and streams encoded replies as JSON. Reading is a
 * recursive descent over one view and one offset, which builds the tree as it goes. Writing is
 * templated on an output type, so the same string and number code fills either a std::string or a
 * fixed buffer that is flushed in pieces. Encoded values are not turned into a tree first: a
 * visitor emits text as the decoder walks the bytes. Reading and writing share one depth limit.
 */
#include "wire/json.h"

#include "wire/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wire {
namespace {

// As deep as the binary encoding nests, so whatever one carries the other does too.
constexpr int kMaxDepth = StandardCodec::kMaxDepth;

// Keeps a view, so the text must outlive the parser. pos_ is the next unread byte and stays at or
// below the size; each parsing method starts on its first character and leaves pos_ just past its
// last.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    Value document() {
        Value v = value(0);
        skipSpace();
        if (pos_ != s_.size()) fail("unexpected text after the JSON value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        // Reports pos_ as it stands, so a caller that wants to point at the start of a token has
        // to move pos_ back first.
        throw JsonError(what + " at offset " + std::to_string(pos_));
    }

    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    bool consume(std::string_view word) {
        // Compares a prefix only: for "truex" it takes "true", and document() then refuses the "x"
        // at offset 4.
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    Value value(int depth) {
        // The outermost value has depth 0 and each container adds one. The check comes before any
        // recursion, which bounds stack use on hostile nesting.
        if (depth > kMaxDepth) fail("values nested too deeply");
        skipSpace();
        if (pos_ >= s_.size()) fail("unexpected end of input");
        char c = s_[pos_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') return Value(string());
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        if (consume("true")) return Value(true);
        if (consume("false")) return Value(false);
        if (consume("null")) return Value();
        fail(std::string("unexpected character '") + c + "'");
    }

    Value object(int depth) {
        ++pos_;
        Map map;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return Value(std::move(map));
        }
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a string key");
            std::string key = string();
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ':') fail("expected ':' after a key");
            ++pos_;
            // A repeated key keeps its last value: {"a":1,"a":2} yields 2.
            map.insert_or_assign(std::move(key), value(depth + 1));
            skipSpace();
            // A comma leads back to the key check, so a trailing comma as in {"a":1,} is refused
            // there.
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                return Value(std::move(map));
            }
            fail("expected ',' or '}' in an object");
        }
    }

    Value array(int depth) {
        ++pos_;
        List list;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return Value(std::move(list));
        }
        for (;;) {
            // After a comma a value must follow, so [1,] fails inside value() on the bracket.
            list.push_back(value(depth + 1));
            skipSpace();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return Value(std::move(list));
            }
            fail("expected ',' or ']' in an array");
        }
    }

    unsigned hex4() {
        // Written as a subtraction from the size, which cannot wrap because pos_ does not pass the
        // end.
        if (s_.size() - pos_ < 4) fail("incomplete \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            // Makes room for one more hex digit: "00e9" goes through 0, 0, 0xE and ends as 0xE9.
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else fail("invalid \\u escape");
        }
        return v;
    }

    // Writes one to four bytes by the size of the code point. string() has already ruled out
    // surrogates, and a joined pair reaches at most 0x10FFFF. For 0xE9 the two-byte branch gives
    // 0xC0|3 and 0x80|0x29, that is C3 A9.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    std::string string() {
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) fail("unterminated string");
            // Unsigned, so that bytes from 0x80 up do not compare as negative and fail the control
            // character test. They are copied unchecked; writeString() deals with malformed ones
            // on the way out.
            unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return out;
            if (c < 0x20) fail("control character inside a string");
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (pos_ >= s_.size()) fail("unterminated string");
            switch (s_[pos_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = hex4();
                // A low half may only come second, so meeting one here means its high half is
                // absent.
                if (cp >= 0xDC00 && cp <= 0xDFFF) fail("unpaired surrogate in \\u escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!consume("\\u")) fail("unpaired surrogate in \\u escape");
                    unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("unpaired surrogate in \\u escape");
                    // Each half carries ten bits above 0x10000. For D83D DE00: 0x3D << 10 is
                    // 0xF400, the low part is 0x200, and the sum is 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default: fail("invalid escape in a string");
            }
        }
    }

    Value number() {
        std::size_t start = pos_;
        auto digits = [&] {
            std::size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (s_[pos_] == '-') ++pos_;
        // Taken after the sign, so that "-01" is refused like "01" while "0", "-0" and "0.5" pass.
        std::size_t intStart = pos_;
        if (digits() == 0) fail("invalid number");
        if (s_[intStart] == '0' && pos_ - intStart > 1) fail("leading zero in a number");
        // The spelling picks the type: "1" becomes an Int, while "1.0" and "1e2" become Doubles.
        bool integral = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            integral = false;
            if (digits() == 0) fail("invalid number");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            integral = false;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail("invalid number");
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        if (integral) {
            std::int64_t i = 0;
            auto [end, ec] = std::from_chars(first, last, i);
            // There is no fallback to double, which could lose digits: 9223372036854775807 is
            // accepted and one more is an error. pos_ goes back to the start so that the message
            // points at the number.
            if (ec != std::errc() || end != last) {
                pos_ = start;
                fail("integer out of the 64-bit range");
            }
            return Value(i);
        }
        double d = 0;
        auto [end, ec] = std::from_chars(first, last, d);
        // A range error is let through here only to get its own message below, as for 1e400.
        if ((ec != std::errc() && ec != std::errc::result_out_of_range) || end != last) {
            pos_ = start;
            fail("invalid number");
        }
        if (ec == std::errc::result_out_of_range) {
            pos_ = start;
            fail("number out of the double range");
        }
        return Value(d);
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

// Where the writer puts text: one string, or pieces of about 64 KiB handed on as they fill.
struct TextOut {
    std::string& text;
    void put(char c) { text += c; }
    void put(std::string_view s) { text.append(s); }
};
// Holds its buffer inline and refers to the caller's function, which must outlive it. Nothing
// flushes on destruction, so whoever fills it must call flush() at the end or lose the tail.
struct ChunkOut {
    const std::function<void(std::string_view)>& write;
    std::array<char, 1 << 16> buffer{};
    std::size_t used = 0;
    void put(char c) {
        if (used == buffer.size()) flush();
        buffer[used++] = c;
    }
    void put(std::string_view s) {
        while (!s.empty()) {
            if (used == buffer.size()) flush();
            // Takes what fits and loops for the rest: with 65530 bytes used, a 10-byte text is
            // split 6 and 4. A piece can therefore end in the middle of an escape or a UTF-8
            // sequence.
            const std::size_t n = std::min(s.size(), buffer.size() - used);
            std::memcpy(buffer.data() + used, s.data(), n);
            used += n;
            s.remove_prefix(n);
        }
    }
    void flush() {
        // The view points into the buffer that is refilled next, so the receiver must use or copy
        // it before returning. An empty buffer causes no call.
        if (used > 0) write(std::string_view(buffer.data(), used));
        used = 0;
    }
};

// Printable ASCII other than the quote and the backslash: written as it is.
bool plain(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

// Plain runs and multi-byte sequences are copied as they are; quotes, backslashes and control
// characters are escaped.
template <class Out>
void writeString(Out& out, std::string_view s) {
    out.put('"');
    for (std::size_t i = 0; i < s.size();) {
        // Runs of plain characters, most of a path, go on in one piece.
        std::size_t end = i;
        while (end < s.size() && plain(s[end])) ++end;
        if (end > i) {
            out.put(s.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t n = utf8Sequence(s, i);
        // A 0 is taken as a byte that starts no valid sequence. Only that byte is replaced and the
        // scan resumes at the next, so the output stays valid UTF-8 whatever the input.
        if (n == 0) {
            out.put("\\ufffd");
            ++i;
            continue;
        }
        if (n > 1) {
            out.put(s.substr(i, n));
            i += n;
            continue;
        }
        char c = s[i++];
        switch (c) {
        case '"': out.put("\\\""); break;
        case '\\': out.put("\\\\"); break;
        case '\n': out.put("\\n"); break;
        case '\r': out.put("\\r"); break;
        case '\t': out.put("\\t"); break;
        case '\b': out.put("\\b"); break;
        case '\f': out.put("\\f"); break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                out.put(std::string_view(buf));
            } else {
                out.put(c);
            }
        }
    }
    out.put('"');
}

template <class Out>
void writeDouble(Out& out, double d) {
    // JSON has no spelling for infinities or NaN, so they turn into null and do not read back as
    // doubles.
    if (!std::isfinite(d)) {
        out.put("null");
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    out.put(text);
    // to_chars gives the shortest text that reads back the same, which for 3.0 is "3". The suffix
    // keeps it a Double for the parser; "1e+22" already has its mark.
    if (text.find_first_of(".e") == std::string_view::npos) out.put(".0");
}

template <class Out>
void writeInteger(Out& out, std::int64_t i) {
    // The longest 64-bit integer, the minimum, takes 20 characters.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
    out.put(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// Writes an encoded value part by part as the decoder checks it.
template <class Out>
class EncodedWriter final : public ValueVisitor {
public:
    explicit EncodedWriter(Out& out) : out_(out) {}
    void null() override { out_.put("null"); }
    void boolean(bool b) override { out_.put(b ? "true" : "false"); }
    void integer(std::int64_t i) override { writeInteger(out_, i); }
    void real(double d) override { writeDouble(out_, d); }
    void string(std::string_view s) override { writeString(out_, s); }
    void beginList(std::size_t) override { out_.put('['); }
    void listItem(std::size_t index) override {
        // The comma goes before each item but the first, so the writer needs no state of its own
        // between calls, even for nested lists.
        if (index > 0) out_.put(',');
    }
    void endList() override { out_.put(']'); }
    void beginMap(std::size_t) override { out_.put('{'); }
    void mapKey(std::size_t index, std::string_view key) override {
        if (index > 0) out_.put(',');
        writeString(out_, key);
        out_.put(':');
    }
    void endMap() override { out_.put('}'); }

private:
    Out& out_;
};

template <class Out>
void writeEncoded(Out& out, const Bytes& bytes, int depth) {
    EncodedWriter<Out> writer(out);
    try {
        // Passing the depth on makes nesting inside the encoded bytes count from where the value
        // sits, not from zero.
        StandardCodec::visit(bytes.data(), bytes.size(), writer, depth);
    } catch (const DecodeError& e) {
        // Rethrown as JsonError so that a caller of toJson() has one error type to handle for
        // malformed bytes and excessive depth.
        throw JsonError(std::string("an encoded value that cannot be read: ") + e.what());
    }
}

// Nesting the parser would refuse is refused here too, which also bounds the recursion.
template <class Out>
void write(Out& out, const Value& v, int depth) {
    if (depth > kMaxDepth) throw JsonError("values nested too deeply to write");
    switch (v.type()) {
    case Value::Type::Null: out.put("null"); break;
    case Value::Type::Bool: out.put(*v.asBool() ? "true" : "false"); break;
    case Value::Type::Int: writeInteger(out, *v.asInt()); break;
    case Value::Type::Double: writeDouble(out, *v.asDouble()); break;
    case Value::Type::String: writeString(out, *v.asString()); break;
    case Value::Type::List: {
        out.put('[');
        bool first = true;
        for (const Value& e : *v.asList()) {
            if (!first) out.put(',');
            first = false;
            write(out, e, depth + 1);
        }
        out.put(']');
        break;
    }
    case Value::Type::Map: {
        out.put('{');
        bool first = true;
        for (const auto& [k, e] : *v.asMap()) {
            if (!first) out.put(',');
            first = false;
            writeString(out, k);
            out.put(':');
            write(out, e, depth + 1);
        }
        out.put('}');
        break;
    }
    case Value::Type::Encoded: {
        // Stands in for a null byte pointer, so that the decoder judges it as empty input instead
        // of the pointer being dereferenced.
        static const Bytes none;
        const Encoded& e = *v.asEncoded();
        writeEncoded(out, e.bytes ? *e.bytes : none, depth);
        break;
    }
    }
}

}  // namespace

Value parseJson(std::string_view text) { return Parser(text).document(); }

std::string toJson(const Value& value) {
    std::string text;
    TextOut out{text};
    write(out, value, 0);
    return text;
}

// Walks the reply twice, first with a visitor that discards everything, then with the writer. When
// it returns false, the callback has not been called.
bool writeSuccessReplyJson(const Bytes& reply, const std::function<void(std::string_view)>& write) {
    // Checked whole before a byte is written, so that a reply that turns out malformed halfway never
    // leaves half an answer behind.
    struct Checker final : ValueVisitor {
        void null() override {}
        void boolean(bool) override {}
        void integer(std::int64_t) override {}
        void real(double) override {}
        void string(std::string_view) override {}
        void beginList(std::size_t) override {}
        void listItem(std::size_t) override {}
        void endList() override {}
        void beginMap(std::size_t) override {}
        void mapKey(std::size_t, std::string_view) override {}
        void endMap() override {}
    } checker;
    if (!StandardCodec::visitSuccess(reply, checker)) return false;
    ChunkOut out{write};
    EncodedWriter<ChunkOut> writer(out);
    // The result needs no second look, since the same bytes were accepted just above.
    StandardCodec::visitSuccess(reply, writer);
    out.put('\n');
    // Hands on the last, partly filled piece, which for a short reply is the whole text.
    out.flush();
    return true;
}

}  // namespace wire
