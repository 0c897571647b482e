// libFuzzer target: the channel decoder and the JSON reader must reject malformed input with an error,
// never crash or read out of bounds, and whatever the decoder accepts must encode back to the same bytes.
// A success reply read straight into the scans' records must give what reading its value gives: the same
// records, or the same error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/records.h"
#include "wire/json.h"
#include "wire/standard_codec.h"

using namespace wire;

namespace {

template <typename Found>
std::string outcome(const auto& answer) {
    try {
        return toJson(velarin::protocol::encode(velarin::protocol::decodeScan<Found>(answer)));
    } catch (const velarin::protocol::DecodeError& e) {
        return std::string("error: ") + e.what();
    }
}

template <typename Found>
void readsAlike(const Bytes& reply, const Value& answer) {
    if (outcome<Found>(*StandardCodec::readSuccess(reply)) != outcome<Found>(answer)) std::abort();
}

}  // namespace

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
        if (const Value* answer = std::get_if<Value>(&response)) {
            readsAlike<velarin::protocol::Duplicates>(bytes, *answer);
            readsAlike<velarin::protocol::LargeFiles>(bytes, *answer);
            readsAlike<velarin::protocol::DiskUsage>(bytes, *answer);
        }
    } catch (const DecodeError&) {
    }
    try {
        Value v = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
        parseJson(toJson(v));  // what we print must read back
    } catch (const JsonError&) {
    }
    return 0;
}
