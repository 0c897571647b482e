#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace velarin::scan {

// Counts the files that several walking threads meet, with their bytes. Each thread counts in its own
// slot and touches the shared totals once per batch, so the threads do not fight over one cache line;
// `add` still says exactly when the total passes a multiple of the progress interval.
class SharedCount {
public:
    SharedCount(int threads, std::int64_t every) : slots_(static_cast<std::size_t>(threads)), every_(every) {}

    // Counts one file of `bytes` for thread `worker`; answers the multiple of the interval that the total
    // just passed, or 0.
    std::int64_t add(int worker, std::int64_t bytes) {
        Slot& slot = slots_[static_cast<std::size_t>(worker)];
        slot.files += 1;
        slot.bytes += bytes;
        return ++slot.pending == kBatch ? publish(slot) : 0;
    }

    // The totals so far (those of unfinished batches included only after `finish`).
    std::int64_t files() const { return files_.load(std::memory_order_relaxed); }
    std::int64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

    // Publishes every thread's last batch; call once the walk is over.
    void finish() {
        for (Slot& slot : slots_) publish(slot);
    }

private:
    static constexpr std::int64_t kBatch = 16;
    struct alignas(64) Slot {
        std::int64_t files = 0;
        std::int64_t bytes = 0;
        std::int64_t pending = 0;
    };

    std::int64_t publish(Slot& slot) {
        std::int64_t before = files_.fetch_add(slot.files, std::memory_order_relaxed);
        bytes_.fetch_add(slot.bytes, std::memory_order_relaxed);
        std::int64_t after = before + slot.files;
        slot = Slot{};
        return after / every_ > before / every_ ? after / every_ * every_ : 0;
    }

    std::vector<Slot> slots_;
    std::int64_t every_;
    std::atomic<std::int64_t> files_{0};
    std::atomic<std::int64_t> bytes_{0};
};

}  // namespace velarin::scan
