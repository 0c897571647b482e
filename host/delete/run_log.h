#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velarin::deletion {

// What a deletion or a replacement says of the items it left: each path in "failed", and the reasons of
// the first few, one per line. More reasons would bury the first under one kind of fault.
class FailureLog {
public:
    static constexpr std::size_t kReasonLimit = 3;

    void refuse(const std::string& path, const std::string& reason) {
        failed.push_back(path);
        say(reason);
    }
    void say(const std::string& reason) {
        if (!reason.empty() && reasons_.size() < kReasonLimit) reasons_.push_back(reason);
    }
    // The reasons, one per line, after `before` when it is not empty.
    std::string text(std::string before = {}) const {
        for (const std::string& r : reasons_) before += (before.empty() ? "" : "\n") + r;
        return before;
    }

    std::vector<std::string> failed;

private:
    std::vector<std::string> reasons_;
};

// Where a cancel stopped a run over a list of paths: that one and every one after it stay where they were.
struct StopPoint {
    bool stopped = false;
    std::vector<std::string> notReached;

    void at(const std::vector<std::string>& paths, std::size_t from) {
        stopped = true;
        notReached.insert(notReached.end(), paths.begin() + static_cast<std::ptrdiff_t>(from), paths.end());
    }
};

// A file by its device and inode, as a key of a hash table.
using IdentityKey = std::pair<std::int64_t, std::int64_t>;
struct IdentityKeyHash {
    std::size_t operator()(const IdentityKey& k) const noexcept {
        return std::hash<std::int64_t>()(k.first) * 31 + std::hash<std::int64_t>()(k.second);
    }
};

}  // namespace velarin::deletion
