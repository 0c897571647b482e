#pragma once

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/core/native/native_bridge.h"
#include "app/core/stores/ordered_set.h"
#include "app/core/stores/store.h"

namespace velarin::app {

enum class ScanStatus { idle, scanning, done, error, cleaning };

// A scan that failed because its folder could not be walked: the host's code ("not-found",
// "not-a-folder", "permission-denied", "unreadable") and the folder, for a message in the user's language.
struct RootFailure {
    std::string code;
    std::string path;
    bool operator==(const RootFailure&) const = default;
};

// Paths as a delete removed them.
using PathSet = std::unordered_set<std::string>;

// How the selection changed: the paths that went in and out, or, when `whole`, a selection put in place
// at once (a scan, a delete, select all, keep newest) that a view must read again in full. The paths are
// views into the store's result or the caller's argument: valid only while the change is announced.
struct SelectionChange {
    bool whole = true;
    std::vector<std::string_view> added;
    std::vector<std::string_view> removed;
};

// The result of a finished future, moved out of it: an answer can hold a million files, and copying it
// out (what a continuation given the value does) would hold it twice for a while. Only for a future that
// nothing else reads. A failed future throws its failure. (QFuture::takeResult would move it too, but it
// marks the future unfinished, and the promise still holding it then finishes it, and runs its
// continuation, a second time.)
template <typename T>
T moveResult(const QFuture<T>& done) {
    if (done.resultCount() == 0) return done.result();  // throws what the work failed with
    return std::move(const_cast<T&>(*done.begin()));
}

template <typename Result>
struct ScanState {
    ScanStatus status = ScanStatus::idle;
    // Held once and shared by every state that carries it; a result is never changed, only replaced.
    std::shared_ptr<const Result> result;
    std::optional<ScanProgress> progress;
    std::optional<std::string> error;
    OrderedSet selected;
    std::int64_t lastFreed = 0;
    std::int64_t lastFailed = 0;
    // The last delete was cancelled: how many of its items went, and how many stayed.
    bool lastDeleteCancelled = false;
    std::int64_t lastRemoved = 0;
    std::int64_t lastLeft = 0;
    // The host stopped the last scan before the end, at the user's request: `result` is only what it had
    // found until then, and an empty one does not mean there is nothing.
    bool cancelled = false;
    // What the last scan said beside its findings (folders it could not read, what it left out).
    ScanNotes notes;
    // Set with `error` when the scan's folder could not be walked; like `error`, never carried over.
    std::optional<RootFailure> rootFailure;

    bool isBusy() const { return status == ScanStatus::scanning || status == ScanStatus::cleaning; }

    // The next state: given fields replace, the rest carry over — except `error`, which never carries
    // over, and the result and progress, which the two clear flags drop whatever is given.
    struct Changes {
        std::optional<ScanStatus> status;
        std::shared_ptr<const Result> result;
        std::optional<ScanProgress> progress;
        std::optional<std::string> error;
        std::optional<OrderedSet> selected;
        std::optional<std::int64_t> lastFreed;
        std::optional<std::int64_t> lastFailed;
        std::optional<bool> lastDeleteCancelled;
        std::optional<std::int64_t> lastRemoved;
        std::optional<std::int64_t> lastLeft;
        std::optional<bool> cancelled;
        std::optional<ScanNotes> notes;
        std::optional<RootFailure> rootFailure;
        bool clearResult = false;
        bool clearProgress = false;
    };
    ScanState copyWith(Changes c) const {
        ScanState next = *this;
        if (c.status) next.status = *c.status;
        if (c.result) next.result = std::move(c.result);
        if (c.progress) next.progress = std::move(c.progress);
        next.error = std::move(c.error);
        if (c.selected) next.selected = std::move(*c.selected);
        if (c.lastFreed) next.lastFreed = *c.lastFreed;
        if (c.lastFailed) next.lastFailed = *c.lastFailed;
        if (c.lastDeleteCancelled) next.lastDeleteCancelled = *c.lastDeleteCancelled;
        if (c.lastRemoved) next.lastRemoved = *c.lastRemoved;
        if (c.lastLeft) next.lastLeft = *c.lastLeft;
        if (c.cancelled) next.cancelled = *c.cancelled;
        if (c.notes) next.notes = std::move(*c.notes);
        next.rootFailure = std::move(c.rootFailure);
        if (c.clearResult) next.result.reset();
        if (c.clearProgress) next.progress.reset();
        return next;
    }
};

// What a delete needs from the rest of the UI: where freed bytes are counted, and who must read the
// free disk space again.
struct DeleteHooks {
    std::function<void(std::int64_t freed)> recordFreed;
    std::function<void()> markSystemInfoStale;
};

// The state store shared by the scan features: one host operation at a time, its progress events, the
// user's selection of paths, and the delete of that selection. A new state shares the result and the
// selection of the one before unless they changed, and the store says which parts did (ScanStore).
template <typename Result>
class ScanNotifier : public ScanStore {
public:
    using State = ScanState<Result>;

    explicit ScanNotifier(DeleteHooks hooks = {}, QObject* parent = nullptr) : ScanStore(parent), hooks_(std::move(hooks)) {}
    ~ScanNotifier() override { stopListening(); }

    const State& state() const { return state_; }
    NativeBridge& native() const { return NativeBridge::instance(); }

    // Runs a scan whose answer says whether it was stopped before the end.
    void runScan(const std::function<QFuture<Scanned<Result>>()>& work) {
        if (state_.isBusy()) return;
        set(state_.copyWith({.status = ScanStatus::scanning, .selected = OrderedSet{}, .lastFreed = 0, .lastFailed = 0,
                             .lastDeleteCancelled = false, .cancelled = false, .notes = ScanNotes{}, .clearResult = true,
                             .clearProgress = true}));
        listen(task(), /*onlyWhileScanning=*/true);
        work()
            .then(this, [this](QFuture<Scanned<Result>> done) {
                Scanned<Result> answer = moveResult(done);
                auto found = std::make_shared<const Result>(std::move(answer.found));
                OrderedSet selection = defaultSelection(*found);
                set(state_.copyWith({.status = ScanStatus::done, .result = std::move(found),
                                     .selected = std::move(selection), .cancelled = answer.cancelled,
                                     .notes = std::move(answer.notes)}));
                stopListening();
            })
            .onFailed(this, [this](const std::exception& failure) {
                std::optional<RootFailure> root;
                if (const auto* e = dynamic_cast<const ScanRootError*>(&failure)) root = RootFailure{e->code(), e->path()};
                // A result shown while the scan ran (a saved one, being checked) is not what the folder holds.
                set(state_.copyWith({.status = ScanStatus::error, .error = std::string(failure.what()),
                                     .rootFailure = std::move(root), .clearResult = true}));
                stopListening();
            });
    }

    // Runs a scan that always runs to the end.
    void runScan(const std::function<QFuture<Result>()>& work) {
        runScan(std::function<QFuture<Scanned<Result>>()>([work] {
            return work().then([](Result value) { return Scanned<Result>{std::move(value), false}; });
        }));
    }

    // Asks the host to stop this feature's scan, and only this feature's: another feature's work that
    // runs meanwhile goes on. The state changes when the scan answers with what it found.
    void cancel() { native().cancel(task()); }

    // Asks the host to stop the running delete: what is not removed yet stays, and the answer says so.
    void cancelDelete() { native().cancel(std::string("delete")); }

    void toggle(const std::string& path) {
        editSelection([&path](OrderedSet& selection, SelectionChange& change) {
            if (selection.erase(path)) {
                change.removed.push_back(path);
            } else {
                selection.insert(path);
                change.added.push_back(path);
            }
        });
    }

    // How the selection changed last (see SelectionChange); read it while selectionChanged is emitted.
    const SelectionChange& selectionChange() const { return change_; }

    void setSelected(OrderedSet paths) { set(state_.copyWith({.selected = std::move(paths)})); }

    // Back to the first state: no result, no selection, nothing reported. Refused while busy.
    void forget() {
        if (!state_.isBusy()) set(State{});
    }

    QFuture<DeleteResult> deleteSelected(bool toTrash) {
        const std::vector<std::string> paths = state_.selected.items();
        if (paths.empty() || state_.isBusy()) return QtFuture::makeReadyFuture(DeleteResult{});
        set(state_.copyWith({.status = ScanStatus::cleaning}));
        listen("delete", /*onlyWhileScanning=*/false);
        return native()
            .deleteItems(paths, toTrash, copyGroups(paths), scannedItems(paths), seenItems(paths), folderGroups(paths))
            .then(this, [this, paths](DeleteResult answer) {
                if (hooks_.recordFreed) hooks_.recordFreed(answer.freed);
                PathSet removed(paths.begin(), paths.end());
                for (const std::string& f : answer.failed) removed.erase(f);
                // What a cancel left where it was is still there, still listed.
                for (const std::string& f : answer.notReached) removed.erase(f);
                PathSet left(answer.failed.begin(), answer.failed.end());
                left.insert(answer.notReached.begin(), answer.notReached.end());
                left.insert(answer.inTrash.begin(), answer.inTrash.end());
                // Moved out, not copied: the state below takes it back.
                OrderedSet selection = std::move(state_.selected);
                selection.eraseAll(removed);
                std::shared_ptr<const Result> shrunk = state_.result;
                if (shrunk && !removed.empty()) shrunk = std::make_shared<const Result>(afterDelete(*shrunk, removed));
                State next = state_.copyWith({.status = ScanStatus::done,
                                              .selected = std::move(selection),
                                              .lastFreed = answer.freed,
                                              .lastFailed = static_cast<std::int64_t>(answer.failed.size()),
                                              .lastDeleteCancelled = answer.cancelled,
                                              .lastRemoved = static_cast<std::int64_t>(paths.size() - std::min(paths.size(), left.size())),
                                              .lastLeft = static_cast<std::int64_t>(left.size()),
                                              .clearProgress = true});
                next.result = std::move(shrunk);
                if (!answer.error.empty()) next.error = answer.error;
                set(std::move(next));
                if (hooks_.markSystemInfoStale) hooks_.markSystemInfoStale();
                stopListening();
                return answer;
            })
            .onFailed(this, [this](const std::exception& failure) {
                const std::string text = failure.what();
                // Nothing is known to be freed or refused; an earlier delete's figures would pass for this one's.
                set(state_.copyWith({.status = ScanStatus::done, .error = text, .lastFreed = 0, .lastFailed = 0,
                                     .lastDeleteCancelled = false, .clearProgress = true}));
                stopListening();
                DeleteResult failed;
                failed.ok = false;
                failed.error = text;
                return failed;
            });
    }

protected:
    // The task name this feature's progress events carry.
    virtual std::string task() const = 0;
    // The selection right after a successful scan.
    virtual OrderedSet defaultSelection(const Result&) const { return {}; }
    // The groups of copies the paths belong to, when the host must re-check them before deleting.
    virtual std::vector<std::vector<FileItem>> copyGroups(const std::vector<std::string>&) const { return {}; }
    // For a delete among duplicates, the groups of folders alike a path is one of, as scanned.
    virtual std::vector<protocol::ScannedFolders> folderGroups(const std::vector<std::string>&) const { return {}; }
    // The items the paths name, as scanned, when the host must admit each again before deleting it.
    virtual std::vector<FileItem> scannedItems(const std::vector<std::string>&) const { return {}; }
    // The items the paths name as the user saw them, which the host checks each path still is.
    virtual std::vector<protocol::SeenItem> seenItems(const std::vector<std::string>&) const { return {}; }
    // The result without the removed paths.
    virtual Result afterDelete(const Result& result, const PathSet& removed) const = 0;

    // A new result (or none) is in the state, before anyone hears of it: a store that indexes its result
    // does it here.
    virtual void resultChanged() {}
    // The selection changed (after resultChanged when both did), before anyone hears of it: a store that
    // keeps figures of its selection updates them here, by the paths that changed or, when `whole`, anew.
    virtual void selectionEdited(const SelectionChange&) {}
    const DeleteHooks& hooks() const { return hooks_; }

    // Changes the selection in place when no other state shares it (O(1) per path), and publishes it.
    // `edit(selection, change)` records in `change` each path it added or removed.
    template <typename Edit>
    void editSelection(Edit edit) {
        OrderedSet selection = std::move(state_.selected);
        SelectionChange change{.whole = false, .added = {}, .removed = {}};
        edit(selection, change);
        set(state_.copyWith({.selected = std::move(selection)}), std::move(change));
    }

    // Publishes `next`; `edit` says how its selection differs from the one before, when that is known.
    void set(State next, std::optional<SelectionChange> edit = std::nullopt) {
        const State& was = state_;
        const bool result = next.result != was.result;
        const bool selection = next.selected.revision() != was.selected.revision();
        const bool progress = next.progress != was.progress;
        const bool status = next.status != was.status || next.error != was.error || next.lastFreed != was.lastFreed ||
                            next.lastFailed != was.lastFailed || next.lastDeleteCancelled != was.lastDeleteCancelled ||
                            next.lastRemoved != was.lastRemoved || next.lastLeft != was.lastLeft ||
                            next.cancelled != was.cancelled || next.notes != was.notes || next.rootFailure != was.rootFailure;
        state_ = std::move(next);
        // A change inside another's announcement reads as whole to whoever hears the outer one after it.
        change_ = edit && !result ? std::move(*edit) : SelectionChange{};
        if (result) resultChanged();
        if (result || selection) selectionEdited(change_);
        if (result) Q_EMIT resultReplaced();
        if (status) Q_EMIT statusChanged();
        if (selection) Q_EMIT selectionChanged();
        if (progress) Q_EMIT progressChanged();
        Q_EMIT changed();
        change_ = SelectionChange{};
    }

    void listen(const std::string& taskName, bool onlyWhileScanning) {
        stopListening();
        listener_ = QObject::connect(&native().progress(), &ProgressStream::progressed, this,
                                     [this, taskName, onlyWhileScanning](const ScanProgress& event) {
                                         if (event.task != taskName) return;
                                         if (onlyWhileScanning && state_.status != ScanStatus::scanning) return;
                                         set(state_.copyWith({.progress = event}));
                                     });
    }
    void stopListening() { QObject::disconnect(listener_); }

private:
    State state_;
    SelectionChange change_;
    DeleteHooks hooks_;
    QMetaObject::Connection listener_;
};

}  // namespace velarin::app
