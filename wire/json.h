#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "wire/standard_codec.h"
#include "wire/value.h"

namespace wire {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses one JSON text. Integers become int64 (an integer outside its range is an error); numbers with
// a fraction or exponent become doubles. Bytes inside strings pass through unchanged, so a path that
// is not valid UTF-8 can still be named. Throws JsonError saying what is wrong and where.
Value parseJson(std::string_view text);

// One line of JSON. Map keys come out sorted; doubles always carry a decimal point or exponent so they
// read back as doubles (NaN and infinities, which JSON cannot hold, as null); bytes that are not valid
// UTF-8 come out as U+FFFD, for display only. Throws JsonError for nesting deeper than parseJson reads
// (or an encoded value that does not decode).
std::string toJson(const Value& value);

// For a success reply: writes the JSON of its value (the text toJson gives for the decoded value) and a
// newline straight from the reply's bytes, in pieces, to `write`, and answers true; neither the value
// nor the whole text is ever built. False, nothing written, for an error or not-implemented reply
// (decode those with StandardCodec::decodeResponse). Throws DecodeError, before writing anything, for
// what decodeResponse would refuse.
bool writeSuccessReplyJson(const Bytes& reply, const std::function<void(std::string_view)>& write);

}  // namespace wire
