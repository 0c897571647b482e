// The memory of a scan engine apart from the program around it: peak resident size after the engine's
// own typed result, after the answer the channel would carry was made from it, and (duplicates) after
// the reply the channel sends was made from that.
//
//   scan_memory dupes ROOT [MIN-SIZE]   duplicate scan (default minimum 1 byte)
//   scan_memory disk ROOT [DEPTH]       disk usage (default depth 5)
// Prints one line per stage: the stage, seconds since the start, and peak resident size in MiB.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "host/scan/disk_analyzer.h"
#include "host/scan/duplicates.h"
#include "wire/standard_codec.h"

namespace {

struct Quiet : velarin::OperationContext {
    bool isCancelled() const override { return false; }
    void progress(std::string_view, std::string_view, std::int64_t, std::int64_t, bool) override {}
};

const auto start = std::chrono::steady_clock::now();

void stage(const char* name, std::size_t bytes = 0) {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-26s %7.2f s  peak %7.1f MiB", name, seconds, static_cast<double>(usage.ru_maxrss) / 1024.0);
    if (bytes > 0) std::printf("  answer %.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    std::printf("\n");
}

std::size_t encodedSize(const wire::Value& v) {
    const wire::Encoded* e = v.asEncoded();
    return e != nullptr && e->bytes ? e->bytes->size() : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: scan_memory dupes|disk ROOT [MIN-SIZE|DEPTH]\n");
        return 2;
    }
    const std::string what = argv[1];
    const std::string root = argv[2];
    Quiet context;
    if (what == "dupes") {
        const std::int64_t minSize = argc > 3 ? std::atoll(argv[3]) : 1;
        auto found = velarin::scan::findDuplicates(root, minSize, "/nowhere", context);
        const auto* report = std::get_if<velarin::scan::DuplicateReport>(&found);
        if (report == nullptr) return 1;
        std::printf("%zu groups, %zu copies, %zu folders\n", report->groups.size(), report->copies.size(),
                    report->folderEnds.size());
        stage("typed result");
        wire::Value answer = velarin::scan::duplicatesAnswer(*report);
        stage("answer encoded", encodedSize(answer));
        // What the channel sends: the answer's own buffer behind the reply's tag, not a second copy.
        const wire::Bytes reply = wire::StandardCodec::encodeResponse(wire::MethodResponse(std::move(answer)));
        stage("reply made", reply.size());
    } else if (what == "disk") {
        const std::int64_t depth = argc > 3 ? std::atoll(argv[3]) : 5;
        const wire::Value answer = velarin::protocol::encode(velarin::scan::analyzeDisk(root, depth, context));
        stage("answer encoded", encodedSize(answer));
    } else {
        return 2;
    }
    return 0;
}
