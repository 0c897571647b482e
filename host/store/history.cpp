/*
 * Decides which analyses to drop by walking them from newest to oldest and keeping a set of the
 * months already covered.
 */
#include "host/store/history.h"

#include <algorithm>
#include <ctime>
#include <set>

namespace velarin::store {
namespace {

// Year and month, as one number.
int monthOf(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    struct tm utc {};
    ::gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so January 1970 is 70 * 12 + 0 = 840 and
    // February 841.
    return utc.tm_year * 12 + utc.tm_mon;
}

}  // namespace

std::vector<std::int64_t> analysesToForget(std::vector<Taken> all, std::int64_t nowMs) {
    std::sort(all.begin(), all.end(), [](const Taken& a, const Taken& b) { return a.ms != b.ms ? a.ms > b.ms : a.id > b.id; });
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    std::set<int> monthsKept;
    std::vector<std::int64_t> forget;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i < kRecentAnalyses) {
            monthsKept.insert(monthOf(all[i].ms));  // a month the recent ones cover needs no other
            continue;
        }
        const bool withinYear = nowMs - all[i].ms <= kMonthsDays * kDayMs;
        // insert answers false for a month already covered. As the walk is newest first, the
        // analysis that gets its month in is that month's latest.
        if (withinYear && monthsKept.insert(monthOf(all[i].ms)).second) continue;
        forget.push_back(all[i].id);
    }
    return forget;
}

}  // namespace velarin::store
