// Encoding and decoding cost of a large answer, as a scan of many files sends it over the channel.
#include <benchmark/benchmark.h>

#include "protocol/records.h"
#include "wire/json.h"
#include "wire/standard_codec.h"

namespace {

// Times one made-up scan answer on its way through the codec: values to bytes, bytes to values,
// reply bytes to typed records, and values to JSON. The four cases share this builder and make
// their input before the loop, so the building is not timed.
wire::Value largeScanAnswer(int files) {
    wire::List items;
    items.reserve(files);
    for (int i = 0; i < files; ++i) {
        // The shift binds before the or: item 3 gets (1 << 20) | 3 = 1048579. While i is below 1
        // << 20 this equals adding i.
        items.push_back(wire::Map{{"path", "/home/user/Projects/app/build/output/file-" + std::to_string(i) + ".bin"},
                                  {"name", "file-" + std::to_string(i) + ".bin"},
                                  {"size", std::int64_t{1} << 20 | i},
                                  {"modified", 1700000000 + i}});
    }
    return wire::Map{{"items", std::move(items)}, {"cancelled", false}, {"total", files}};
}

void BM_Encode(benchmark::State& state) {
    wire::Value v = largeScanAnswer(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        wire::Bytes b = wire::StandardCodec::encode(v);
        bytes = b.size();
        benchmark::DoNotOptimize(b.data());
    }
    // The value does not change between rounds, so the size of the last encoding stands for all of
    // them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Encode)->Arg(10000);

void BM_Decode(benchmark::State& state) {
    wire::Bytes b = wire::StandardCodec::encode(largeScanAnswer(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        wire::Value v = wire::StandardCodec::decode(b);
        benchmark::DoNotOptimize(&v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_Decode)->Arg(10000);

// What the UI does with a scan's answer: its records read straight from the reply's bytes.
void BM_ReadRecords(benchmark::State& state) {
    const wire::Bytes reply = wire::StandardCodec::encodeResponse(largeScanAnswer(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // The dereference needs a success reply, which encodeResponse made above from a plain
        // value.
        auto found = velarin::protocol::decodeScan<velarin::protocol::LargeFiles>(*wire::StandardCodec::readSuccess(reply));
        benchmark::DoNotOptimize(&found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ReadRecords)->Arg(10000);

void BM_ToJson(benchmark::State& state) {
    wire::Value v = largeScanAnswer(static_cast<int>(state.range(0)));
    // No byte count is set here, so this case reports time without throughput.
    for (auto _ : state) benchmark::DoNotOptimize(wire::toJson(v));
}
BENCHMARK(BM_ToJson)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
