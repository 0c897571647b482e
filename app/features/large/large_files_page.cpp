#include "app/features/large/large_files_page.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/format/format.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/flow_layout.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_notes.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/screen_parts.h"
#include "app/views/ui/slot_view.h"

namespace velarin::app {
namespace {

constexpr int kSizeBarWidth = 90;
constexpr int kOnDiskWidth = 120;

// A file whose space on disk is far below its length (a sparse image): deleting it frees only that.
bool takesLittleRoom(const FileItem& f) { return f.onDisk && *f.onDisk < f.size / 2; }

bool busy(ScanStatus status) { return status == ScanStatus::scanning || status == ScanStatus::cleaning; }

}  // namespace

std::vector<SegmentBar::Segment> sizeBarSegments(double fraction) {
    return {{std::clamp(fraction, 0.02, 1.0), vl::sky}, {std::clamp(1.0 - fraction, 0.0, 1.0), Qt::transparent}};
}

QString minSizeLabel(int mebibytes, VLContext& context) {
    const Localization& loc = context.loc();
    if (mebibytes < 1000) return localizeDigits(QString::number(mebibytes), loc) + " " + context.tr("common.mb");
    return localizeDigits(QString::number(mebibytes / 1000), loc) + " " + context.tr("common.gb");
}

LargeFilesPage::LargeFilesPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    Theme& theme = context.theme();
    StoreRegistry& stores = context.stores();
    auto* head = new QWidget();
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(12);
    header_ = new SlotView(head);
    headColumn->addWidget(header_);

    auto* controls = new QWidget(head);
    auto* controlsFlow = new FlowLayout(controls, 8, 8);
    pill_ = new FolderPill(context, {}, [this] { chooseFolder(); }, controls);
    pill_->setAccessibleName(context.tr("common.chooseFolder"));
    controlsFlow->addWidget(pill_);
    auto* minLabel = new ThemedLabel(context.tr("large.minSize"), TextRole::faint, uiFont(9.5), theme, controls);
    minLabel->setFixedHeight(34);
    controlsFlow->addWidget(minLabel);
    for (int mib : SettingsNotifier::kLargeChoicesMiB) {
        const QString label = minSizeLabel(mib, context);
        auto* chip = named(new Chip2(theme, label, controls), context.tr("large.minSize") + " " + label);
        sizeChips_.push_back(chip);
        controlsFlow->addWidget(chip);
    }
    hiddenChip_ = named(new Chip2(theme, context.tr("large.includeHidden"), controls), context.tr("large.includeHidden"));
    controlsFlow->addWidget(hiddenChip_);
    headColumn->addWidget(controls);

    filterRow_ = new QWidget(head);
    auto* filterFlow = new FlowLayout(filterRow_, 8, 8);
    for (const char* id : kFilters) {
        const QString label = context.tr(QString("large.filters") + "." + id);
        auto* chip = named(new Chip2(theme, label, filterRow_), label);
        chip->setColour(vl::sky);
        chip->setAction([this, id] { setFilter(QString::fromLatin1(id)); });
        filterChips_.push_back(chip);
        filterFlow->addWidget(chip);
    }
    headColumn->addWidget(filterRow_);
    unreadable_ = new UnreadableNote(context, head);
    hiddenNote_ = new ThemedLabel({}, TextRole::faint, uiFont(9.5), theme, head);
    headColumn->addWidget(unreadable_);
    headColumn->addWidget(hiddenNote_);
    banner_ = new DeleteBannerSlot(context_, [this] { sync(); }, head);
    stopped_ = new SlotView(head);
    deleteError_ = new ScanErrorText(context, head);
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

    QObject::connect(&stores.largeFiles(), &Store::changed, this, [this] { sync(); });
    QObject::connect(&stores.settings(), &Store::changed, this, [this] { sync(); });
    const std::string& last = stores.largeFiles().lastRoot();
    if (!last.empty()) {
        root_ = QString::fromStdString(last);
    } else {
        (void)stores.native().homeDir().then(this, [this](const std::string& home) {
            if (root_.isEmpty()) setRoot(QString::fromStdString(home));
        });
    }
    pill_->setPath(root_);
    sync();
}

HeroState* LargeFilesPage::hero() const { return dynamic_cast<HeroState*>(body_->view()); }
ScanningView* LargeFilesPage::scanningView() const { return dynamic_cast<ScanningView*>(body_->view()); }
QString LargeFilesPage::scanError() const { return heroError_ ? heroError_->text() : QString(); }
SelectionBar* LargeFilesPage::bar() const { return dynamic_cast<SelectionBar*>(bar_->view()); }
ResultBanner* LargeFilesPage::banner() const { return banner_->banner(); }
QString LargeFilesPage::deleteError() const { return deleteError_->text(); }
bool LargeFilesPage::filtersShown() const { return !filterRow_->isHidden(); }
QString LargeFilesPage::hiddenNote() const { return hiddenNote_->isHidden() ? QString() : hiddenNote_->text(); }

void LargeFilesPage::setRoot(const QString& root) {
    root_ = root;
    pill_->setPath(root);
    sync();
}

void LargeFilesPage::setFilter(const QString& filter) {
    filter_ = filter;
    sync();
}

void LargeFilesPage::startScan() {
    if (root_.isEmpty()) return;
    StoreRegistry& stores = context_.stores();
    stores.largeFiles().scan(root_.toStdString(), stores.settings().state().largeMinBytes,
                             stores.settings().state().largeHidden);
}

void LargeFilesPage::chooseFolder() {
    (void)context_.stores().native().pickFolder().then(this, [this](const std::optional<std::string>& picked) {
        if (picked && !picked->empty()) setRoot(QString::fromStdString(*picked));
    });
}

std::vector<FileItem> LargeFilesPage::visibleFiles() const {
    const auto& s = context_.stores().largeFiles().state();
    std::vector<FileItem> visible;
    if (!s.result) return visible;
    for (const FileItem& f : *s.result)
        if (filter_ == "all" || extCategory(QString::fromStdString(f.ext)) == filter_) visible.push_back(f);
    return visible;
}

void LargeFilesPage::sync() {
    const auto& s = context_.stores().largeFiles().state();
    const bool hasResults = s.result && s.status != ScanStatus::scanning;
    syncHeader(hasResults);
    syncControls(hasResults);
    banner_->sync(s.lastFreed, s.lastFailed, s.error, {s.lastDeleteCancelled, s.lastRemoved, s.lastLeft});
    const bool deleting = s.status == ScanStatus::done || s.status == ScanStatus::cleaning;
    deleteError_->setError(deleting && s.error && s.lastFailed == 0 ? std::optional(QString::fromStdString(*s.error))
                                                                    : std::nullopt);
    stopped_->set(hasResults && s.cancelled ? (stopped_->view() ? stopped_->view() : ResultBanner::stopped(context_))
                                            : nullptr);
    unreadable_->setUnreadable(hasResults ? s.notes.unreadable : Unreadable{});
    const std::int64_t hidden = hasResults ? s.notes.hiddenSkipped : 0;
    hiddenNote_->setText(trCount("large.hiddenSkipped", hidden, context_.loc()));
    hiddenNote_->setVisible(hidden > 0);
    syncBody(hasResults);
    syncBar(hasResults);
}

void LargeFilesPage::syncHeader(bool hasResults) {
    const auto& s = context_.stores().largeFiles().state();
    const Localization& loc = context_.loc();
    QString subtitle = context_.tr("large.subtitle");
    if (hasResults) {
        std::int64_t total = 0;
        for (const FileItem& f : *s.result) total += f.size;
        const auto shown = static_cast<std::int64_t>(s.result->size());
        // Only the largest are kept: say of how many, so that nobody takes the list for everything.
        subtitle = s.notes.matched > shown
                       ? trCount("large.foundOf", s.notes.matched, loc, {{"shown", fmtCount(shown, loc)}, {"size", fmtBytes(total, loc)}})
                       : trCount("large.found", shown, loc, {{"size", fmtBytes(total, loc)}});
    }
    if (header_->view() && subtitle == subtitle_ && hasResults == headerHasRescan_) return;
    subtitle_ = subtitle;
    headerHasRescan_ = hasResults;
    QWidget* rescan = hasResults ? rescanButton(context_, [this] { startScan(); }) : nullptr;
    header_->set(new SectionHeader(context_.theme(), context_.tr("large.title"), subtitle, rescan));
}

void LargeFilesPage::syncControls(bool hasResults) {
    const auto& s = context_.stores().largeFiles().state();
    const bool idle = !busy(s.status);
    pill_->setEnabledFlag(idle);
    SettingsNotifier& settings = context_.stores().settings();
    for (std::size_t i = 0; i < sizeChips_.size(); ++i) {
        const std::int64_t bytes = std::int64_t{SettingsNotifier::kLargeChoicesMiB[i]} * 1048576;
        sizeChips_[i]->setSelected(settings.state().largeMinBytes == bytes);
        sizeChips_[i]->setAction(idle ? std::function<void()>([&settings, bytes] { settings.setLargeMin(bytes); })
                                      : std::function<void()>());
    }
    hiddenChip_->setSelected(settings.state().largeHidden);
    hiddenChip_->setAction(idle ? std::function<void()>([&settings] { settings.setLargeHidden(!settings.state().largeHidden); })
                                : std::function<void()>());
    filterRow_->setVisible(hasResults);
    for (std::size_t i = 0; i < filterChips_.size(); ++i) filterChips_[i]->setSelected(filter_ == kFilters[i]);
}

void LargeFilesPage::syncBody(bool hasResults) {
    LargeFilesNotifier& store = context_.stores().largeFiles();
    const auto& s = store.state();
    const std::vector<FileItem> visible = visibleFiles();
    const Body kind = s.status == ScanStatus::scanning ? Body::scanning
                      : !hasResults                    ? Body::hero
                      : visible.empty()                ? Body::allClear
                                                       : Body::list;
    bool same = kind == bodyKind_;
    if (kind == Body::hero && heroError_) same = same && hero()->property("scanEnabled").toBool() == !root_.isEmpty();
    if (kind == Body::list) same = same && shownFiles_ == s.result && shownFilter_ == filter_;
    if (!same) {
        bodyKind_ = kind;
        shownFiles_.reset();
        heroError_ = nullptr;
        model_ = nullptr;
        list_ = nullptr;
        switch (kind) {
        case Body::none: break;
        case Body::scanning:
            body_->set(new ScanningView(context_, context_.tr("large.scanningHint", {{"root", shortPath(root_, 60)}}),
                                        [&store] { store.cancel(); }));
            break;
        case Body::hero: {
            heroError_ = new ScanErrorText(context_);
            auto* hero = new HeroState(context_, Icon::storageCard, context_.tr("large.title"), context_.tr("large.subtitle"),
                                       scanButton(context_, [this] { startScan(); }, !root_.isEmpty()), heroError_);
            hero->setProperty("scanEnabled", !root_.isEmpty());
            body_->set(hero);
            break;
        }
        case Body::allClear:
            body_->set(emptyResultHero(context_, s.cancelled, Icon::verified, context_.tr("common.allClear"),
                                       context_.tr("common.nothingFound"),
                                       rescanButton(context_, [this] { startScan(); }, /*small=*/false)));
            break;
        case Body::list: {
            shownFiles_ = s.result;
            shownFilter_ = filter_;
            const std::int64_t largest = s.result->empty() ? 0 : s.result->front().size;
            auto* holder = new QWidget();
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            model_ = new FileListModel([&store](const FileItem& f) { return store.state().selected.contains(f.path); }, holder);
            model_->setItems(visible);
            list_ = new FileListView(context_.theme(), context_.loc(), model_, holder);
            list_->setAccessibleName(context_.tr("large.title"));
            NativeBridge& native = context_.stores().native();
            list_->delegate().setToggle([&store](const FileItem& f) { store.toggle(f.path); });
            list_->delegate().setReveal([&native](const FileItem& f) { (void)native.reveal(f.path); });
            Theme& theme = context_.theme();
            // Room for "96 MB on disk" beside the bar only when some file needs it.
            const bool sparse = std::any_of(visible.begin(), visible.end(), takesLittleRoom);
            const int width = kSizeBarWidth + (sparse ? kOnDiskWidth : 0);
            VLContext& context = context_;
            list_->delegate().setTrailing(width, [&theme, &context, largest, sparse](QPainter& p, const QRectF& room,
                                                                                     const FileItem& f) {
                const double fraction = largest > 0 ? static_cast<double>(f.size) / static_cast<double>(largest) : 0.0;
                const bool rtl = p.layoutDirection() == Qt::RightToLeft;
                const QRectF barRoom = rtl ? QRectF(room.left(), room.top(), kSizeBarWidth, room.height())
                                           : QRectF(room.right() - kSizeBarWidth, room.top(), kSizeBarWidth, room.height());
                const QRectF bar(barRoom.left(), barRoom.center().y() - 3, barRoom.width(), 6);
                SegmentBar::paint(p, bar, sizeBarSegments(fraction), theme.vl().border, rtl);
                if (!sparse || !takesLittleRoom(f)) return;
                const QRectF text = rtl ? QRectF(barRoom.right() + 8, room.top(), kOnDiskWidth - 12, room.height())
                                        : QRectF(room.left(), room.top(), kOnDiskWidth - 12, room.height());
                p.save();
                p.setFont(uiFont(9));
                p.setPen(vl::amber);
                const QString label = context.tr("large.onDisk", {{"size", fmtBytes(*f.onDisk, context.loc())}});
                p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                           p.fontMetrics().elidedText(label, Qt::ElideRight, static_cast<int>(text.width())));
                p.restore();
            });
            column->addWidget(list_);
            body_->set(new GlassCard(context_.theme(), holder, 8));
            break;
        }
        }
    }
    if (auto* scanning = scanningView()) {
        scanning->setProgress(s.progress);
        scanning->setLabel(s.progress ? std::optional(fmtCount(s.progress->count, context_.loc())) : std::nullopt);
    }
    if (heroError_)
        heroError_->setError(s.status == ScanStatus::error && s.error
                                 ? std::optional(scanFailureText(context_, s.rootFailure, s.error))
                                 : std::nullopt);
    if (model_) model_->selectionChanged();
}

void LargeFilesPage::syncBar(bool hasResults) {
    LargeFilesNotifier& store = context_.stores().largeFiles();
    const auto& s = store.state();
    if (!hasResults || s.result->empty()) {
        bar_->set(nullptr);
        return;
    }
    if (!bar()) {
        auto* bar = new SelectionBar(
            context_, context_.tr("common.delete"), [this] { deleteSelection(); }, [&store] { store.setSelected({}); },
            [this, &store] {
                OrderedSet shown;
                for (const FileItem& f : visibleFiles()) shown.insert(f.path);
                store.setSelected(std::move(shown));
            });
        named(&bar->actionButton(), context_.tr("common.delete"));
        bar_->set(bar);
    }
    std::int64_t bytes = 0;
    for (const FileItem& f : *s.result)
        if (s.selected.contains(f.path)) bytes += f.space();  // what deleting them frees
    bar()->setSelection(static_cast<std::int64_t>(s.selected.size()), bytes, s.status == ScanStatus::cleaning);
}

void LargeFilesPage::deleteSelection() {
    LargeFilesNotifier& store = context_.stores().largeFiles();
    const auto& s = store.state();
    std::int64_t bytes = 0;
    if (s.result)
        for (const FileItem& f : *s.result)
            if (s.selected.contains(f.path)) bytes += f.space();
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
