#pragma once

#include <QFuture>
#include <QObject>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/native/records.h"
#include "protocol/scanned.h"
#include "wire/event_channel.h"
#include "wire/messenger.h"
#include "wire/method_channel.h"

namespace velarin::app {

// The host answered a call with an error, or has no such method ("not-implemented").
class BridgeError : public std::runtime_error {
public:
    BridgeError(std::string code, std::string message);
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// A scan whose folder could not be walked at all: `code` is "not-found", "not-a-folder",
// "permission-denied" or "unreadable"; `path` the folder as asked.
class ScanRootError : public BridgeError {
public:
    ScanRootError(std::string code, std::string path, std::string message)
        : BridgeError(std::move(code), "'" + path + "': " + message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The shared progress stream: every event the host sends, for any number of listeners. Each listener
// keeps the events of its own task.
class ProgressStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void progressed(const velarin::app::ScanProgress& progress);
};

// The UI's only road to the host: one typed operation per host method, answers read into records. Each
// operation completes on the UI thread; a host error, or an answer of the wrong types, fails it with a
// BridgeError or a RecordError.
class NativeBridge {
public:
    // The one bridge of the UI, created on first use over the messenger given to `attach`.
    static NativeBridge& instance();
    // Points the bridge at the UI's end of the channels; the app does this once at start.
    static void attach(wire::BinaryMessenger& messenger);
    // Closes the bridge while the channels still exist (the UI's end, before the messenger goes).
    static void detach();

    // Whether `attach` has been called and the bridge not closed since.
    static bool attached();

    // The user's exclusions, sent with every scan that walks from now on (the settings keep them).
    void setExclusions(std::vector<std::string> patterns) { exclusions_ = std::move(patterns); }
    const std::vector<std::string>& exclusions() const { return exclusions_; }

    // The scans answer what they found and whether they were stopped before the end.
    QFuture<Scanned<JunkReport>> scanJunk();
    // `hidden`: also enter hidden folders. `type` (one of protocol::kFileTypes, empty for all): only files
    // of that type, chosen by the host before it cuts its list to the largest 400.
    // `more`: further folders searched with `root` as one.
    QFuture<Scanned<std::vector<FileItem>>> scanLargeFiles(const std::string& root, std::int64_t minSize,
                                                           bool hidden = false, const std::string& type = {},
                                                           const std::vector<std::string>& more = {});
    QFuture<Scanned<std::vector<DuplicateGroup>>> scanDuplicates(const std::string& root, std::int64_t minSize,
                                                                 const std::vector<std::string>& more = {});
    // Replaces the copies `paths` by links ("hard" or "reflink") to the copy their group keeps; `copyGroups`:
    // every group a path belongs to, as scanned.
    // `folderGroups`: the folders alike among `paths`, with their groups as scanned.
    QFuture<LinkResult> linkCopies(const std::vector<std::string>& paths, const std::string& kind,
                                   const std::vector<std::vector<FileItem>>& copyGroups,
                                   const std::vector<protocol::ScannedFolders>& folderGroups = {});
    QFuture<Scanned<DiskNode>> analyzeDisk(const std::string& path);
    // The newest saved analysis of `path` as deep as analyzeDisk's, read without walking: its tree and
    // when it was made (seconds since the epoch); nothing when none was saved.
    QFuture<std::optional<std::pair<DiskNode, std::int64_t>>> savedDiskUsage(const std::string& path);
    // Forgets every saved analysis and the duplicates' digests; false when the host could not.
    QFuture<bool> forgetRemembered();
    QFuture<std::vector<AppInfo>> listApps();
    QFuture<std::vector<FileItem>> appLeftovers(const AppInfo& app);
    QFuture<DeleteResult> uninstallApp(const AppInfo& app, const std::vector<FileItem>& leftovers, bool toTrash);
    // `copyGroups`: for a delete among duplicates, every group a path belongs to, as scanned.
    // `junkItems`: for a junk clean, each item as scanned; the host admits each again before it goes.
    // `seen`: the other items as the user saw them; the host refuses a path that is no longer its item.
    QFuture<DeleteResult> deleteItems(const std::vector<std::string>& paths, bool toTrash,
                                      const std::vector<std::vector<FileItem>>& copyGroups = {},
                                      const std::vector<FileItem>& junkItems = {},
                                      const std::vector<protocol::SeenItem>& seen = {},
                                      const std::vector<protocol::ScannedFolders>& folderGroups = {});
    QFuture<SystemInfo> systemInfo();
    QFuture<MemoryInfo> memoryInfo();
    // With `dropCaches`, the user agreed to drop every cache of the machine (where the host offers it).
    QFuture<MemoryOptimizeResult> optimizeMemory(bool dropCaches = false);
    QFuture<std::vector<StartupItem>> listStartupItems();
    QFuture<bool> setStartupItem(const StartupItem& item, bool enabled);
    QFuture<bool> removeStartupItem(const StartupItem& item);
    QFuture<std::string> homeDir();
    QFuture<std::optional<std::string>> pickFolder();
    QFuture<void> reveal(const std::string& path);
    QFuture<void> open(const std::string& path);
    QFuture<void> openTrash();
    // Stops the host's work of `task` ("junk", "large", "dupes", "disk", "apps", "delete", or "memory" for
    // a memory release), running or queued; without a task, whatever work runs at that moment.
    QFuture<void> cancel(const std::optional<std::string>& task = std::nullopt);

    // Listened to once, on first use, for the life of the UI.
    ProgressStream& progress();

private:
    explicit NativeBridge(wire::BinaryMessenger& messenger);

    // Invokes `method` and answers its result as it comes (an error fails the future).
    QFuture<wire::Value> invoke(std::string method, wire::Value arguments = {});
    // The same, with any answer that is not a map read as an empty map.
    QFuture<wire::Value> _call(std::string method, wire::Value arguments = {});
    // Invokes `method` and reads its answer into a record straight from the reply's encoding with
    // `read(cursor)`: a scan's answer of a million files is never built as values, nor copied on its way.
    template <typename T, typename Read>
    QFuture<T> invokeReading(std::string method, wire::Value arguments, Read read);

    wire::MethodChannel methods_;
    wire::EventChannel events_;
    std::unique_ptr<ProgressStream> progress_;
    std::vector<std::string> exclusions_;
    wire::EventSubscription subscription_;
};

}  // namespace velarin::app

Q_DECLARE_METATYPE(velarin::app::ScanProgress)
