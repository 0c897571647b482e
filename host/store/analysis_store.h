#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/database.h"

namespace velarin::store {

// One folder of an analysis: its path below the analysed folder ("" for that folder itself, else
// "a/b") and the space it takes.
struct FolderSize {
    std::string path;
    std::int64_t bytes = 0;
    bool operator==(const FolderSize&) const = default;
};

// What an analysis leaves behind.
struct Analysis {
    std::string root;        // the folder analysed, resolved
    std::int64_t depth = 0;  // levels of folders it has
    std::string exclusions;  // what it left out, as exclusionsKey gives
    std::int64_t takenMs = 0;
    std::string tree;  // the answer as it was sent (its encoding)
    std::vector<FolderSize> folders;  // every folder down to `depth`, the root included
    // Folders (by path below the root) the user has excluded since they were saved: their history goes,
    // and so does every saved tree of the root that may show them. None: nothing is forgotten.
    std::function<bool(const std::string& path)> forgetFolder;
};

// The newest saved tree of a folder.
struct SavedTree {
    std::int64_t takenMs = 0;
    std::int64_t depth = 0;
    std::string tree;
};

// An earlier analysis, for comparing with.
struct EarlierAnalysis {
    std::int64_t takenMs = 0;
    std::int64_t depth = 0;
    std::vector<FolderSize> folders;
};

// The patterns as one key: sorted, each followed by a NUL.
std::string exclusionsKey(std::vector<std::string> patterns);

// The analyses of folders and their history, in analyses.db in the state folder. Every path is bound as a
// value. The history of each folder is bounded (see analysesToForget); the tree itself is kept only for
// the newest analysis of each depth. Reading uses its own connection, so a write in progress (in this
// process or another) never holds up a read. A file found damaged while in use is set aside and started
// afresh, like one found damaged when opened; `notice` hears of it in one line.
class AnalysisStore {
public:
    static constexpr int kVersion = 1;

    // Nothing when the file cannot be made at all; `notice` then says why.
    static std::unique_ptr<AnalysisStore> open(const std::string& folder, std::function<void(const std::string&)> notice);

    // Saves `analysis`, then forgets what the bounds leave out. False when it could not be written.
    bool save(const Analysis& analysis);
    // The newest tree of `root` at least `depth` deep, made with the same exclusions.
    std::optional<SavedTree> latestTree(const std::string& root, std::int64_t depth, const std::string& exclusions);
    // The newest analysis of `root` made at or before `atOrBeforeMs` with the same exclusions.
    std::optional<EarlierAnalysis> earlier(const std::string& root, const std::string& exclusions, std::int64_t atOrBeforeMs);
    // When each saved analysis of `root` was made, newest first.
    std::vector<std::int64_t> history(const std::string& root);
    const std::string& path() const { return path_; }

private:
    AnalysisStore(std::string folder, std::function<void(const std::string&)> notice)
        : folder_(std::move(folder)), notice_(std::move(notice)) {}
    bool connect();
    // Runs `job` on `db`; on a damaged file sets it aside, reconnects and answers false.
    template <class Job>
    bool guarded(std::unique_ptr<Database>& db, std::mutex& lock, Job&& job);
    void write(Database& db, const Analysis& analysis);

    std::string folder_;
    std::string path_;
    std::function<void(const std::string&)> notice_;
    std::mutex readLock_;
    std::mutex writeLock_;
    std::unique_ptr<Database> reader_;
    std::unique_ptr<Database> writer_;
};

}  // namespace velarin::store
