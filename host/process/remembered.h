#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/digest_cache.h"
#include "host/scan/disk_analyzer.h"
#include "host/store/analysis_store.h"
#include "host/store/background_writer.h"
#include "host/store/hash_cache.h"
#include "protocol/remembered.h"
#include "wire/value.h"

namespace velarin {

// What the host remembers between runs: each disk analysis (its tree and the sizes of its folders) and
// the duplicates' digests. The files are opened on first use; writing happens on a thread of its own,
// so no answer waits for it, and is finished before this object goes. Nothing is read or written while
// `enabled` answers false. A file that cannot be used is said once on standard error; the scans go on.
class Remembered {
public:
    // `home`: where the store's folders go when the base directory variables say nothing.
    Remembered(std::string home, std::function<bool()> enabled);
    ~Remembered();
    Remembered(const Remembered&) = delete;
    Remembered& operator=(const Remembered&) = delete;

    // Saves a finished analysis `depth` levels deep made with `exclude`, in the background. A cancelled
    // one is not saved: it is not what the folder holds.
    void keep(std::shared_ptr<const scan::DiskUsageReport> report, std::int64_t depth, const std::vector<std::string>& exclude);
    // The newest saved analysis of `path` at least `depth` deep, cut to `depth`, as analyzeDisk answered
    // it with "analysed" beside; {"analysed": 0} when there is none.
    wire::Value savedTree(const std::string& path, std::int64_t depth, const std::vector<std::string>& exclude);
    // The folders of `report` whose size differs from the newest analysis made at or before
    // `sinceSeconds` (0: the newest of all). Read before `report` is kept.
    protocol::DiskChanges changesSince(const scan::DiskUsageReport& report, std::int64_t depth,
                                       const std::vector<std::string>& exclude, std::int64_t sinceSeconds);
    // The digest cache of a duplicate scan, or null; `finishDigests` writes what the scan taught it.
    DigestCache* digests();
    void finishDigests();
    // Forgets every analysis and digest: the files go.
    void forget();

    // Every folder of `report` down to its depth that an answer shows (those with files, or not read),
    // by its path below the root.
    static std::vector<store::FolderSize> folderSizes(const scan::DiskUsageReport& report);

private:
    store::AnalysisStore* analyses(bool create);
    void notice(const std::string& line);

    std::string home_;
    std::function<bool()> enabled_;
    std::mutex lock_;        // the two stores while opened or forgotten
    std::mutex noticeLock_;  // the notices said, each once
    std::unique_ptr<store::AnalysisStore> analyses_;
    std::unique_ptr<store::HashCache> digests_;
    std::vector<std::string> said_;
    store::BackgroundWriter writer_;  // last: finishes its writes before the stores go
};

// "Remember analyses" as the app's settings keep it (on unless turned off).
bool rememberAnalysesSetting();

}  // namespace velarin
