#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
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
    PathIndex(std::uint32_t count, PathOf pathOf) : pathOf_(std::move(pathOf)) {
        std::size_t slots = 16;
        while (slots < 2 * static_cast<std::size_t>(count)) slots *= 2;
        slots_.assign(slots, kEmpty);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string_view path = pathOf_(i);
            std::size_t at = slotOf(path);
            for (; slots_[at] != kEmpty; at = (at + 1) & (slots_.size() - 1))
                if (pathOf_(slots_[at]) == path) break;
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
    std::size_t slotOf(std::string_view path) const { return std::hash<std::string_view>{}(path) & (slots_.size() - 1); }

    PathOf pathOf_;
    std::vector<std::uint32_t> slots_;
};

}  // namespace velarin::app
