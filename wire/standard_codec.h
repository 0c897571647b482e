#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/value.h"

namespace wire {

using Bytes = std::vector<std::uint8_t>;

// Thrown by every decode function for input that is not a well-formed encoding.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by the encode functions for a value the decoder would refuse (nested too deeply), so that
// nothing is ever sent that the other side cannot read.
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MethodCall {
    std::string method;
    Value arguments;
};

struct MethodError {
    std::string code;
    std::optional<std::string> message;
    Value details;
    friend bool operator==(const MethodError&, const MethodError&) = default;
};

struct NotImplemented {
    friend bool operator==(NotImplemented, NotImplemented) { return true; }
};

// What a method call comes back with: a value, an error, or "no such method".
using MethodResponse = std::variant<Value, MethodError, NotImplemented>;

// Receives one encoded value part by part, in order, while the decoder checks it: a way to read a large
// value without building it. A visit can end in a DecodeError after parts were handed over.
class ValueVisitor {
public:
    virtual ~ValueVisitor() = default;
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void integer(std::int64_t value) = 0;
    virtual void real(double value) = 0;
    virtual void string(std::string_view bytes) = 0;
    virtual void beginList(std::size_t count) = 0;
    virtual void listItem(std::size_t index) = 0;  // before each element
    virtual void endList() = 0;
    virtual void beginMap(std::size_t count) = 0;
    virtual void mapKey(std::size_t index, std::string_view key) = 0;  // before each value, keys ascending
    virtual void endMap() = 0;
};

// The binary encoding of channel values and of the method-call and reply envelopes.
//
// A value is one type byte followed by its payload: integers and doubles as 8 little-endian bytes,
// strings as a length and raw bytes, lists and maps as a count and their elements (map keys as
// length-prefixed bytes). Lengths and counts are unsigned LEB128. The decoder accepts exactly what the
// encoder produces: no trailing bytes, no duplicate or unordered map keys, no non-minimal lengths, no
// nesting deeper than kMaxDepth; the encoder refuses (EncodeError) to produce anything else.
namespace StandardCodec {

// Nesting deeper than this is rejected, so hostile input cannot exhaust the stack. The outermost value
// is at depth 0 and every element of a list or map one deeper than the list or map.
inline constexpr int kMaxDepth = 256;

Bytes encode(const Value& value);
Value decode(const Bytes& bytes);

Bytes encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const Bytes& bytes);

Bytes encodeResponse(const MethodResponse& response);
// The same bytes; a success whose value is an encoded one held nowhere else has its buffer taken over
// for the reply rather than copied, so a large answer is never held twice.
Bytes encodeResponse(MethodResponse&& response);
MethodResponse decodeResponse(const Bytes& bytes);

// Checks the one value encoded in `size` bytes at `data` exactly as `decode` does, as if it were nested
// at `depth`, and hands its parts to `visitor`.
void visit(const std::uint8_t* data, std::size_t size, ValueVisitor& visitor, int depth = 0);

// For a success reply: checks it as `decodeResponse` does, hands its value to `visitor` and answers
// true. For an error or not-implemented reply: false, nothing visited (decode it for the details).
bool visitSuccess(const Bytes& reply, ValueVisitor& visitor);

// Reads one value whose encoding has been checked, part by part, without building it: how an answer of
// a million files goes straight into the records that hold it. Made by `readSuccess`; valid while the
// bytes it reads live. Asking for a part of another kind than `next()` says throws DecodeError.
class Cursor {
public:
    enum class Kind : std::uint8_t { Null, Bool, Int, Double, String, List, Map };

    // The kind of the value at the cursor.
    Kind next() const;
    // Steps over the value at the cursor, whole.
    void skip();
    bool boolean();
    std::int64_t integer();
    double real();
    // A view into the encoding.
    std::string_view string();
    // Enters a list: its count; the elements follow.
    std::size_t list();
    // Enters a map: its count; each entry is its key, then its value.
    std::size_t map();
    std::string_view key();
    // The value at the cursor, built.
    Value value();

    // For a cursor over a reply its reader gives up as it goes (see readSuccessGivingUp): hands the
    // memory of the whole pages read since the last call back to the system, so that a large answer and
    // the records read from it are not held in full side by side. Does nothing for other cursors, nor at
    // or after a hold. What was handed back must not be read again.
    void release();
    // Keeps `release` below `at` until the hold is restored (for a value that may be read twice);
    // answers the hold before, for `restoreHold`.
    const std::uint8_t* holdFrom(const std::uint8_t* at);
    void restoreHold(const std::uint8_t* hold) { hold_ = hold; }
    // From now on this cursor hands back only what it reads from here: another reads what lies behind.
    void releaseOnlyAhead() {
        if (released_ != nullptr) released_ = p_;
    }
    const std::uint8_t* position() const { return p_; }
    // Whether the bytes from `from` on can still be read (none of them handed back).
    bool intactFrom(const std::uint8_t* from) const { return released_ == nullptr || released_ <= from; }

private:
    friend std::optional<Cursor> readSuccess(const Bytes& reply);
    friend std::optional<Cursor> readSuccessGivingUp(Bytes& reply);
    Cursor(const std::uint8_t* data, const std::uint8_t* end) : p_(data), end_(end) {}
    std::uint8_t tag(std::uint8_t expected, const char* what);

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    const std::uint8_t* released_ = nullptr;  // handed back below this; null: never
    const std::uint8_t* hold_ = nullptr;      // nothing handed back from here on; null: no hold
};

// For a success reply: checks it as `decodeResponse` does and answers a cursor at its value. For an
// error or not-implemented reply: nothing (decode it for the details).
std::optional<Cursor> readSuccess(const Bytes& reply);
// The same, for a reply read once and then dropped: the cursor's `release` gives back the memory of what
// it has read. The reply's bytes behind the cursor are gone (read as zeros) from then on.
std::optional<Cursor> readSuccessGivingUp(Bytes& reply);

// Writes one value straight to bytes, for producers of answers too large to build as values first.
// The caller writes the parts in the order the encoding has them (map keys ascending, every list and
// map preceded by its count). The encoder checks the whole before it sends it, as it checks any value.
class Builder {
public:
    // One byte more than asked: a reply puts its tag in front of the value without moving it elsewhere.
    explicit Builder(std::size_t reserve = 0) { out_.reserve(reserve + 1); }

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void string(std::string_view bytes);
    void beginList(std::size_t count);
    void beginMap(std::size_t count);
    void key(std::string_view key);

    std::size_t size() const { return out_.size(); }
    // The bytes written, as one encoded value.
    Value finish() &&;

private:
    Bytes out_;
};

// Counts the bytes a Builder writes for the same calls, so that a Builder can be given exactly the room
// it needs: a large answer is then written into one buffer instead of one that doubles as it fills.
class Measure {
public:
    void null() { size_ += 1; }
    void boolean(bool) { size_ += 1; }
    void integer(std::int64_t) { size_ += 9; }
    void string(std::string_view bytes) { size_ += 1 + lengthSize(bytes.size()) + bytes.size(); }
    void beginList(std::size_t count) { size_ += 1 + lengthSize(count); }
    void beginMap(std::size_t count) { size_ += 1 + lengthSize(count); }
    void key(std::string_view key) { size_ += lengthSize(key.size()) + key.size(); }

    std::size_t size() const { return size_; }

private:
    static std::size_t lengthSize(std::uint64_t n) {
        std::size_t size = 1;
        for (; n >= 0x80; n >>= 7) ++size;
        return size;
    }
    std::size_t size_ = 0;
};

}  // namespace StandardCodec

}  // namespace wire
