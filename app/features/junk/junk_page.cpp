/*
 * Connects the shared junk store to the widgets of the junk section. The page holds no copy of the
 * report or the selection: facts, sizes and labels are read from the store when asked for, and
 * scans, toggles and deletions are handed back to it. makeBody builds the hero, the all-clear view
 * or the results for a phase, and selectionChanged passes a new selection on while the results
 * exist. Cleaning goes from the selection bar through an optional question to the store's delete,
 * and its result may end in a toast, a trash warning or both.
 */
#include "app/features/junk/junk_page.h"

#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/features/junk/junk_results.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_views.h"

namespace velarin::app {

JunkPage::JunkPage(VLContext& context, QWidget* parent) : ScanFrame(context, context.stores().junk(), parent) {
    QObject::connect(&context.stores().settings(), &Store::changed, this, [this] { refresh(); });
    // Called in this constructor's body because virtual calls made while the base is still being
    // constructed would not reach the overrides below.
    start();
}

JunkNotifier& JunkPage::store() const { return context().stores().junk(); }

ScanFrame::Facts JunkPage::facts() const { return factsOf(store().state()); }

QString JunkPage::title() const { return context().tr("junk.title"); }

QString JunkPage::subtitleFor(const Facts& f) const {
    // hasResult is tested first because resultPhase dereferences the store's result.
    if (!f.hasResult() || resultPhase() != Phase::results) return context().tr("junk.subtitle");
    return context().tr("junk.found", {{"size", fmtBytes(store().state().result->total, context().loc())}});
}

// Needs a result in the store. The absence of categories decides, not a total of zero.
ScanFrame::Phase JunkPage::resultPhase() const {
    return store().state().result->categories.empty() ? Phase::allClear : Phase::results;
}

QString JunkPage::scanningTitle() const { return context().tr("junk.scanningHint"); }

std::optional<QString> JunkPage::scanFailure(const Facts& f) const {
    // Both the error status and a message are required; an error without a message gives none.
    if (f.status != ScanStatus::error || !f.error) return std::nullopt;
    return QString::fromStdString(*f.error);
}

void JunkPage::startScan() { store().scan(); }
void JunkPage::cancelScan() { store().cancel(); }

void JunkPage::flip(const std::string& id) {
    // With "temp" open, flip("temp") stores an empty id and closes it, while flip("mail") replaces
    // the id, so two are not open at once. The id is kept even when no results exist to show it.
    expanded_ = expanded_ == id ? std::string() : id;
    if (results_) results_->setExpanded(expanded_);
}

QWidget* JunkPage::makeBody(Phase phase) {
    VLContext& c = context();
    JunkNotifier& junk = store();
    const auto& s = junk.state();
    switch (phase) {
    case Phase::hero: {
        auto* extra = new QWidget();
        auto* column = new QVBoxLayout(extra);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(heroError());
        // How to grant access helps only once something could not be read.
        if (s.status == ScanStatus::error) {
            auto* hint = new ThemedLabel(platformPermissionHint(c.loc()), TextRole::faint, uiFont(9), c.theme(), extra);
            hint->setAlignment(Qt::AlignCenter);
            hint->setWordWrap(true);
            hint->setFixedWidth(520);
            // A wrapped label's height depends on its width, so the height for 520 pixels is fixed
            // as the minimum; a tight layout could otherwise cut off the last lines.
            hint->setMinimumHeight(hint->heightForWidth(520));
            column->addWidget(hint);
        }
        return new HeroState(c, Icon::autoDelete, c.tr("junk.title"), c.tr("junk.subtitle"),
                             scanButton(c, [this] { startScan(); }), extra);
    }
    case Phase::allClear: return allClearHero(s.cancelled);
    case Phase::results: {
        NativeBridge& native = c.stores().native();
        // Opening a category goes through the page, which holds the open id; both toggles go to
        // the store, which holds the selection.
        JunkActions actions{[this](const std::string& id) { flip(id); },
                            [&junk](const JunkCategory& category) { junk.toggleCategory(category); },
                            [&junk](const std::string& path) { junk.toggle(path); },
                            [&native](const std::string& path) { (void)native.reveal(path); }};
        // The results read the report the store shares; they live no longer than it stays the store's.
        results_ = new JunkResults(c, s.result, actions,
                                   [&junk](const std::string& path) { return junk.state().selected.contains(path); });
        // bodyReplaced clears the pointer but not expanded_, so a rebuilt body opens the same
        // category again.
        results_->setExpanded(expanded_);
        return results_;
    }
    default: return nullptr;
    }
}

void JunkPage::selectionChanged() {
    if (results_) results_->selectionChanged(store());
}

bool JunkPage::showsBar(const Facts& f) const { return f.hasResult() && resultPhase() == Phase::results; }

std::int64_t JunkPage::selectedBytes() const { return store().selectedBytes(); }

QString JunkPage::barLabel() const {
    return context().tr("junk.cleanSelected", {{"size", fmtBytes(selectedBytes(), context().loc())}});
}

SelectionBar* JunkPage::makeBar() {
    JunkNotifier& junk = store();
    return new SelectionBar(
        context(), barLabel(), [this] { clean(); }, [&junk] { junk.setSelected({}); },
        [&junk] {
            // The set is rebuilt from every item of the report. Without a result it stays empty,
            // and the selection is then cleared.
            OrderedSet all;
            if (junk.state().result)
                for (const JunkCategory& c : junk.state().result->categories)
                    for (const FileItem& item : c.items) all.insert(item.path);
            junk.setSelected(std::move(all));
        });
}

void JunkPage::clean() {
    JunkNotifier& junk = store();
    const std::int64_t bytes = junk.selectedBytes();
    const auto count = static_cast<std::int64_t>(junk.state().selected.size());
    // A copy, so the deletion uses the toTrash value the question was asked with, even if the
    // settings change while it is open.
    const Settings settings = context().stores().settings().state();
    auto run = [this, &junk, toTrash = settings.toTrash] {
        reopenBanner();
        (void)junk.deleteSelected(toTrash).then(this, [this, &junk](const DeleteResult& result) {
            VLContext& c = context();
            // A cancelled deletion tells how many items were removed and left; a completed one
            // speaks only when it freed bytes. The trash warning below depends on neither case.
            if (result.cancelled)
                showToast(c, c.tr("common.deleteCancelled", {{"removed", fmtCount(junk.state().lastRemoved, c.loc())},
                                                             {"left", fmtCount(junk.state().lastLeft, c.loc())}}));
            else if (result.freed > 0)
                showToast(c, c.tr("junk.done", {{"size", fmtBytes(result.freed, c.loc())}}));
            if (!result.inTrash.empty()) (void)showTrashWarning(c, result);
        });
    };
    // The same callable serves both ways: run at once here, or copied into the continuation below,
    // where it outlives this call and waits for a yes.
    if (!settings.confirmDeletes) return run();
    (void)confirmDelete(context(), bytes, count, settings.toTrash, std::nullopt, std::nullopt, firstNames(junk.state().selected))
        .then(this, [run](bool yes) {
        if (yes) run();
    });
}

}  // namespace velarin::app
