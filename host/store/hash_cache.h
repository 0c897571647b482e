#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/core/digest_cache.h"
#include "host/store/database.h"

namespace velarin::store {

// The duplicate finder's digests, in hashes.db in the cache folder: one entry per file (device, inode),
// valid only for the exact status it was read with. What a scan learns is kept in memory and written by
// `flush` (off the scan's thread); at most `limit` entries are kept, those least recently used going
// first (use is counted by the day, so a scan that only finds what it knew writes nothing).
class HashCache final : public DigestCache {
public:
    static constexpr int kVersion = 1;
    static constexpr std::int64_t kDefaultLimit = 2'000'000;

    // Nothing when the file cannot be made at all; `notice` then says why.
    static std::unique_ptr<HashCache> open(const std::string& folder, std::function<void(const std::string&)> notice,
                                           std::int64_t limit = kDefaultLimit);

    std::optional<Known> find(const protocol::FileIdentity& id, std::int64_t size) override;
    void remember(const protocol::FileIdentity& id, std::int64_t size, const Known& known) override;
    // Writes what was learnt and used since the last flush, then trims to the limit. False when it
    // could not be written.
    bool flush();
    std::int64_t entries();
    // The day numbers use is counted in; tests move it.
    void setClock(std::function<std::int64_t()> day) { today_ = std::move(day); }
    // Called (from the thread that remembered) each time kBatch entries wait to be written, so that a
    // scan of millions of files does not hold them all: it should see that `flush` runs soon.
    void onBatch(std::function<void()> ready) { batchReady_ = std::move(ready); }
    static constexpr std::size_t kBatch = 65536;

private:
    struct Entry {
        protocol::FileIdentity id;
        std::int64_t size = 0;
        Known known;
    };
    HashCache(std::string folder, std::function<void(const std::string&)> notice, std::int64_t limit)
        : folder_(std::move(folder)), notice_(std::move(notice)), limit_(limit) {}
    bool connect();
    void recover(const Error& e);

    std::string folder_;
    std::string path_;
    std::function<void(const std::string&)> notice_;
    std::int64_t limit_;
    std::function<std::int64_t()> today_;
    std::function<void()> batchReady_;
    std::mutex readLock_;   // reader_ and the two lists below
    std::mutex writeLock_;  // writer_
    std::unique_ptr<Database> reader_;
    std::unique_ptr<Database> writer_;
    std::unique_ptr<Statement> lookup_;
    std::vector<Entry> learnt_;  // in the order learnt: a later entry of a file replaces an earlier one
    std::vector<std::pair<std::int64_t, std::int64_t>> used_;          // found, last used before today
};

}  // namespace velarin::store
