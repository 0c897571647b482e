#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "app/core/stores/scan_notifier.h"
#include "app/views/ui/screen_parts.h"
#include "app/views/ui/vl_context.h"

class QVBoxLayout;

namespace velarin::app {

class HeroState;
class ResultBanner;
class ScanErrorText;
class ScanningView;
class SelectionBar;
class SlotView;

// The frame the scan screens share. From top to bottom: the header (title, subtitle, "Scan again" or the
// page's own trailing controls), the page's controls, what the last delete did, a delete's failure, the
// note that the scan was stopped; then the body, which shows one phase of the scan at a time (scanning,
// the welcome hero, all clear, the results); then the selection bar. It follows the store's change
// signals: a new status or result may switch the body, a progress tick moves only the scanning view's
// figures, a selection change updates only the bar and the page's ticks. F5 scans again, Delete runs the
// bar's action, Ctrl+F goes to the page's search field. A page describes its parts by the virtual functions below and calls start() last in its
// constructor; it keeps no copy of the result.
class ScanFrame : public QWidget {
public:
    // What the page shows now (for tests and the screenshot tool); none when absent.
    QString subtitle() const { return subtitle_; }
    ScanningView* scanningView() const;
    HeroState* hero() const;
    SelectionBar* bar() const;
    // The failed scan's error under the hero's scan button.
    QString scanError() const;
    ResultBanner* banner() const;
    // The error of a delete that failed as a whole, or of one the host refused without a failed path.
    QString deleteError() const;

protected:
    enum class Phase { none, scanning, hero, allClear, results };

    // What the frame reads of the store's state, whatever the type of its result.
    struct Facts {
        ScanStatus status = ScanStatus::idle;
        const void* result = nullptr;  // the result's identity; none without one
        bool cancelled = false;
        std::optional<std::string> error;
        std::optional<RootFailure> rootFailure;
        std::optional<ScanProgress> progress;
        std::int64_t lastFreed = 0;
        std::int64_t lastFailed = 0;
        DeleteCancel deleteCancel;
        std::int64_t selected = 0;
        std::int64_t excluded = 0;  // entries the user's exclusions left out of the last scan
        bool busy() const { return status == ScanStatus::scanning || status == ScanStatus::cleaning; }
        // A result is there to show: one exists and no scan runs.
        bool hasResult() const { return result != nullptr && status != ScanStatus::scanning; }
    };
    template <typename Result>
    static Facts factsOf(const ScanState<Result>& s) {
        return {s.status,      s.result.get(), s.cancelled, s.error,
                s.rootFailure, s.progress,     s.lastFreed, s.lastFailed,
                {s.lastDeleteCancelled, s.lastRemoved, s.lastLeft}, static_cast<std::int64_t>(s.selected.size()),
                s.notes.excluded};
    }

    ScanFrame(VLContext& context, ScanStore& store, QWidget* parent);
    // Lays the frame out with `controls` (may be none) under the header, follows the store and shows
    // its state.
    void start(QWidget* controls = nullptr);
    // Shows the state again after the page changed what it shows (a filter, a folder).
    void refresh();
    // Builds the body again even when its phase and key did not change (a drill-down).
    void rebuildBody();
    VLContext& context() const { return context_; }
    // The next delete shows its banner again, also after the user closed the last one.
    void reopenBanner();

    // --- what a page describes
    virtual Facts facts() const = 0;
    virtual QString title() const = 0;
    virtual QString subtitleFor(const Facts& facts) const = 0;
    // The header's trailing view; by default "Scan again" while a result is shown, inert while busy.
    virtual QWidget* headerTrailing(const Facts& facts);
    // Besides the subtitle and the status, what the trailing view depends on (a folder).
    virtual QString headerKey() const { return {}; }
    // Which body shows while no scan runs and the store holds a result: all clear or the results.
    virtual Phase resultPhase() const = 0;
    // Besides the phase and the result's identity, what the body depends on (a filter, whether a
    // folder is chosen); another value builds it again.
    virtual QString bodyKey() const { return {}; }
    virtual QString scanningTitle() const = 0;
    // The number in the scanning orb instead of the byte total; none keeps the bytes.
    virtual std::optional<QString> scanningLabel(const ScanProgress&) const { return std::nullopt; }
    // The body of `phase` (hero, all clear or results); the frame builds the scanning view itself.
    virtual QWidget* makeBody(Phase phase) = 0;
    // The body was replaced (none before the first): the page forgets pointers into the old one.
    virtual void bodyReplaced() {}
    // The failed scan's text for the hero; none to show none.
    virtual std::optional<QString> scanFailure(const Facts& facts) const;
    virtual void startScan() = 0;
    virtual void cancelScan() = 0;
    // The selection bar, when one shows now; its label (the bar is built again when it changes).
    virtual bool showsBar(const Facts&) const { return false; }
    virtual QString barLabel() const { return {}; }
    virtual SelectionBar* makeBar() { return nullptr; }
    virtual std::int64_t selectedBytes() const { return 0; }
    // The search field Ctrl+F goes to; none where the page has none.
    virtual QWidget* searchField() const { return nullptr; }
    // The selection changed: the page updates its ticks.
    virtual void selectionChanged() {}
    // The status or the result changed: the page updates its own controls (before the frame's parts).
    virtual void syncControls(const Facts&) {}

    // The body shown now; none before the first.
    QWidget* bodyView() const;
    // The error line the hero shows under its button; the frame keeps it up to date.
    ScanErrorText* heroError();
    // The all-clear hero, or the stopped one when the scan stopped before finding anything.
    QWidget* allClearHero(bool stoppedEmpty);
    // The scan's state as the page shows it: the header and the notes under it, the body, the bar.
    void syncHead();
    void syncBody();
    void syncBar();

private:
    void syncProgress();

    VLContext& context_;
    ScanStore& store_;
    SlotView* header_ = nullptr;
    DeleteBannerSlot* deleteBanner_ = nullptr;
    ScanErrorText* deleteError_ = nullptr;
    SlotView* stopped_ = nullptr;
    SlotView* body_ = nullptr;
    SlotView* bar_ = nullptr;

    QString subtitle_;
    std::optional<std::tuple<QString, QString, bool, bool>> headerKey_;
    Phase phase_ = Phase::none;
    const void* bodyResult_ = nullptr;
    QString bodyKey_;
    ScanErrorText* heroError_ = nullptr;
    QString barLabel_;
};

}  // namespace velarin::app
