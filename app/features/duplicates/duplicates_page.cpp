/*
 * Drives the page that scans folders for duplicate files, lists the groups found, and deletes the
 * ticked copies or replaces them by links. Folders, results and the selection live in the
 * duplicates store; the page keeps only the chosen root, the extra folders and pointers to its
 * widgets. A folder choice goes to the store first and then to the widgets, so that a refresh
 * reads state that already matches it. The ScanFrame base takes the phase, facts, body and bar
 * from the overrides here. Ticks in the list go to the store, and selectionChanged turns the
 * store's record of the change into row repaints.
 */
#include "app/features/duplicates/duplicates_page.h"

#include <QBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/format/format.h"
#include "app/features/duplicates/duplicate_groups_view.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/export_button.h"
#include "app/views/ui/flow_layout.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/more_folders.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_views.h"

namespace velarin::app {
namespace {

// More changed rows than this are repainted as one.
constexpr std::size_t kRowsChangedOneByOne = 64;

}  // namespace

// The controls are made first because the pill and the extra folders view are filled in here, and
// start comes last, once the folders are set. The last root and its extra folders are restored
// together; without a last root the home folder is asked for.
DuplicatesPage::DuplicatesPage(VLContext& context, QWidget* parent) : ScanFrame(context, context.stores().duplicates(), parent) {
    QWidget* controls = makeControls();
    QObject::connect(&context.stores().settings(), &Store::changed, this, [this] { refresh(); });
    if (!store().lastRoot().empty()) {
        root_ = QString::fromStdString(store().lastRoot());
        more_ = ExtraFolders::of(store().lastMore());
    } else {
        (void)context.stores().native().homeDir().then(this, [this](const std::string& home) {
            // The answer can arrive after the user has picked a folder, so home is taken only
            // while the root is still empty.
            if (root_.isEmpty()) setRoot(QString::fromStdString(home));
        });
    }
    // While the home folder is still awaited this path is empty; setRoot fills it in when the
    // answer comes.
    pill_->setPath(root_);
    moreView_->setFolders(more_.folders);
    start(controls);
}

DuplicatesNotifier& DuplicatesPage::store() const { return context().stores().duplicates(); }

QWidget* DuplicatesPage::makeControls() {
    VLContext& c = context();
    Theme& theme = c.theme();
    DuplicatesNotifier& dupes = store();
    auto* controls = new QWidget();
    auto* flow = new FlowLayout(controls, 8, 8);
    pill_ = new FolderPill(c, {}, [this] { chooseFolder(); }, controls);
    pill_->setAccessibleName(c.tr("common.chooseFolder"));
    flow->addWidget(pill_);
    moreView_ = new MoreFolders(
        c, [this] { chooseMoreFolder(); }, [this](const QString& folder) { removeFolder(folder); }, controls);
    flow->addWidget(moreView_);
    // The auto-select choices follow the pill in the same wrapping row.
    auto* label = new ThemedLabel(c.tr("dupes.autoSelect"), TextRole::faint, uiFont(9.5), theme, controls);
    label->setFixedHeight(34);
    flow->addWidget(label);
    keepNewest_ = named(new Chip2(theme, c.tr("dupes.keepNewest"), controls), c.tr("dupes.keepNewest"));
    keepNewest_->setColour(vl::violet);
    keepNewest_->setIcon(Icon::newBadge);
    keepNewest_->setAction([&dupes] { dupes.autoSelect(true); });
    flow->addWidget(keepNewest_);
    keepOldest_ = named(new Chip2(theme, c.tr("dupes.keepOldest"), controls), c.tr("dupes.keepOldest"));
    keepOldest_->setColour(vl::violet);
    keepOldest_->setIcon(Icon::history);
    keepOldest_->setAction([&dupes] { dupes.autoSelect(false); });
    flow->addWidget(keepOldest_);
    // How ties are broken is part of the choice: said where the choice is made.
    keepNewest_->setToolTip(c.tr("dupes.keepTimeHint"));
    keepOldest_->setToolTip(c.tr("dupes.keepTimeHint"));
    keepIn_ = named(new Chip2(theme, c.tr("dupes.keepIn"), controls), c.tr("dupes.keepIn"));
    keepIn_->setColour(vl::violet);
    keepIn_->setIcon(Icon::folder);
    keepIn_->setToolTip(c.tr("dupes.keepInHint"));
    keepIn_->setAction([this] { chooseKeptFolder(); });
    flow->addWidget(keepIn_);
    // The exporter reads the store's state when it is used, not when the button is made, so it
    // writes the results of that moment.
    auto* exporter = new ExportButton(c, QStringLiteral("duplicates"),
                                      [&dupes](exports::Format format) { return exports::duplicates(dupes.state(), format); }, controls);
    flow->addWidget(exporter);
    // These widgets make sense only with groups on the page; syncControls shows and hides them
    // together. A control added for results must join this list, or it stays visible with none.
    autoSelect_ = {label, keepNewest_, keepOldest_, keepIn_, exporter};
    return controls;
}

// One chip answers for the whole list, as all are switched together. isHidden reads the chip's own
// flag, so the answer holds even while the page itself is not on screen.
bool DuplicatesPage::autoSelectShown() const { return !keepNewest_->isHidden(); }

// Changes only the page's side. Where old results may exist, the store must be told first, as
// chooseFolder does.
void DuplicatesPage::setRoot(const QString& root) {
    root_ = root;
    pill_->setPath(root);
    refresh();
}

void DuplicatesPage::startScan() {
    if (!root_.isEmpty()) store().scan(root_.toStdString(), more_.roots());
}

void DuplicatesPage::chooseMoreFolder() {
    (void)context().pickFolder().then(this, [this](const std::optional<std::string>& picked) {
        if (picked && !picked->empty()) addFolder(QString::fromStdString(*picked));
    });
}

void DuplicatesPage::addFolder(const QString& folder) {
    // The scan state is tested first, so a folder picked while a scan runs leaves the list
    // untouched. Folders that add turns down cause no change either, and the groups on show stay.
    if (!store().state().isBusy() && more_.add(folder, root_)) moreChanged();
}

void DuplicatesPage::removeFolder(const QString& folder) {
    if (!store().state().isBusy() && more_.remove(folder)) moreChanged();
}

void DuplicatesPage::moreChanged() {
    // The groups of the folders before must not stand for these ones'.
    store().chooseMore(more_.roots());
    moreView_->setFolders(more_.folders);
    refresh();
}

void DuplicatesPage::cancelScan() { store().cancel(); }

void DuplicatesPage::chooseFolder() {
    (void)context().pickFolder().then(this, [this](const std::optional<std::string>& picked) {
        if (!picked || picked->empty()) return;
        // The groups of the folder before must not stand under the new folder's name.
        store().chooseRoot(*picked);
        // Comes after chooseRoot because setRoot refreshes the page from the store's state.
        setRoot(QString::fromStdString(*picked));
    });
}

void DuplicatesPage::chooseKeptFolder() {
    (void)context().pickFolder().then(this, [this](const std::optional<std::string>& picked) {
        if (picked && !picked->empty()) keepCopiesIn(QString::fromStdString(*picked));
    });
}

// A count of zero from the store means the choice had no effect, and the toast says so. The folder
// is wrapped in U+2066 and U+2069, which isolate its direction from the sentence around it.
void DuplicatesPage::keepCopiesIn(const QString& folder) {
    // A path reads left to right inside a Persian sentence too.
    if (store().keepIn(folder.toStdString()) == 0)
        showToast(context(), context().tr("dupes.keepInNone", {{"folder", QChar(0x2066) + folder + QChar(0x2069)}}));
}

ScanFrame::Facts DuplicatesPage::facts() const { return factsOf(store().state()); }

QString DuplicatesPage::title() const { return context().tr("dupes.title"); }

// The result is read only after hasResult. The size is the sum over the groups: two groups wasting
// 10 and 5 bytes read as 2 groups and 15 bytes.
QString DuplicatesPage::subtitleFor(const Facts& f) const {
    if (!f.hasResult()) return context().tr("dupes.subtitle");
    const auto& groups = *store().state().result;
    std::int64_t wasted = 0;
    for (const DuplicateGroup& g : groups) wasted += g.wasted;
    return trCount("dupes.found", static_cast<std::int64_t>(groups.size()), context().loc(),
                   {{"size", fmtBytes(wasted, context().loc())}});
}

void DuplicatesPage::syncControls(const Facts& f) {
    pill_->setEnabledFlag(!f.busy());
    moreView_->setEnabledFlag(!f.busy());
    // hasResult is tested first because the result pointer is dereferenced next. A scan that found
    // nothing hides the auto-select row just as no scan does.
    const bool hasGroups = f.hasResult() && !store().state().result->empty();
    for (QWidget* w : autoSelect_) w->setVisible(hasGroups);
}

// Needs a result to be there: the pointer is dereferenced without a test.
ScanFrame::Phase DuplicatesPage::resultPhase() const {
    return store().state().result->empty() ? Phase::allClear : Phase::results;
}

QString DuplicatesPage::scanningTitle() const { return context().tr("dupes.scanningHint"); }

std::optional<QString> DuplicatesPage::scanningLabel(const ScanProgress& progress) const {
    return fmtCount(progress.count, context().loc());
}

// The model and the list are children of the body's holder and do not outlive it. Clearing both
// pointers lets selectionChanged see that there is no list to repaint.
void DuplicatesPage::bodyReplaced() {
    model_ = nullptr;
    list_ = nullptr;
}

QWidget* DuplicatesPage::makeBody(Phase phase) {
    VLContext& c = context();
    DuplicatesNotifier& dupes = store();
    switch (phase) {
    case Phase::hero:
        return new HeroState(c, Icon::copyAll, c.tr("dupes.title"), c.tr("dupes.subtitle"),
                             scanButton(c, [this] { startScan(); }, !root_.isEmpty()), heroError());
    case Phase::allClear: return allClearHero(dupes.state().cancelled);
    case Phase::results: {
        auto* holder = new QWidget();
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        // The model asks the store about each path when a row needs its tick, so a changed
        // selection calls for a repaint and never for new rows.
        model_ = new DuplicateGroupsModel(
            c.loc(), [&dupes](const std::string& path) { return dupes.state().selected.contains(path); }, holder);
        model_->setGroups(dupes.state().result);
        list_ = new DuplicateGroupsView(c.theme(), c.loc(), model_, holder);
        list_->setAccessibleName(c.tr("dupes.title"));
        NativeBridge& native = c.stores().native();
        list_->delegate().setToggle([&dupes](const FileItem& f) { dupes.toggle(f.path); });
        list_->delegate().setReveal([&native](const FileItem& f) { (void)native.reveal(f.path); });
        column->addWidget(list_);
        return holder;
    }
    default: return nullptr;
    }
}

void DuplicatesPage::selectionChanged() {
    // The hero and all-clear bodies have no model, yet the selection can still change under them.
    if (!model_) return;
    // A tick repaints its own row; a selection put in place at once, or a large part of one, repaints
    // what shows (one signal, whatever the count).
    const SelectionChange& change = store().selectionChange();
    // Added and removed paths count together: 40 added and 24 removed make 64 and go row by row,
    // one more repaints as a whole.
    if (change.whole || change.added.size() + change.removed.size() > kRowsChangedOneByOne) return model_->selectionChanged();
    // Removed paths need a repaint as much as added ones, to clear their ticks. A path the store
    // can't locate in a group has no row and is skipped.
    for (const auto* paths : {&change.added, &change.removed})
        for (std::string_view path : *paths)
            if (const auto at = store().locate(path)) model_->fileChanged(static_cast<int>(at->group), static_cast<int>(at->file));
}

bool DuplicatesPage::showsBar(const Facts& f) const { return f.hasResult() && !store().state().result->empty(); }

QString DuplicatesPage::barLabel() const { return context().tr("common.delete"); }

SelectionBar* DuplicatesPage::makeBar() {
    DuplicatesNotifier& dupes = store();
    VLContext& c = context();
    auto* bar = new SelectionBar(c, barLabel(), [this] { deleteSelection(); }, [&dupes] { dupes.setSelected({}); });
    // Besides delete, the space back with every name kept: before the delete button, in the same row.
    // The buttons say it short so the row fits the smallest window; their names and tips say it whole.
    auto makeLink = [&](const char* key, const char* shortKey, const char* hint, const std::string& kind) {
        // The short text is what shows on the button; the full text is its accessible name.
        auto* button = named(new GhostButton(c.theme(), c.tr(shortKey), bar), c.tr(key));
        button->setSmall(true);
        button->setIcon(Icon::copy);
        button->setToolTip(c.tr(key) + QStringLiteral(": ") + c.tr(hint));
        // The kind is captured by value because the string passed to makeLink is a temporary, gone
        // long before the click.
        bar->addSelectionAction(button, [this, kind] { linkSelection(kind); });
        return button;
    };
    linkHard_ = makeLink("dupes.linkHard", "dupes.linkHardShort", "dupes.linkHardHint", "hard");
    linkReflink_ = makeLink("dupes.linkReflink", "dupes.linkReflinkShort", "dupes.linkReflinkHint", "reflink");
    return bar;
}

std::int64_t DuplicatesPage::selectedBytes() const { return store().selectedBytes(); }

namespace {

// Asks before replacing copies by links, saying what happens to them: yes only through the replace button.
QFuture<bool> confirmLink(VLContext& context, const std::string& kind, std::int64_t bytes, std::int64_t count) {
    // With nowhere to show the dialog the answer is no at once, so nothing is replaced unasked.
    if (!context.overlayHost()) return QtFuture::makeReadyFuture(false);
    const Localization& loc = context.loc();
    // Any kind other than "hard" gets the reflink wording, so a third kind would need its own
    // texts here.
    const bool hard = kind == "hard";
    auto* dialog = new Dialog(context, /*dismissible=*/true);
    dialog->setTitle(trCount(hard ? "dupes.linkConfirmHardTitle" : "dupes.linkConfirmReflinkTitle", count, loc),
                     Icon::copy, vl::violet);
    dialog->setText(context.tr(hard ? "dupes.linkConfirmHard" : "dupes.linkConfirmReflink", {{"size", fmtBytes(bytes, loc)}}));
    return askToGoAhead(context, dialog, context.tr("dupes.linkConfirmAction"), Icon::copy, vl::brandGradient({}));
}

}  // namespace

// Does nothing for an empty selection or while the store is busy. Unlike deleteSelection, it lets
// groups with every copy ticked through.
void DuplicatesPage::linkSelection(const std::string& kind) {
    DuplicatesNotifier& dupes = store();
    if (dupes.state().selected.size() == 0 || dupes.state().isBusy()) return;
    // Every copy of a group asked for: one of them is kept and the others share it, as the host decides;
    // the rule that a delete keeps one copy holds here by itself.
    const std::int64_t bytes = selectedBytes();
    // Size and count are only for the dialog's wording; linkSelected is given the kind alone.
    const auto count = static_cast<std::int64_t>(dupes.state().selected.size());
    (void)confirmLink(context(), kind, bytes, count).then(this, [this, &dupes, kind](bool yes) {
        if (!yes) return;
        reopenBanner();
        (void)dupes.linkSelected(kind);
    });
}

// Refuses first, then asks if the settings want it, then deletes. Both ways to the deletion go
// through run, so the banner and the trash warning behave alike with and without the dialog.
void DuplicatesPage::deleteSelection() {
    DuplicatesNotifier& dupes = store();
    // At least one copy of every file stays: refused before any dialog, nothing deleted anywhere.
    if (!dupes.fullySelectedGroups().empty()) {
        showToast(context(), context().tr("dupes.keepOne"), /*error=*/true);
        return;
    }
    const std::int64_t bytes = selectedBytes();
    const auto count = static_cast<std::int64_t>(dupes.state().selected.size());
    // A copy, not a reference: the dialog and the deletion use the same trash setting even if it
    // is changed while the dialog is open.
    const Settings settings = context().stores().settings().state();
    auto run = [this, &dupes, toTrash = settings.toTrash] {
        reopenBanner();
        (void)dupes.deleteSelected(toTrash).then(this, [this](const DeleteResult& result) {
            // The warning appears only when the result lists files in inTrash.
            if (!result.inTrash.empty()) (void)showTrashWarning(context(), result);
        });
    };
    // With confirmation switched off the deletion starts at once; the refusal above has already
    // been applied.
    if (!settings.confirmDeletes) return run();
    (void)confirmDelete(context(), bytes, count, settings.toTrash, std::nullopt, std::nullopt, firstNames(dupes.state().selected))
        .then(this, [run](bool yes) {
        if (yes) run();
    });
}

}  // namespace velarin::app
