#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "wire/standard_codec.h"
#include "wire/value.h"

// The JSON the command line prints for an answer with --json, and the window saves when it exports one:
// the answer's map with the program's version as its first key, on one line.
namespace velarin::protocol {

// The version of the program that wrote the JSON.
std::string_view programVersion();

// Writes the JSON of a success reply straight from its bytes, in pieces, to `write`, and answers true;
// false, nothing written, for a reply that is no success. Throws wire::DecodeError as
// wire::writeSuccessReplyJson does. An answer that is not a map is written without the version.
bool writeAnswerJson(const wire::Bytes& reply, const std::function<void(std::string_view)>& write);

// The same text for an answer the caller holds as a value (newline included).
std::string answerJson(const wire::Value& answer);

}  // namespace velarin::protocol
