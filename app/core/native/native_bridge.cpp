#include "app/core/native/native_bridge.h"

#include <QPromise>

#include "app/core/native/map_reader.h"

namespace velarin::app {
namespace {

std::unique_ptr<NativeBridge>& slot() {
    static std::unique_ptr<NativeBridge> bridge;
    return bridge;
}

wire::Value pathList(const std::vector<std::string>& paths) {
    wire::List list;
    for (const std::string& p : paths) list.push_back(p);
    return list;
}

template <typename Record>
std::vector<Record> listOf(const wire::Value& answer, std::string_view key) {
    return MapReader(answer).records<Record>(key);
}

bool okFlag(const wire::Value& answer) { return MapReader(answer).flag("ok"); }

// A scan's answer "error" (its folder could not be walked) fails the scan; it is never an empty result.
void throwRootError(const wire::Value& answer) {
    MapReader r(answer);
    const std::string code = r.text("error");
    if (!code.empty()) throw ScanRootError(code, r.text("path"), r.text("message"));
}

template <typename Found>
Scanned<Found> scanned(const wire::Value& answer, Found found) {
    return {std::move(found), MapReader(answer).flag("cancelled"), ScanNotes::fromMap(answer)};
}

}  // namespace

BridgeError::BridgeError(std::string code, std::string message)
    : std::runtime_error(message.empty() ? code : code + ": " + message), code_(std::move(code)) {}

NativeBridge& NativeBridge::instance() {
    if (!slot()) throw std::logic_error("NativeBridge::attach must come before the first use of the bridge");
    return *slot();
}

void NativeBridge::attach(wire::BinaryMessenger& messenger) { slot().reset(new NativeBridge(messenger)); }

void NativeBridge::detach() { slot().reset(); }

NativeBridge::NativeBridge(wire::BinaryMessenger& messenger)
    : methods_(messenger, "velarin/native"), events_(messenger, "velarin/events") {}

QFuture<wire::Value> NativeBridge::invoke(std::string method, wire::Value arguments) {
    auto promise = std::make_shared<QPromise<wire::Value>>();
    QFuture<wire::Value> future = promise->future();
    promise->start();
    methods_.invokeMethod(std::move(method), std::move(arguments), [promise](wire::MethodResponse response) {
        if (auto* value = std::get_if<wire::Value>(&response)) {
            promise->addResult(std::move(*value));
        } else if (auto* error = std::get_if<wire::MethodError>(&response)) {
            promise->setException(std::make_exception_ptr(BridgeError(error->code, error->message.value_or(""))));
        } else {
            promise->setException(std::make_exception_ptr(BridgeError("not-implemented", "The host has no such method.")));
        }
        promise->finish();
    });
    return future;
}

QFuture<wire::Value> NativeBridge::_call(std::string method, wire::Value arguments) {
    return invoke(std::move(method), std::move(arguments)).then([](wire::Value answer) {
        return answer.asMap() != nullptr ? answer : wire::Value(wire::Map{});
    });
}

QFuture<Scanned<JunkReport>> NativeBridge::scanJunk() {
    return _call("scanJunk").then([](const wire::Value& a) { return scanned(a, JunkReport::fromMap(a)); });
}

QFuture<Scanned<std::vector<FileItem>>> NativeBridge::scanLargeFiles(const std::string& root, std::int64_t minSize,
                                                                     bool hidden) {
    wire::Map arguments{{"root", root}, {"minSize", minSize}};
    if (hidden) arguments.emplace("hidden", true);
    return _call("scanLargeFiles", std::move(arguments)).then([](const wire::Value& a) {
        throwRootError(a);
        return scanned(a, listOf<FileItem>(a, "items"));
    });
}

QFuture<Scanned<std::vector<DuplicateGroup>>> NativeBridge::scanDuplicates(const std::string& root, std::int64_t minSize) {
    return _call("scanDuplicates", wire::Map{{"root", root}, {"minSize", minSize}}).then([](const wire::Value& a) {
        throwRootError(a);
        return scanned(a, listOf<DuplicateGroup>(a, "groups"));
    });
}

QFuture<Scanned<DiskNode>> NativeBridge::analyzeDisk(const std::string& path) {
    return _call("analyzeDisk", wire::Map{{"path", path}, {"depth", 5}}).then([](const wire::Value& a) {
        throwRootError(a);
        return scanned(a, DiskNode::fromMap(a));
    });
}

QFuture<std::vector<AppInfo>> NativeBridge::listApps() {
    return _call("listApps").then([](const wire::Value& a) { return listOf<AppInfo>(a, "apps"); });
}

QFuture<std::vector<FileItem>> NativeBridge::appLeftovers(const AppInfo& app) {
    return _call("appLeftovers", wire::Map{{"bundleId", app.bundleId}, {"name", app.name}}).then([](const wire::Value& a) {
        return listOf<FileItem>(a, "items");
    });
}

QFuture<DeleteResult> NativeBridge::uninstallApp(const AppInfo& app, const std::vector<FileItem>& leftovers, bool toTrash) {
    std::vector<std::string> paths;
    if (!app.path.empty()) paths.push_back(app.path);
    for (const FileItem& item : leftovers) paths.push_back(item.path);
    return _call("uninstallApp", wire::Map{{"paths", pathList(paths)}, {"toTrash", toTrash}}).then([](const wire::Value& a) {
        return DeleteResult::fromMap(a);
    });
}

QFuture<DeleteResult> NativeBridge::deleteItems(const std::vector<std::string>& paths, bool toTrash,
                                               const std::vector<std::vector<FileItem>>& copyGroups,
                                               const std::vector<FileItem>& junkItems) {
    wire::Map arguments{{"paths", pathList(paths)}, {"toTrash", toTrash}, {"allowAdmin", true}};
    // What each copy was when it was scanned: the host refuses a file that changed since, or the last copy.
    if (!copyGroups.empty()) arguments.emplace("groups", scannedCopies(copyGroups));
    if (!junkItems.empty()) {
        wire::List junk;
        for (const FileItem& item : junkItems)
            junk.push_back(wire::Map{{"path", item.path}, {"device", item.device}, {"inode", item.inode}});
        arguments.emplace("junk", std::move(junk));
    }
    return _call("deleteItems", std::move(arguments)).then([](const wire::Value& a) { return DeleteResult::fromMap(a); });
}

QFuture<SystemInfo> NativeBridge::systemInfo() {
    return _call("systemInfo").then([](const wire::Value& a) { return SystemInfo::fromMap(a); });
}

QFuture<MemoryInfo> NativeBridge::memoryInfo() {
    return _call("memoryInfo").then([](const wire::Value& a) { return MemoryInfo::fromMap(a); });
}

QFuture<MemoryOptimizeResult> NativeBridge::optimizeMemory(bool dropCaches) {
    return (dropCaches ? _call("optimizeMemory", wire::Map{{"dropCaches", true}}) : _call("optimizeMemory")).then([](const wire::Value& a) { return MemoryOptimizeResult::fromMap(a); });
}

QFuture<std::vector<StartupItem>> NativeBridge::listStartupItems() {
    return _call("listStartupItems").then([](const wire::Value& a) { return listOf<StartupItem>(a, "items"); });
}

QFuture<bool> NativeBridge::setStartupItem(const StartupItem& item, bool enabled) {
    return _call("setStartupItem", wire::Map{{"id", item.id}, {"kind", item.kind}, {"enabled", enabled}}).then(okFlag);
}

QFuture<bool> NativeBridge::removeStartupItem(const StartupItem& item) {
    return _call("removeStartupItem", wire::Map{{"id", item.id}, {"kind", item.kind}}).then(okFlag);
}

QFuture<std::string> NativeBridge::homeDir() {
    return invoke("homeDir").then([](const wire::Value& a) {
        const std::string* s = a.asString();
        return s != nullptr ? *s : std::string();
    });
}

QFuture<std::optional<std::string>> NativeBridge::pickFolder() {
    return invoke("pickFolder").then([](const wire::Value& a) {
        const std::string* s = a.asString();
        return s != nullptr ? std::optional<std::string>(*s) : std::nullopt;
    });
}

QFuture<void> NativeBridge::reveal(const std::string& path) {
    return invoke("revealPath", wire::Map{{"path", path}}).then([](const wire::Value&) {});
}

QFuture<void> NativeBridge::open(const std::string& path) {
    return invoke("openPath", wire::Map{{"path", path}}).then([](const wire::Value&) {});
}

QFuture<void> NativeBridge::openTrash() {
    return homeDir()
        .then([this](const std::string& home) {
#ifdef Q_OS_MACOS
            return open(home + "/.Trash");
#else
            // The freedesktop Trash, where the host moves items on Linux.
            const QByteArray data = qgetenv("XDG_DATA_HOME");
            return open((data.startsWith('/') ? data.toStdString() : home + "/.local/share") + "/Trash/files");
#endif
        })
        .unwrap();
}

QFuture<void> NativeBridge::cancel(const std::optional<std::string>& task) {
    return invoke("cancel", task ? wire::Value(wire::Map{{"task", *task}}) : wire::Value()).then([](const wire::Value&) {});
}

ProgressStream& NativeBridge::progress() {
    if (!progress_) {
        progress_ = std::make_unique<ProgressStream>();
        ProgressStream* stream = progress_.get();
        subscription_ = events_.listen([stream](const wire::Value& event) {
            try {
                Q_EMIT stream->progressed(ScanProgress::fromMap(event));
            } catch (const RecordError&) {
                // An event of the wrong shape carries nothing to show.
            }
        });
    }
    return *progress_;
}

}  // namespace velarin::app
