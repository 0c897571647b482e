#include "app/features/duplicates/duplicates_page.h"

#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/features/duplicates/duplicate_groups_view.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/flow_layout.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/screen_parts.h"
#include "app/views/ui/slot_view.h"

namespace velarin::app {

DuplicatesPage::DuplicatesPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    Theme& theme = context.theme();
    StoreRegistry& stores = context.stores();
    DuplicatesNotifier& store = stores.duplicates();
    auto* head = new QWidget();
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(12);
    header_ = new SlotView(head);
    headColumn->addWidget(header_);

    auto* controls = new QWidget(head);
    auto* flow = new FlowLayout(controls, 8, 8);
    pill_ = new FolderPill(context, {}, [this] { chooseFolder(); }, controls);
    pill_->setAccessibleName(context.tr("common.chooseFolder"));
    flow->addWidget(pill_);
    // The auto-select choices follow the pill in the same wrapping row.
    auto* label = new ThemedLabel(context.tr("dupes.autoSelect"), TextRole::faint, uiFont(9.5), theme, controls);
    label->setFixedHeight(34);
    flow->addWidget(label);
    keepNewest_ = named(new Chip2(theme, context.tr("dupes.keepNewest"), controls), context.tr("dupes.keepNewest"));
    keepNewest_->setColour(vl::violet);
    keepNewest_->setIcon(Icon::newBadge);
    keepNewest_->setAction([&store] { store.autoSelect(true); });
    flow->addWidget(keepNewest_);
    keepOldest_ = named(new Chip2(theme, context.tr("dupes.keepOldest"), controls), context.tr("dupes.keepOldest"));
    keepOldest_->setColour(vl::violet);
    keepOldest_->setIcon(Icon::history);
    keepOldest_->setAction([&store] { store.autoSelect(false); });
    flow->addWidget(keepOldest_);
    // How ties are broken is part of the choice: said where the choice is made.
    keepNewest_->setToolTip(context.tr("dupes.keepTimeHint"));
    keepOldest_->setToolTip(context.tr("dupes.keepTimeHint"));
    keepIn_ = named(new Chip2(theme, context.tr("dupes.keepIn"), controls), context.tr("dupes.keepIn"));
    keepIn_->setColour(vl::violet);
    keepIn_->setIcon(Icon::folder);
    keepIn_->setToolTip(context.tr("dupes.keepInHint"));
    keepIn_->setAction([this] { chooseKeptFolder(); });
    flow->addWidget(keepIn_);
    autoSelect_ = {label, keepNewest_, keepOldest_, keepIn_};
    headColumn->addWidget(controls);

    banner_ = new DeleteBannerSlot(context_, [this] { sync(); }, head);
    deleteError_ = new ScanErrorText(context, head);
    stopped_ = new SlotView(head);
    headColumn->addWidget(banner_);
    headColumn->addWidget(deleteError_);
    headColumn->addWidget(stopped_);
    body_ = new SlotView();
    bar_ = new SlotView();
    auto* scaffold = new PageScaffold(head, scrollingBody(body_, context.theme()), nullptr, this);
    scaffold->layout()->addWidget(bar_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    QObject::connect(&store, &Store::changed, this, [this] { sync(); });
    QObject::connect(&stores.settings(), &Store::changed, this, [this] { sync(); });
    if (!store.lastRoot().empty()) {
        root_ = QString::fromStdString(store.lastRoot());
    } else {
        (void)stores.native().homeDir().then(this, [this](const std::string& home) {
            if (root_.isEmpty()) setRoot(QString::fromStdString(home));
        });
    }
    pill_->setPath(root_);
    sync();
}

HeroState* DuplicatesPage::hero() const { return dynamic_cast<HeroState*>(body_->view()); }
ScanningView* DuplicatesPage::scanningView() const { return dynamic_cast<ScanningView*>(body_->view()); }
QString DuplicatesPage::scanError() const { return heroError_ ? heroError_->text() : QString(); }
SelectionBar* DuplicatesPage::bar() const { return dynamic_cast<SelectionBar*>(bar_->view()); }
ResultBanner* DuplicatesPage::banner() const { return banner_->banner(); }
QString DuplicatesPage::deleteError() const { return deleteError_->text(); }
bool DuplicatesPage::autoSelectShown() const { return !keepNewest_->isHidden(); }

void DuplicatesPage::setRoot(const QString& root) {
    root_ = root;
    pill_->setPath(root);
    sync();
}

void DuplicatesPage::startScan() {
    if (!root_.isEmpty()) context_.stores().duplicates().scan(root_.toStdString());
}

void DuplicatesPage::chooseFolder() {
    (void)context_.stores().native().pickFolder().then(this, [this](const std::optional<std::string>& picked) {
        if (picked && !picked->empty()) setRoot(QString::fromStdString(*picked));
    });
}

void DuplicatesPage::chooseKeptFolder() {
    (void)context_.stores().native().pickFolder().then(this, [this](const std::optional<std::string>& picked) {
        if (picked && !picked->empty()) keepCopiesIn(QString::fromStdString(*picked));
    });
}

void DuplicatesPage::keepCopiesIn(const QString& folder) {
    // A path reads left to right inside a Persian sentence too.
    if (context_.stores().duplicates().keepIn(folder.toStdString()) == 0)
        showToast(context_, context_.tr("dupes.keepInNone", {{"folder", QChar(0x2066) + folder + QChar(0x2069)}}));
}

void DuplicatesPage::sync() {
    const auto& s = context_.stores().duplicates().state();
    const bool hasResults = s.result && s.status != ScanStatus::scanning;
    const bool hasGroups = hasResults && !s.result->empty();
    syncHeader(hasResults);
    pill_->setEnabledFlag(!s.isBusy());
    for (QWidget* w : autoSelect_) w->setVisible(hasGroups);
    banner_->sync(s.lastFreed, s.lastFailed, s.error, {s.lastDeleteCancelled, s.lastRemoved, s.lastLeft});
    const bool deleting = s.status == ScanStatus::done || s.status == ScanStatus::cleaning;
    deleteError_->setError(deleting && s.error && s.lastFailed == 0 ? std::optional(QString::fromStdString(*s.error))
                                                                    : std::nullopt);
    stopped_->set(hasResults && s.cancelled ? (stopped_->view() ? stopped_->view() : ResultBanner::stopped(context_))
                                            : nullptr);
    syncBody(hasResults);
    syncBar(hasGroups);
}

void DuplicatesPage::syncHeader(bool hasResults) {
    const auto& s = context_.stores().duplicates().state();
    const Localization& loc = context_.loc();
    QString subtitle = context_.tr("dupes.subtitle");
    if (hasResults) {
        std::int64_t wasted = 0;
        for (const DuplicateGroup& g : *s.result) wasted += g.wasted;
        subtitle = trCount("dupes.found", static_cast<std::int64_t>(s.result->size()), loc, {{"size", fmtBytes(wasted, loc)}});
    }
    if (header_->view() && subtitle == subtitle_ && hasResults == headerHasRescan_) return;
    subtitle_ = subtitle;
    headerHasRescan_ = hasResults;
    QWidget* rescan = hasResults ? rescanButton(context_, [this] { startScan(); }) : nullptr;
    header_->set(new SectionHeader(context_.theme(), context_.tr("dupes.title"), subtitle, rescan));
}

void DuplicatesPage::syncBody(bool hasResults) {
    DuplicatesNotifier& store = context_.stores().duplicates();
    const auto& s = store.state();
    const Body kind = s.status == ScanStatus::scanning ? Body::scanning
                      : !hasResults                    ? Body::hero
                      : s.result->empty()              ? Body::allClear
                                                       : Body::list;
    bool same = kind == bodyKind_;
    if (kind == Body::hero) same = same && heroScanEnabled_ == !root_.isEmpty();
    if (kind == Body::list) same = same && shownGroups_ == s.result;
    if (!same) {
        bodyKind_ = kind;
        shownGroups_.reset();
        heroError_ = nullptr;
        model_ = nullptr;
        list_ = nullptr;
        switch (kind) {
        case Body::none: break;
        case Body::scanning:
            body_->set(new ScanningView(context_, context_.tr("dupes.scanningHint"), [&store] { store.cancel(); }));
            break;
        case Body::hero:
            heroScanEnabled_ = !root_.isEmpty();
            heroError_ = new ScanErrorText(context_);
            body_->set(new HeroState(context_, Icon::copyAll, context_.tr("dupes.title"), context_.tr("dupes.subtitle"),
                                     scanButton(context_, [this] { startScan(); }, heroScanEnabled_), heroError_));
            break;
        case Body::allClear:
            body_->set(emptyResultHero(context_, s.cancelled, Icon::verified, context_.tr("common.allClear"),
                                       context_.tr("common.nothingFound"),
                                       rescanButton(context_, [this] { startScan(); }, /*small=*/false)));
            break;
        case Body::list: {
            shownGroups_ = s.result;
            auto* holder = new QWidget();
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            model_ = new DuplicateGroupsModel(
                context_.loc(), [&store](const std::string& path) { return store.state().selected.contains(path); }, holder);
            model_->setGroups(*s.result);
            list_ = new DuplicateGroupsView(context_.theme(), context_.loc(), model_, holder);
            list_->setAccessibleName(context_.tr("dupes.title"));
            NativeBridge& native = context_.stores().native();
            list_->delegate().setToggle([&store](const FileItem& f) { store.toggle(f.path); });
            list_->delegate().setReveal([&native](const FileItem& f) { (void)native.reveal(f.path); });
            column->addWidget(list_);
            body_->set(holder);
            break;
        }
        }
    }
    if (auto* scanning = scanningView()) {
        scanning->setProgress(s.progress);
        scanning->setLabel(s.progress ? std::optional(fmtCount(s.progress->count, context_.loc())) : std::nullopt);
    }
    if (heroError_)
        heroError_->setError(s.status == ScanStatus::error && s.error ? std::optional(QString::fromStdString(*s.error))
                                                                      : std::nullopt);
    if (model_) model_->selectionChanged();
}

void DuplicatesPage::syncBar(bool hasGroups) {
    DuplicatesNotifier& store = context_.stores().duplicates();
    const auto& s = store.state();
    if (!hasGroups) {
        bar_->set(nullptr);
        return;
    }
    if (!bar()) {
        auto* bar = new SelectionBar(context_, context_.tr("common.delete"), [this] { deleteSelection(); },
                                     [&store] { store.setSelected({}); });
        named(&bar->actionButton(), context_.tr("common.delete"));
        bar_->set(bar);
    }
    std::int64_t bytes = 0;
    for (const DuplicateGroup& g : *s.result)
        for (const FileItem& f : g.files)
            if (s.selected.contains(f.path)) bytes += f.size;
    bar()->setSelection(static_cast<std::int64_t>(s.selected.size()), bytes, s.status == ScanStatus::cleaning);
}

void DuplicatesPage::deleteSelection() {
    DuplicatesNotifier& store = context_.stores().duplicates();
    // At least one copy of every file stays: refused before any dialog, nothing deleted anywhere.
    if (!store.fullySelectedGroups().empty()) {
        showToast(context_, context_.tr("dupes.keepOne"), /*error=*/true);
        return;
    }
    const auto& s = store.state();
    std::int64_t bytes = 0;
    if (s.result)
        for (const DuplicateGroup& g : *s.result)
            for (const FileItem& f : g.files)
                if (s.selected.contains(f.path)) bytes += f.size;
    const auto count = static_cast<std::int64_t>(s.selected.size());
    const Settings settings = context_.stores().settings().state();
    auto run = [this, &store, toTrash = settings.toTrash] {
        banner_->reopen();
        (void)store.deleteSelected(toTrash).then(this, [this](const DeleteResult& result) {
            if (!result.inTrash.empty()) (void)showTrashWarning(context_, result);
        });
    };
    if (!settings.confirmDeletes) return run();
    (void)confirmDelete(context_, bytes, count, settings.toTrash).then(this, [run](bool yes) {
        if (yes) run();
    });
}

}  // namespace velarin::app
