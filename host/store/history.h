#pragma once

#include <cstdint>
#include <vector>

namespace velarin::store {

// How many analyses of a folder are kept: the latest kRecent, and of the older ones, the latest of each
// calendar month (UTC) for kMonthsDays days.
inline constexpr std::size_t kRecentAnalyses = 30;
inline constexpr std::int64_t kMonthsDays = 365;

struct Taken {
    std::int64_t id = 0;
    std::int64_t ms = 0;  // when it was made, milliseconds since the epoch
};

// The analyses of one folder to forget, from all of them (any order), as of `nowMs`.
std::vector<std::int64_t> analysesToForget(std::vector<Taken> all, std::int64_t nowMs);

}  // namespace velarin::store
