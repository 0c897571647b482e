// libFuzzer target: the channel decoder and the JSON reader must reject malformed input with an error,
// never crash or read out of bounds, and whatever the decoder accepts must encode back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wire/json.h"
#include "wire/standard_codec.h"

using namespace wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    try {
        Value v = StandardCodec::decode(bytes);
        if (StandardCodec::encode(v) != bytes) std::abort();
    } catch (const DecodeError&) {
    }
    try {
        MethodCall call = StandardCodec::decodeMethodCall(bytes);
        if (StandardCodec::encodeMethodCall(call) != bytes) std::abort();
    } catch (const DecodeError&) {
    }
    try {
        MethodResponse response = StandardCodec::decodeResponse(bytes);
        if (StandardCodec::encodeResponse(response) != bytes) std::abort();
    } catch (const DecodeError&) {
    }
    try {
        Value v = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
        parseJson(toJson(v));  // what we print must read back
    } catch (const JsonError&) {
    }
    return 0;
}
