/*
 * Keeps the memory figures, the startup list and the state of an uninstall in step with the host.
 * Each request goes through NativeBridge and its answer comes back as a continuation bound to the
 * store, which replaces the state and emits changed(). The refreshes here bypass load(), so they
 * never show a loading state or start retries. An uninstall moves from running to succeeded or
 * failed, and passes its effects on through the apps store and the delete hooks.
 */
#include "app/core/stores/feature_stores.h"

#include <algorithm>

#include "app/core/stores/scan_stores.h"

namespace velarin::app {

MemoryNotifier::MemoryNotifier(QObject* parent) : AsyncNotifier(parent) {
    timer_.setInterval(kRefreshMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_.start();
    load();
}

// Leaves the generation of load() alone, so a retry still waiting from the first load goes on
// beside the timer.
void MemoryNotifier::refresh() {
    fetch().then(this, [this](MemoryInfo info) { publish(std::move(info)); }).onFailed(this, [](const std::exception&) {});
}

void StartupNotifier::refresh() {
    fetch()
        .then(this, [this](std::vector<StartupItem> items) { publish(std::move(items)); })
        .onFailed(this, [this](const std::exception& error) {
            // Once a list has been shown, a failed refresh is dropped silently; the error appears
            // only when there is nothing else to show.
            if (!state().value) publishFailure(error.what());
        });
}

QFuture<bool> StartupNotifier::remove(const StartupItem& item) {
    return NativeBridge::instance()
        .removeStartupItem(item)
        .then(this, [this, id = item.id](bool ok) {
            // The shown list is edited in place of a new fetch. The id was captured by value,
            // since the caller's item may be gone when the answer arrives.
            if (ok) {
                std::vector<StartupItem> items = state().value.value_or(std::vector<StartupItem>{});
                std::erase_if(items, [&id](const StartupItem& i) { return i.id == id; });
                publish(std::move(items));
            }
            return ok;
        })
        .onFailed(this, [](const std::exception&) { return false; });
}

QFuture<bool> StartupNotifier::setEnabled(const StartupItem& item, bool enabled) {
    return NativeBridge::instance()
        .setStartupItem(item, enabled)
        .then(this, [this, id = item.id, enabled](bool ok) {
            if (ok) {
                std::vector<StartupItem> items = state().value.value_or(std::vector<StartupItem>{});
                for (StartupItem& i : items)
                    if (i.id == id) i.enabled = enabled;
                publish(std::move(items));
            }
            return ok;
        })
        .onFailed(this, [](const std::exception&) { return false; });
}

// --- UninstallNotifier

bool UninstallState::runs(const AppInfo& other) const {
    // The status is checked too because `app` stays set after the uninstall ends.
    return status == Status::running && app && app->path == other.path && app->bundleId == other.bundleId;
}

UninstallNotifier::UninstallNotifier(AppsNotifier& apps, DeleteHooks hooks, QObject* parent)
    : Store(parent), apps_(apps), hooks_(std::move(hooks)) {}

UninstallNotifier::~UninstallNotifier() { QObject::disconnect(listener_); }

void UninstallNotifier::set(UninstallState next) {
    state_ = std::move(next);
    Q_EMIT changed();
}

bool UninstallNotifier::removedApp(const DeleteResult& result, const AppInfo& app) {
    // With ok true, a failed list holding only a leftover still gives true; one holding app.path
    // gives false.
    return result.ok && std::ranges::find(result.failed, app.path) == result.failed.end();
}

QFuture<UninstallState> UninstallNotifier::uninstall(const AppInfo& app, const std::vector<FileItem>& leftovers, bool toTrash) {
    AppInfo sent = app;
    sent.icon.reset();  // the host knows the application by its place; the picture stays here
    if (state_.isBusy()) {
        UninstallState refused{.status = UninstallState::Status::failed, .app = std::move(sent),
                               .error = "another uninstall is running"};
        return QtFuture::makeReadyFuture(std::move(refused));
    }
    set(UninstallState{.status = UninstallState::Status::running, .app = sent});
    NativeBridge& native = NativeBridge::instance();
    // Connected before the call below, so that early progress is not missed.
    listener_ = QObject::connect(&native.progress(), &ProgressStream::progressed, this, [this](const ScanProgress& event) {
        // The stream also carries the progress of other tasks.
        if (event.task != "delete" || !state_.isBusy()) return;
        UninstallState next = state_;
        next.progress = event;
        set(std::move(next));
    });
    return native.uninstallApp(sent, leftovers, toTrash)
        .then(this, [this, sent](DeleteResult result) { return finish(sent, std::move(result)); })
        .onFailed(this, [this, sent](const std::exception& failure) {
            QObject::disconnect(listener_);
            set(UninstallState{.status = UninstallState::Status::failed, .app = sent, .error = std::string(failure.what())});
            return state_;
        });
}

UninstallState UninstallNotifier::finish(const AppInfo& app, DeleteResult result) {
    // Every uninstall connects anew; a connection left behind would handle each event of the next
    // run twice.
    QObject::disconnect(listener_);
    // Worked out before `result` is moved into the state below.
    const bool gone = removedApp(result, app);
    // What went is freed space whether or not the application itself went.
    if (hooks_.recordFreed && result.freed > 0) hooks_.recordFreed(result.freed);
    // Done before the final state is set, so a listener told of success finds the application
    // already removed from the list.
    if (gone) apps_.removeApp(app);
    // A partial delete counts as well: ok false with 500 bytes freed ends as failed, yet the free
    // space has changed.
    if (hooks_.markSystemInfoStale && (gone || result.freed > 0)) hooks_.markSystemInfoStale();
    set(UninstallState{.status = gone ? UninstallState::Status::succeeded : UninstallState::Status::failed, .app = app,
                       .result = std::move(result)});
    return state_;
}

}  // namespace velarin::app
