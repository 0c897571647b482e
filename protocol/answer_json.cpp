#include "protocol/answer_json.h"

#include "wire/json.h"

namespace velarin::protocol {

std::string_view programVersion() { return VELARIN_VERSION; }

bool writeAnswerJson(const wire::Bytes& reply, const std::function<void(std::string_view)>& write) {
    // The answer streams out in pieces; the version goes in right after the map's opening brace.
    const std::string version = wire::toJson(wire::Value(std::string(programVersion())));
    enum class At { start, afterBrace, rest } at = At::start;
    return wire::writeSuccessReplyJson(reply, [&](std::string_view text) {
        if (at == At::start && !text.empty()) {
            if (text.front() == '{') {
                write("{\"version\":" + version);
                text.remove_prefix(1);
                at = At::afterBrace;
            } else {
                at = At::rest;  // not a map: nothing to add the version to
            }
        }
        if (at == At::afterBrace && !text.empty()) {
            if (text.front() != '}') write(",");
            at = At::rest;
        }
        if (!text.empty()) write(text);
    });
}

std::string answerJson(const wire::Value& answer) {
    std::string out;
    writeAnswerJson(wire::StandardCodec::encodeResponse(wire::MethodResponse(answer)), [&out](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace velarin::protocol
