#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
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

// The binary encoding of channel values and of the method-call and reply envelopes.
//
// A value is one type byte followed by its payload: integers and doubles as 8 little-endian bytes,
// strings as a length and raw bytes, lists and maps as a count and their elements (map keys as
// length-prefixed bytes). Lengths and counts are unsigned LEB128. The decoder accepts exactly what the
// encoder produces: no trailing bytes, no duplicate or unordered map keys, no non-minimal lengths.
namespace StandardCodec {

Bytes encode(const Value& value);
Value decode(const Bytes& bytes);

Bytes encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const Bytes& bytes);

Bytes encodeResponse(const MethodResponse& response);
MethodResponse decodeResponse(const Bytes& bytes);

// Nesting deeper than this is rejected, so hostile input cannot exhaust the stack.
inline constexpr int kMaxDepth = 256;

}  // namespace StandardCodec

}  // namespace wire
