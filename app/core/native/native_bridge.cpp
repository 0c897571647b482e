/*
 * Carries the app's calls to the host over a method channel and the host's progress events back
 * over an event channel. Small answers go through invoke or _call, which decode the reply into a
 * wire::Value first; scan answers go through invokeReading, which reads the records straight from
 * the encoded reply. Both give a QFuture, and a failure arrives as an exception in that future.
 * There is one bridge at a time: attach must come before instance, and the exclusions the bridge
 * holds are sent along with the scan requests.
 */
#include "app/core/native/native_bridge.h"

#include <QPromise>

#include "protocol/keep_rules.h"
#include "protocol/methods.h"

namespace velarin::app {
namespace {

namespace method = protocol::method;
namespace request = protocol::request;

// How many levels of folders the disk analyser asks for, and a saved analysis must have.
constexpr std::int64_t kDiskDepth = 5;

// A static inside a function is made on first use, so it does not depend on the order in which
// other globals are initialised. It stays empty until attach.
std::unique_ptr<NativeBridge>& slot() {
    static std::unique_ptr<NativeBridge> bridge;
    return bridge;
}

// A scan's answer "error" (its folder could not be walked) fails the scan; it is never an empty result.
template <typename Found>
Found foundOrThrow(std::variant<protocol::RootError, Found> answer) {
    // The throw happens inside a read function, so invokeReading catches it and the caller finds
    // ScanRootError in the future.
    if (auto* error = std::get_if<protocol::RootError>(&answer))
        throw ScanRootError(error->error, error->path, error->message);
    return std::get<Found>(std::move(answer));
}

}  // namespace

// what() reads "code: message", or the code alone when there is no message. The base is
// initialised before code_, so code is still whole when the text is built and is moved from only
// afterwards.
BridgeError::BridgeError(std::string code, std::string message)
    : std::runtime_error(message.empty() ? code : code + ": " + message), code_(std::move(code)) {}

// Throws instead of making a bridge, because there is no messenger to make one from.
NativeBridge& NativeBridge::instance() {
    if (!slot()) throw std::logic_error("NativeBridge::attach must come before the first use of the bridge");
    return *slot();
}

// Attaching again replaces the bridge and destroys the former one, so a reference taken from
// instance() must not be kept across it.
void NativeBridge::attach(wire::BinaryMessenger& messenger) { slot().reset(new NativeBridge(messenger)); }

// Ends the life of the bridge together with its progress stream; pointers to either are dangling
// afterwards.
void NativeBridge::detach() { slot().reset(); }

bool NativeBridge::attached() { return slot() != nullptr; }

NativeBridge::NativeBridge(wire::BinaryMessenger& messenger)
    : methods_(messenger, std::string(protocol::kMethodChannel)), events_(messenger, std::string(protocol::kEventChannel)) {}

// Sends a call and gives its decoded answer as a future. The promise is shared because QPromise
// can only be moved, while the callback that holds it may have to be copied. If the callback is
// dropped without being run, the last reference goes and Qt cancels the future.
QFuture<wire::Value> NativeBridge::invoke(std::string method, wire::Value arguments) {
    auto promise = std::make_shared<QPromise<wire::Value>>();
    QFuture<wire::Value> future = promise->future();
    promise->start();
    methods_.invokeMethod(std::move(method), std::move(arguments), [promise](wire::MethodResponse response) {
        if (auto* value = std::get_if<wire::Value>(&response)) {
            // The response is one of three: a value, an error from the host, or neither, which
            // means that the host does not know the method.
            promise->addResult(std::move(*value));
        } else if (auto* error = std::get_if<wire::MethodError>(&response)) {
            // A missing message becomes an empty one, and BridgeError then shows the code alone.
            promise->setException(std::make_exception_ptr(BridgeError(error->code, error->message.value_or(""))));
        } else {
            promise->setException(std::make_exception_ptr(BridgeError("not-implemented", "The host has no such method.")));
        }
        // Needed after an exception as well: the future is not finished, and its continuations do
        // not run, until this call.
        promise->finish();
    });
    return future;
}

// Like invoke, but takes the reply as raw bytes and lets read build the result from a cursor, so a
// large scan is not first unpacked into a tree of wire::Value. read may throw: what it throws ends
// up in the future.
template <typename T, typename Read>
QFuture<T> NativeBridge::invokeReading(std::string method, wire::Value arguments, Read read) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    methods_.invokeMethodForReply(std::move(method), std::move(arguments), [promise, read](std::optional<wire::Bytes> reply) {
        // Whatever is thrown below must be caught here. Otherwise it would leave through the
        // channel's callback, and the promise would not be finished.
        try {
            if (!reply) throw BridgeError("not-implemented", "The host has no such method.");
            std::optional<wire::StandardCodec::Cursor> answer;
            wire::MethodResponse response;
            // This inner try covers only the envelope of the reply. An exception from read further
            // down keeps its own type, which lets a caller tell ScanRootError from a BridgeError.
            try {
                answer = wire::StandardCodec::readSuccessGivingUp(*reply);
                // Reached when the reply is not a success; the full decoding then tells an error
                // from the host from an unknown method.
                if (!answer) response = wire::StandardCodec::decodeResponse(*reply);
            } catch (const wire::DecodeError& e) {
                throw BridgeError("decode-error", e.what());
            }
            if (answer) {
                // The cursor walks the bytes of reply, so reply must stay until read has returned,
                // and read must give back records that own their data.
                T value = read(*answer);
                reply.reset();  // the encoding goes before anyone holds the records
                promise->addResult(std::move(value));
            } else if (auto* error = std::get_if<wire::MethodError>(&response)) {
                throw BridgeError(error->code, error->message.value_or(""));
            } else {
                throw BridgeError("not-implemented", "The host has no such method.");
            }
        } catch (...) {
            // current_exception keeps the original type, so then() and result() rethrow just what
            // was thrown.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// For methods that answer with a map. Another kind of answer, such as null, is replaced by an
// empty map, so that the step chained on it has a map to read from. If invoke failed, this step is
// skipped and the exception passes on to the caller's future.
QFuture<wire::Value> NativeBridge::_call(std::string method, wire::Value arguments) {
    return invoke(std::move(method), std::move(arguments)).then([](wire::Value answer) {
        return answer.asMap() != nullptr ? answer : wire::Value(wire::Map{});
    });
}

QFuture<Scanned<JunkReport>> NativeBridge::scanJunk() {
    // The exclusions are copied into the request at the time of the call; a later change to them
    // does not touch a scan that is already under way.
    const request::ScanJunk args{exclusions_};
    return invokeReading<Scanned<JunkReport>>(std::string(args.method), args.encode(), [](wire::StandardCodec::Cursor a) {
        protocol::ScanJunkAnswer answer = protocol::decode<protocol::ScanJunkAnswer>(a);
        JunkReport report{std::move(answer.categories), answer.total};
        // Only the list is thinned out; the total is the host's own and is not added up again.
        std::erase_if(report.categories, [](const JunkCategory& c) { return c.items.empty(); });
        // The two zeros fill the places of matched and hiddenSkipped, which a junk scan does not
        // report.
        return Scanned<JunkReport>{std::move(report), answer.cancelled, {std::move(answer.unreadable), 0, 0, answer.excluded}};
    });
}

QFuture<Scanned<std::vector<FileItem>>> NativeBridge::scanLargeFiles(const std::string& root, std::int64_t minSize,
                                                                     bool hidden, const std::string& type,
                                                                     const std::vector<std::string>& more) {
    const request::ScanLargeFiles args{root, minSize, hidden, type, more, exclusions_};
    return invokeReading<Scanned<std::vector<FileItem>>>(std::string(args.method), args.encode(), [](wire::StandardCodec::Cursor a) {
        // A root that could not be walked throws here, so the lines below deal only with a real
        // answer, which may be empty or cancelled.
        protocol::LargeFiles found = foundOrThrow(protocol::decodeScan<protocol::LargeFiles>(a));
        return Scanned<std::vector<FileItem>>{std::move(found.items), found.cancelled,
                                              {std::move(found.unreadable), found.matched, found.hiddenSkipped, found.excluded, found.scanned}};
    });
}

QFuture<Scanned<std::vector<DuplicateGroup>>> NativeBridge::scanDuplicates(const std::string& root, std::int64_t minSize,
                                                                           const std::vector<std::string>& more) {
    const request::ScanDuplicates args{root, minSize, more, exclusions_};
    return invokeReading<Scanned<std::vector<DuplicateGroup>>>(std::string(args.method), args.encode(), [](wire::StandardCodec::Cursor a) {
        protocol::Duplicates found = foundOrThrow(protocol::decodeScan<protocol::Duplicates>(a));
        // Folders alike come first, each as a group whose copies are its folders.
        std::vector<DuplicateGroup> groups = protocol::asDuplicateGroups(found.folderGroups);
        // The file groups go behind the folder groups and keep their order among themselves. They
        // are moved, not copied, so found.groups holds only emptied elements until the next line
        // replaces it.
        std::move(found.groups.begin(), found.groups.end(), std::back_inserter(groups));
        found.groups = std::move(groups);
        return Scanned<std::vector<DuplicateGroup>>{std::move(found.groups), found.cancelled,
                                                    {std::move(found.unreadable), 0, 0, found.excluded, found.scanned}};
    });
}

QFuture<Scanned<DiskNode>> NativeBridge::analyzeDisk(const std::string& path) {
    // savedDiskUsage sends the same depth, so a saved analysis and a fresh one are asked for
    // alike.
    const request::AnalyzeDisk args{path, kDiskDepth, exclusions_};
    return invokeReading<Scanned<DiskNode>>(std::string(args.method), args.encode(), [](wire::StandardCodec::Cursor a) {
        protocol::DiskUsage found = foundOrThrow(protocol::decodeScan<protocol::DiskUsage>(a));
        return Scanned<DiskNode>{std::move(found.root), found.cancelled, {std::move(found.unreadable), 0, 0, found.excluded, found.scanned}};
    });
}

QFuture<std::optional<std::pair<DiskNode, std::int64_t>>> NativeBridge::savedDiskUsage(const std::string& path) {
    const request::SavedDiskUsage args{path, kDiskDepth, exclusions_};
    using Saved = std::optional<std::pair<DiskNode, std::int64_t>>;
    return invokeReading<Saved>(std::string(args.method), args.encode(), [](wire::StandardCodec::Cursor a) {
        protocol::SavedDiskUsage saved = protocol::decode<protocol::SavedDiskUsage>(a);
        Saved out;
        // Zero in analysed means that nothing is saved for this path; the caller then gets an
        // empty optional, not an empty tree.
        if (saved.analysed > 0) out.emplace(std::move(saved.usage.root), saved.analysed);
        return out;
    });
}

QFuture<bool> NativeBridge::forgetRemembered() {
    return _call(std::string(method::forgetRemembered)).then([](const wire::Value& a) {
        const wire::Value* ok = a.find(protocol::key::ok);
        // Only a true flag counts as success. A missing key or a value of another type gives false
        // here, not an error.
        return ok != nullptr && ok->asBool() != nullptr && *ok->asBool();
    });
}

QFuture<std::vector<AppInfo>> NativeBridge::listApps() {
    return _call(std::string(method::listApps)).then([](const wire::Value& a) {
        return protocol::decode<protocol::ListAppsAnswer>(a).apps;
    });
}

QFuture<std::vector<FileItem>> NativeBridge::appLeftovers(const AppInfo& app) {
    const request::AppLeftovers args{app.bundleId, app.name};
    return _call(std::string(args.method), args.encode()).then([](const wire::Value& a) {
        return protocol::decode<protocol::AppLeftoversAnswer>(a).items;
    });
}

QFuture<DeleteResult> NativeBridge::uninstallApp(const AppInfo& app, const std::vector<FileItem>& leftovers, bool toTrash) {
    // The paths start with the app itself and go on with its leftovers. An app without a path adds
    // nothing, so a call may consist of leftovers alone.
    request::UninstallApp args{{}, toTrash, {}};
    if (!app.path.empty()) args.paths.push_back(app.path);
    for (const FileItem& item : leftovers) args.paths.push_back(item.path);
    // What the listing showed of each, so the host refuses anything put in its place since.
    if (app.hasIdentity()) args.seen.push_back(request::asSeen(app));
    // A leftover without an identity stays in paths but gets no entry in seen, so the two lists
    // can differ in length and must not be matched by position.
    for (const FileItem& item : leftovers)
        if (item.hasIdentity) args.seen.push_back(request::asSeen(item));
    return _call(std::string(args.method), args.encode()).then([](const wire::Value& a) {
        return protocol::decode<DeleteResult>(a);
    });
}

QFuture<DeleteResult> NativeBridge::deleteItems(const std::vector<std::string>& paths, bool toTrash,
                                               const std::vector<std::vector<FileItem>>& copyGroups,
                                               const std::vector<FileItem>& junkItems,
                                               const std::vector<protocol::SeenItem>& seen,
                                               const std::vector<protocol::ScannedFolders>& folderGroups) {
    // The members given in braces depend on their order in the request; the groups, the junk and
    // the folder groups are filled in by name below.
    request::DeleteItems args{paths, toTrash, true, {}, {}, seen};
    args.folderGroups = folderGroups;
    // What each copy was when it was scanned: the host refuses a file that changed since, or the last copy.
    for (const std::vector<FileItem>& group : copyGroups) args.groups.push_back(request::asScanned(group));
    // Junk items are sent as one flat list, unlike the copies, which keep their groups.
    for (const FileItem& item : junkItems) args.junk.push_back(request::asScanned(item));
    return _call(std::string(args.method), args.encode()).then([](const wire::Value& a) {
        return protocol::decode<DeleteResult>(a);
    });
}

// The paths name the copies to act on, while the groups describe the copies as they were scanned;
// kind is passed on as it is.
QFuture<LinkResult> NativeBridge::linkCopies(const std::vector<std::string>& paths, const std::string& kind,
                                             const std::vector<std::vector<FileItem>>& copyGroups,
                                             const std::vector<protocol::ScannedFolders>& folderGroups) {
    request::LinkCopies args{paths, kind, {}};
    args.folderGroups = folderGroups;
    // One entry for each group, so the request keeps which files were found to be copies of one
    // another.
    for (const std::vector<FileItem>& group : copyGroups) args.groups.push_back(request::asScanned(group));
    return _call(std::string(args.method), args.encode()).then([](const wire::Value& a) {
        return protocol::decode<LinkResult>(a);
    });
}

QFuture<SystemInfo> NativeBridge::systemInfo() {
    return _call(std::string(method::systemInfo)).then([](const wire::Value& a) { return protocol::decode<SystemInfo>(a); });
}

QFuture<MemoryInfo> NativeBridge::memoryInfo() {
    return _call(std::string(method::memoryInfo)).then([](const wire::Value& a) { return protocol::decode<MemoryInfo>(a); });
}

QFuture<MemoryOptimizeResult> NativeBridge::optimizeMemory(bool dropCaches) {
    const request::OptimizeMemory args{dropCaches};
    // If decode throws inside this step, the exception lands in the returned future, as a failed
    // call does.
    return _call(std::string(args.method), args.encode()).then([](const wire::Value& a) {
        return protocol::decode<MemoryOptimizeResult>(a);
    });
}

QFuture<std::vector<StartupItem>> NativeBridge::listStartupItems() {
    return _call(std::string(method::listStartupItems)).then([](const wire::Value& a) {
        return protocol::decode<protocol::ListStartupItemsAnswer>(a).items;
    });
}

QFuture<bool> NativeBridge::setStartupItem(const StartupItem& item, bool enabled) {
    // The id and the kind together tell the host which item is meant; the rest of the record is
    // not sent.
    const request::SetStartupItem args{item.id, item.kind, enabled};
    return _call(std::string(args.method), args.encode()).then([](const wire::Value& a) {
        return protocol::decode<protocol::StartupChangeAnswer>(a).ok;
    });
}

QFuture<bool> NativeBridge::removeStartupItem(const StartupItem& item) {
    const request::RemoveStartupItem args{item.id, item.kind};
    return _call(std::string(args.method), args.encode()).then([](const wire::Value& a) {
        // This is the host's own verdict. A false here is an ordinary answer, while a call that
        // fails arrives as an exception.
        return protocol::decode<protocol::StartupChangeAnswer>(a).ok;
    });
}

QFuture<std::string> NativeBridge::homeDir() {
    // Uses invoke, not _call: the answer is a bare string, which _call would replace with an empty
    // map.
    return invoke(std::string(method::homeDir)).then([](const wire::Value& a) {
        const std::string* s = a.asString();
        return s != nullptr ? *s : std::string();
    });
}

QFuture<std::optional<std::string>> NativeBridge::pickFolder() {
    return invoke(std::string(method::pickFolder)).then([](const wire::Value& a) {
        const std::string* s = a.asString();
        // An answer that is not text, such as null, means that no folder was given. An empty
        // string would still count as a value.
        return s != nullptr ? std::optional<std::string>(*s) : std::nullopt;
    });
}

QFuture<void> NativeBridge::reveal(const std::string& path) {
    // The last step drops the answer but not a failure: an exception still reaches the returned
    // future.
    return invoke(std::string(method::revealPath), request::PathAction{path}.encode()).then([](const wire::Value&) {});
}

QFuture<void> NativeBridge::open(const std::string& path) {
    return invoke(std::string(method::openPath), request::PathAction{path}.encode()).then([](const wire::Value&) {});
}

QFuture<void> NativeBridge::openTrash() {
    // The path is known only once the host has told the home folder, so the opening is chained on
    // it. That step gives a future of its own, and unwrap makes one of the two, so the caller
    // waits for both and sees a failure of either. The step uses this, so the bridge must still be
    // there when the home folder arrives.
    return homeDir()
        .then([this](const std::string& home) {
#ifdef Q_OS_MACOS
            return open(home + "/.Trash");
#else
            // The freedesktop Trash, where the host moves items on Linux.
            const QByteArray data = qgetenv("XDG_DATA_HOME");
            // The variable counts only when it holds an absolute path. Unset, empty or relative,
            // it gives way to the default: for /home/me that is /home/me/.local/share/Trash/files.
            return open((data.startsWith('/') ? data.toStdString() : home + "/.local/share") + "/Trash/files");
#endif
        })
        .unwrap();
}

QFuture<void> NativeBridge::cancel(const std::optional<std::string>& task) {
    // Without a task the request carries an empty string.
    return invoke(std::string(method::cancel), request::Cancel{task.value_or("")}.encode()).then([](const wire::Value&) {});
}

// Listening starts with the first call, and later calls give the same stream, so the host's events
// are subscribed to once however many views ask for it.
ProgressStream& NativeBridge::progress() {
    if (!progress_) {
        progress_ = std::make_unique<ProgressStream>();
        // The callback gets a plain pointer, so the stream must live as long as the subscription
        // does.
        ProgressStream* stream = progress_.get();
        subscription_ = events_.listen([stream](const wire::Value& event) {
            // One malformed event is skipped, and the next ones still come through. Only
            // RecordError is caught; an exception of another type goes on to the channel.
            try {
                Q_EMIT stream->progressed(protocol::decode<ScanProgress>(event));
            } catch (const RecordError&) {
                // An event of the wrong shape carries nothing to show.
            }
        });
    }
    return *progress_;
}

}  // namespace velarin::app
