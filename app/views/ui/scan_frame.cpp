/*
 * Keeps a scan page in step with its store. Each store signal leads to sync functions that read
 * the facts afresh, compare them with what the shown part was built from, and replace the part
 * only when that differs; lighter changes go into the existing widgets. The slots hold the
 * replaceable parts, so the layout made in start stays as it is. The page supplies facts, texts
 * and bodies through virtual functions, which is why nothing is built before start.
 */
#include "app/views/ui/scan_frame.h"

#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_notes.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/slot_view.h"

namespace velarin::app {

ScanFrame::ScanFrame(VLContext& context, ScanStore& store, QWidget* parent)
    : QWidget(parent), context_(context), store_(store) {}

// Call it once, from the page's own constructor when its fields are ready: the refresh at the end
// calls the page's virtual functions, which the frame's constructor could not reach.
void ScanFrame::start(QWidget* controls) {
    auto* head = new QWidget();
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(12);
    header_ = new SlotView(head);
    headColumn->addWidget(header_);
    if (controls) headColumn->addWidget(controls);
    deleteBanner_ = new DeleteBannerSlot(context_, [this] { syncHead(); }, head);
    deleteError_ = new ScanErrorText(context_, head);
    stopped_ = new SlotView(head);
    for (QWidget* w : std::initializer_list<QWidget*>{deleteBanner_, deleteError_, stopped_}) headColumn->addWidget(w);
    body_ = new SlotView();
    bar_ = new SlotView();
    auto* scaffold = new PageScaffold(head, scrollingBody(body_, context_.theme()), nullptr, this);
    // The slot goes in after the body instead of as the scaffold's bar, because the selection bar
    // inside it comes, goes and is replaced.
    scaffold->layout()->addWidget(bar_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    QObject::connect(&store_, &ScanStore::statusChanged, this, [this] { refresh(); });
    // When one change sends both signals, the second refresh finds the same keys and builds no
    // header or body again.
    QObject::connect(&store_, &ScanStore::resultReplaced, this, [this] { refresh(); });
    QObject::connect(&store_, &ScanStore::progressChanged, this, [this] { syncProgress(); });
    QObject::connect(&store_, &ScanStore::selectionChanged, this, [this] {
        selectionChanged();
        syncBar();
    });
    installScanKeys(this, {.rescan = [this] { if (!facts().busy()) startScan(); },
                           .bar = [this] { return bar(); },
                           .search = [this] { return searchField(); }});
    refresh();
}

QWidget* ScanFrame::bodyView() const { return body_->view(); }
// The cast tells which body is shown: it gives null while another kind of view, or none, is in the
// slot.
ScanningView* ScanFrame::scanningView() const { return dynamic_cast<ScanningView*>(body_->view()); }
HeroState* ScanFrame::hero() const { return dynamic_cast<HeroState*>(body_->view()); }
SelectionBar* ScanFrame::bar() const { return dynamic_cast<SelectionBar*>(bar_->view()); }
QString ScanFrame::scanError() const { return heroError_ ? heroError_->text() : QString(); }
ResultBanner* ScanFrame::banner() const { return deleteBanner_->banner(); }
QString ScanFrame::deleteError() const { return deleteError_->text(); }

void ScanFrame::reopenBanner() { deleteBanner_->reopen(); }

void ScanFrame::refresh() {
    syncControls(facts());
    syncHead();
    syncBody();
    syncBar();
}

QWidget* ScanFrame::headerTrailing(const Facts& f) {
    if (!f.hasResult()) return nullptr;
    // Scanning again waits for a clean to end: pressed meanwhile it would do nothing.
    return rescanButton(context_, f.busy() ? std::function<void()>() : std::function<void()>([this] { startScan(); }));
}

std::optional<QString> ScanFrame::scanFailure(const Facts& f) const {
    // The status matters as well as the error: an error left by a delete comes with another status
    // and is shown by syncHead.
    if (f.status != ScanStatus::error || !f.error) return std::nullopt;
    return scanFailureText(context_, f.rootFailure, f.error);
}

// Makes a new label on each call, for the page to place in the hero it is building. The text is
// filled in by syncBody once makeBody has returned.
ScanErrorText* ScanFrame::heroError() {
    heroError_ = new ScanErrorText(context_);
    return heroError_;
}

QWidget* ScanFrame::allClearHero(bool stoppedEmpty) {
    // The button's callback reads the facts when pressed, since a scan may have begun after the
    // hero was built.
    return emptyResultHero(context_, stoppedEmpty, Icon::verified, context_.tr("common.allClear"),
                           context_.tr("common.nothingFound"),
                           rescanButton(context_, [this] { if (!facts().busy()) startScan(); }, /*small=*/false));
}

void ScanFrame::syncHead() {
    const Facts f = facts();
    QString subtitle = subtitleFor(f);
    // What the user's exclusions left out is part of what the scan says it saw.
    if (f.hasResult() && f.excluded > 0)
        subtitle += factSeparator(context_.loc()) + trCount("scan.excluded", f.excluded, context_.loc());
    // Holds what the header is built from, except the title, so a new title alone does not rebuild
    // it. Going from done to cleaning turns the busy flag from false to true, and the header is
    // rebuilt with an inert button.
    const auto key = std::make_tuple(subtitle, headerKey(), f.hasResult(), f.busy());
    if (!header_->view() || headerKey_ != key) {
        headerKey_ = key;
        subtitle_ = subtitle;
        header_->set(new SectionHeader(context_.theme(), title(), subtitle, headerTrailing(f)));
    }
    deleteBanner_->sync(f.lastFreed, f.lastFailed, f.error, f.deleteCancel);
    // A delete that failed as a whole has no failed paths for the banner to count; its error shows here.
    const bool deleting = f.status == ScanStatus::done || f.status == ScanStatus::cleaning;
    // With 2 failed paths the banner counts them and this line stays empty; with none the error
    // itself is shown.
    deleteError_->setError(deleting && f.error && f.lastFailed == 0 ? std::optional(QString::fromStdString(*f.error))
                                                                    : std::nullopt);
    const bool stopped = f.hasResult() && f.cancelled;
    // A banner already there is handed back to the slot, so repeated refreshes do not build new
    // ones.
    stopped_->set(stopped ? (stopped_->view() ? stopped_->view() : ResultBanner::stopped(context_)) : nullptr);
}

void ScanFrame::syncBody() {
    const Facts f = facts();
    // A running scan hides any earlier result. Without a result the hero shows, also after an
    // error; a result still held after a failed scan goes to resultPhase.
    const Phase phase = f.status == ScanStatus::scanning ? Phase::scanning : !f.hasResult() ? Phase::hero : resultPhase();
    const QString key = bodyKey();
    // The hero is built again when a failure comes or goes: what it offers depends on it.
    const QString fullKey = key + (phase == Phase::hero && f.status == ScanStatus::error ? "\n!" : "");
    // The result is compared by address only and never read through this pointer.
    if (phase != phase_ || f.result != bodyResult_ || fullKey != bodyKey_) {
        phase_ = phase;
        bodyResult_ = f.result;
        bodyKey_ = fullKey;
        // The order matters: the old hero's label and the page's pointers are dropped before
        // makeBody, which may set new ones that a later reset would wipe out.
        heroError_ = nullptr;
        bodyReplaced();
        if (phase == Phase::scanning) {
            body_->set(new ScanningView(context_, scanningTitle(), [this] { cancelScan(); }));
        } else {
            body_->set(makeBody(phase));
        }
    }
    // Gives a new scanning view its figures at once instead of at the next progress tick.
    syncProgress();
    if (heroError_) heroError_->setError(scanFailure(f));
    // Rows just built know nothing of the selection yet, so the page sets their ticks here.
    if (phase == Phase::results) selectionChanged();
}

void ScanFrame::rebuildBody() {
    // No body is shown under this phase, so the comparison in syncBody fails and the body is made
    // anew.
    phase_ = Phase::none;
    syncBody();
}

void ScanFrame::syncProgress() {
    ScanningView* scanning = scanningView();
    if (!scanning) return;
    const Facts f = facts();
    scanning->setProgress(f.progress);
    if (f.progress) {
        // A tick that yields no label leaves the present one alone; the label is cleared only when
        // there is no progress.
        if (std::optional<QString> label = scanningLabel(*f.progress)) scanning->setLabel(label);
    } else {
        scanning->setLabel(std::nullopt);
    }
}

void ScanFrame::syncBar() {
    const Facts f = facts();
    if (!showsBar(f)) {
        barLabel_.clear();
        bar_->set(nullptr);
        return;
    }
    const QString label = barLabel();
    if (!bar() || label != barLabel_) {
        barLabel_ = label;
        // A page whose showsBar returns true must also override makeBar: the default returns null,
        // and the result is used right away.
        SelectionBar* made = makeBar();
        named(&made->actionButton(), label);
        bar_->set(made);
    }
    // Runs on every sync, also for a bar just made, which starts out with an empty selection.
    bar()->setSelection(f.selected, selectedBytes(), f.status == ScanStatus::cleaning);
}

}  // namespace velarin::app
