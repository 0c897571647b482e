#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace velarin::app {

// Finds an item of a result by its path without a second copy of the paths: an open-addressed table of
// item numbers (4 bytes a slot, at most half full) whose hits are checked against the path the result
// holds. A million paths cost 8 MB and a lookup one hash and a comparison or two.
class PathIndex {
public:
    using PathOf = std::function<std::string_view(std::uint32_t)>;

    PathIndex() = default;
    // Items 0 … count-1, item i named by `pathOf(i)`, which must stay valid as long as this index is used.
    // Of items that share a path, the first is found.
    // `pathOf` is called from two threads at once while this is built.
    PathIndex(std::uint32_t count, PathOf pathOf) : pathOf_(std::move(pathOf)) {
        std::size_t slots = 16;
        while (slots < 2 * static_cast<std::size_t>(count)) slots *= 2;
        slots_.assign(slots, kEmpty);
        // Reaching each path is most of the cost (two misses of the cache apiece), so a large index
        // hashes its paths on two threads first, then fills its slots from the hashes alone.
        std::vector<std::uint32_t> hashes(count);
        const auto hashAll = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t i = from; i < to; ++i) hashes[i] = hash(pathOf_(i));
        };
        if (count >= kHashOnTwoThreads) {
            std::thread other(hashAll, count / 2, count);
            hashAll(0, count / 2);
            other.join();
        } else {
            hashAll(0, count);
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::size_t at = hashes[i] & mask;
            for (; slots_[at] != kEmpty; at = (at + 1) & mask)
                if (hashes[slots_[at]] == hashes[i] && pathOf_(slots_[at]) == pathOf_(i)) break;
            if (slots_[at] == kEmpty) slots_[at] = i;
        }
    }

    std::optional<std::uint32_t> find(std::string_view path) const {
        if (slots_.empty()) return std::nullopt;
        for (std::size_t at = slotOf(path); slots_[at] != kEmpty; at = (at + 1) & (slots_.size() - 1))
            if (pathOf_(slots_[at]) == path) return slots_[at];
        return std::nullopt;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xffffffffu;
    static constexpr std::uint32_t kHashOnTwoThreads = 50'000;
    // Folded to 32 bits: the hashes of a million paths are held while the index is built.
    static std::uint32_t hash(std::string_view path) {
        const std::size_t h = std::hash<std::string_view>{}(path);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }
    std::size_t slotOf(std::string_view path) const { return hash(path) & (slots_.size() - 1); }

    PathOf pathOf_;
    std::vector<std::uint32_t> slots_;
};

}  // namespace velarin::app
