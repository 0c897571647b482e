/*
 * Shows the large-files page and carries its actions to the store. The root, the extra folders,
 * the type filter and the settings go into a scan; the store's state comes back as the subtitle,
 * the filter row, the list and the selection bar. The filter and the query live here and are
 * applied by visibleFiles, while the ticks live in the store and are cut to what is visible by
 * keepTicksInSight. Because list, ticks and select-all share that one function, they agree on what
 * is in sight. A new folder must be told to the store before the page refreshes, or old results
 * would appear under it.
 */
#include "app/features/large/large_files_page.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/format/format.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/export_button.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/flow_layout.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/more_folders.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_notes.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/search_field.h"

namespace velarin::app {
namespace {

constexpr int kSizeBarWidth = 90;
// Added to the bar's width only when the list holds a sparse file; the text itself gets 12 pixels
// less, which keeps it off the bar.
constexpr int kOnDiskWidth = 120;

// A file whose space on disk is far below its length (a sparse image): deleting it frees only that.
bool takesLittleRoom(const FileItem& f) { return f.onDisk && *f.onDisk < f.size / 2; }

}  // namespace

// A fraction of 0.25 gives 0.25 in sky and 0.75 empty; 0 still gives 0.02 in sky. Values outside 0
// to 1 are clamped, so neither segment is negative.
std::vector<SegmentBar::Segment> sizeBarSegments(double fraction) {
    return {{std::clamp(fraction, 0.02, 1.0), vl::sky}, {std::clamp(1.0 - fraction, 0.0, 1.0), Qt::transparent}};
}

// 500 reads "500 MB" and 5000 reads "5 GB". The division drops the remainder, so 1500 would read
// "1 GB": choices from 1000 up have to be whole thousands.
QString minSizeLabel(int mebibytes, VLContext& context) {
    const Localization& loc = context.loc();
    if (mebibytes < 1000) return localizeDigits(QString::number(mebibytes), loc) + " " + context.tr("common.mb");
    return localizeDigits(QString::number(mebibytes / 1000), loc) + " " + context.tr("common.gb");
}

// The controls are built first, because everything after them writes to pill_ and moreView_, which
// are null until makeControls has run.
LargeFilesPage::LargeFilesPage(VLContext& context, QWidget* parent) : ScanFrame(context, context.stores().largeFiles(), parent) {
    StoreRegistry& stores = context.stores();
    QWidget* controls = makeControls();
    // The size chips and the hidden chip take their state from the settings in syncControls, so a
    // change made elsewhere has to refresh this page too.
    QObject::connect(&stores.settings(), &Store::changed, this, [this] { refresh(); });
    const std::string& last = store().lastRoot();
    if (!last.empty()) {
        root_ = QString::fromStdString(last);
        // The extra folders come back only together with the root they were chosen beside.
        more_ = ExtraFolders::of(store().lastMore());
    } else {
        (void)stores.native().homeDir().then(this, [this](const std::string& home) {
            // The answer comes later: a folder picked in the meantime has filled root_ and must
            // not be replaced by the home folder.
            if (root_.isEmpty()) setRoot(QString::fromStdString(home));
        });
    }
    pill_->setPath(root_);
    moreView_->setFolders(more_.folders);
    // Last, since syncControls uses the pill, the chips and the notes without testing them for
    // null.
    start(controls);
}

LargeFilesNotifier& LargeFilesPage::store() const { return context().stores().largeFiles(); }

// Builds the controls once and keeps the ones that change in members. The size chips and the
// hidden chip get no action here: syncControls gives and takes it as scans start and end. The
// returned widget has no parent yet; the constructor hands it to start.
QWidget* LargeFilesPage::makeControls() {
    VLContext& c = context();
    Theme& theme = c.theme();
    auto* head = new QWidget();
    auto* column = new QVBoxLayout(head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* controls = new QWidget(head);
    auto* controlsFlow = new FlowLayout(controls, 8, 8);
    pill_ = new FolderPill(c, {}, [this] { chooseFolder(); }, controls);
    pill_->setAccessibleName(c.tr("common.chooseFolder"));
    controlsFlow->addWidget(pill_);
    moreView_ = new MoreFolders(
        c, [this] { chooseMoreFolder(); }, [this](const QString& folder) { removeFolder(folder); }, controls);
    controlsFlow->addWidget(moreView_);
    auto* minLabel = new ThemedLabel(c.tr("large.minSize"), TextRole::faint, uiFont(9.5), theme, controls);
    minLabel->setFixedHeight(34);
    controlsFlow->addWidget(minLabel);
    for (int mib : SettingsNotifier::kLargeChoicesMiB) {
        const QString label = minSizeLabel(mib, c);
        // The accessible name repeats what the number is for, as a screen reader does not tie the
        // chip to the label before it.
        auto* chip = named(new Chip2(theme, label, controls), c.tr("large.minSize") + " " + label);
        // Kept in the order of kLargeChoicesMiB: syncControls finds a chip's size by its index.
        sizeChips_.push_back(chip);
        controlsFlow->addWidget(chip);
    }
    hiddenChip_ = named(new Chip2(theme, c.tr("large.includeHidden"), controls), c.tr("large.includeHidden"));
    controlsFlow->addWidget(hiddenChip_);
    column->addWidget(controls);

    filterRow_ = new QWidget(head);
    auto* filterFlow = new FlowLayout(filterRow_, 8, 8);
    for (const char* id : kFilters) {
        const QString label = c.tr(QString("large.filters") + "." + id);
        auto* chip = named(new Chip2(theme, label, filterRow_), label);
        chip->setColour(vl::sky);
        // The lambda keeps only the pointer, which is fine for the string literals of kFilters:
        // they live as long as the program.
        chip->setAction([this, id] { setFilter(QString::fromLatin1(id)); });
        filterChips_.push_back(chip);
        filterFlow->addWidget(chip);
    }
    search_ = new SearchField(theme, c.tr("common.searchHint"), c.tr("a11y.clearSearch"), filterRow_);
    search_->setAccessibleName(c.tr("common.searchHint"));
    search_->setFixedWidth(220);
    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    filterFlow->addWidget(search_);
    LargeFilesNotifier& files = store();
    // The export reads the store's state when it is asked for, and that state knows nothing of
    // filter_ and query_: they do not narrow what is passed on.
    filterFlow->addWidget(new ExportButton(
        c, QStringLiteral("large-files"), [&files](exports::Format format) { return exports::largeFiles(files.state(), format); },
        filterRow_));
    column->addWidget(filterRow_);
    unreadable_ = new UnreadableNote(c, head);
    hiddenNote_ = new ThemedLabel({}, TextRole::faint, uiFont(9.5), theme, head);
    column->addWidget(unreadable_);
    column->addWidget(hiddenNote_);
    return head;
}

// isHidden tells whether the row itself was hidden, so the answer also holds while the whole page
// is off screen; isVisible would be false then.
bool LargeFilesPage::filtersShown() const { return !filterRow_->isHidden(); }
QString LargeFilesPage::hiddenNote() const { return hiddenNote_->isHidden() ? QString() : hiddenNote_->text(); }

// Changes the page alone. Whoever replaces a folder that has results calls the store's chooseRoot
// first, as chooseFolder does.
void LargeFilesPage::setRoot(const QString& root) {
    root_ = root;
    pill_->setPath(root);
    refresh();
}

// Either narrows the files already held or scans again. filter_ is set before both, since
// startScan and visibleFiles read it.
void LargeFilesPage::setFilter(const QString& filter) {
    filter_ = filter;
    // The list holds only the largest files the host kept, of the type it was asked for: a type it does
    // not cover whole must be asked of the host, or a file of it below the cut would go unseen.
    const auto& s = store().state();
    const std::string type = filter == "all" ? std::string() : filter.toStdString();
    // With 5000 files matched and 1000 kept, the list is cut and smaller videos may be missing, so
    // choosing "video" scans again. With 300 matched and 300 kept, narrowing the list is enough.
    const bool cut = s.result && s.notes.matched > static_cast<std::int64_t>(s.result->size());
    // A scan of one type covers that type alone; going from "video" back to "all" is therefore not
    // covered, even when nothing was cut.
    const bool covered = type == store().lastType() || (store().lastType().empty() && !cut);
    if (s.result && !s.isBusy() && !covered) {
        startScan();
        return;
    }
    refresh();
}

// Narrows the kept files only and never starts a scan. query_ is set before the field's text:
// setText emits textChanged, which calls back here with the same query and stops at the first
// line.
void LargeFilesPage::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    if (search_->text() != query) search_->setText(query);
    refresh();
}

QWidget* LargeFilesPage::searchField() const { return filtersShown() ? search_ : nullptr; }

// The settings are read at the moment of the scan, and "all" is sent as an empty type, the same
// form setFilter compares with lastType.
void LargeFilesPage::startScan() {
    if (root_.isEmpty()) return;
    const Settings& settings = context().stores().settings().state();
    store().scan(root_.toStdString(), settings.largeMinBytes, settings.largeHidden,
                 filter_ == "all" ? std::string() : filter_.toStdString(), more_.roots());
}

void LargeFilesPage::chooseMoreFolder() {
    (void)context().pickFolder().then(this, [this](const std::optional<std::string>& picked) {
        // No value and an empty path both leave the folders as they are.
        if (picked && !picked->empty()) addFolder(QString::fromStdString(*picked));
    });
}

void LargeFilesPage::addFolder(const QString& folder) {
    // Folders stay fixed while the store is busy. The result of add decides whether anything
    // changed, so a refused folder does not throw the current results away.
    if (!store().state().isBusy() && more_.add(folder, root_)) moreChanged();
}

void LargeFilesPage::removeFolder(const QString& folder) {
    if (!store().state().isBusy() && more_.remove(folder)) moreChanged();
}

void LargeFilesPage::moreChanged() {
    // The files of the folders before must not stand for these ones'.
    store().chooseMore(more_.roots());
    moreView_->setFolders(more_.folders);
    refresh();
}

void LargeFilesPage::cancelScan() { store().cancel(); }

void LargeFilesPage::chooseFolder() {
    (void)context().pickFolder().then(this, [this](const std::optional<std::string>& picked) {
        if (!picked || picked->empty()) return;
        // The files of the folder before must not stand under the new folder's name.
        store().chooseRoot(*picked);
        // The refresh inside setRoot comes after chooseRoot, so it already draws the store's state
        // for the new folder.
        setRoot(QString::fromStdString(*picked));
    });
}

// The one place where filter and query are applied; a file must pass both. Returns copies in the
// order of the result, and an empty list while there is no result.
std::vector<FileItem> LargeFilesPage::visibleFiles() const {
    const auto& s = store().state();
    std::vector<FileItem> visible;
    if (!s.result) return visible;
    for (const FileItem& f : *s.result)
        if ((filter_ == "all" || extCategory(QString::fromStdString(f.ext)) == filter_) &&
            (query_.isEmpty() || QString::fromStdString(f.name).contains(query_, Qt::CaseInsensitive)))
            visible.push_back(f);
    return visible;
}

ScanFrame::Facts LargeFilesPage::facts() const { return factsOf(store().state()); }

QString LargeFilesPage::title() const { return context().tr("large.title"); }

QString LargeFilesPage::subtitleFor(const Facts& f) const {
    const auto& s = store().state();
    if (!f.hasResult()) return context().tr("large.subtitle");
    const Localization& loc = context().loc();
    std::int64_t total = 0;
    // Adds up file lengths, of the kept files only, whereas selectedBytes counts the space that a
    // delete frees.
    for (const FileItem& file : *s.result) total += file.size;
    const auto shown = static_cast<std::int64_t>(s.result->size());
    // Only the largest are kept: say of how many, so that nobody takes the list for everything.
    return s.notes.matched > shown
               ? trCount("large.foundOf", s.notes.matched, loc, {{"shown", fmtCount(shown, loc)}, {"size", fmtBytes(total, loc)}})
               : trCount("large.found", shown, loc, {{"size", fmtBytes(total, loc)}});
}

// Keeps only the ticks that visibleFiles still contains. With 5 ticked and 3 of them visible, the
// store gets those 3; a second call finds 3 of 3 and writes nothing, so the calls from
// syncControls and selectionChanged cannot chase each other.
void LargeFilesPage::keepTicksInSight() {
    LargeFilesNotifier& files = store();
    const auto& s = files.state();
    if (s.selected.empty() || s.isBusy() || !s.result) return;
    PathSet visible;
    for (const FileItem& f : visibleFiles()) visible.insert(f.path);
    OrderedSet shown;  // in the order they were ticked, which the confirmation names them in
    for (std::string_view path : s.selected)
        if (visible.contains(std::string(path))) shown.insert(path);
    // Comparing the sizes is enough, because shown is built from the selection and can only be
    // equal or smaller.
    if (shown.size() != s.selected.size()) files.setSelected(std::move(shown));
}

void LargeFilesPage::syncControls(const Facts& f) {
    // A filter or a search that hides a ticked file unticks it: the bar, Delete and the confirmation
    // count only what is in the list.
    keepTicksInSight();
    const auto& s = store().state();
    const bool idle = !f.busy();
    pill_->setEnabledFlag(idle);
    moreView_->setEnabledFlag(idle);
    SettingsNotifier& settings = context().stores().settings();
    for (std::size_t i = 0; i < sizeChips_.size(); ++i) {
        // Widened to 64 bits before multiplying: 5000 MiB is 5,242,880,000 bytes, too much for a
        // 32-bit int. A stored size that equals none of the choices leaves all chips unselected.
        const std::int64_t bytes = std::int64_t{SettingsNotifier::kLargeChoicesMiB[i]} * 1048576;
        sizeChips_[i]->setSelected(settings.state().largeMinBytes == bytes);
        // An empty action makes the chip do nothing during a scan or a delete, so the minimum size
        // cannot drift from the one being scanned with.
        sizeChips_[i]->setAction(idle ? std::function<void()>([&settings, bytes] { settings.setLargeMin(bytes); })
                                      : std::function<void()>());
    }
    hiddenChip_->setSelected(settings.state().largeHidden);
    // The current value is read when the chip is pressed, not when the action is set, so the press
    // flips what is stored then.
    hiddenChip_->setAction(idle ? std::function<void()>([&settings] { settings.setLargeHidden(!settings.state().largeHidden); })
                                : std::function<void()>());
    filterRow_->setVisible(f.hasResult());
    for (std::size_t i = 0; i < filterChips_.size(); ++i) filterChips_[i]->setSelected(filter_ == kFilters[i]);
    unreadable_->setUnreadable(f.hasResult() ? s.notes.unreadable : Unreadable{});
    const std::int64_t hidden = f.hasResult() ? s.notes.hiddenSkipped : 0;
    // The text is set even for a count of 0; hiddenNote() goes by the label being hidden, not by
    // its text.
    hiddenNote_->setText(trCount("large.hiddenSkipped", hidden, context().loc()));
    hiddenNote_->setVisible(hidden > 0);
}

// Needs a result: it is dereferenced without a test. It looks at all files found, not just the
// visible ones.
ScanFrame::Phase LargeFilesPage::resultPhase() const {
    // Files hidden by the filter show a hero of their own, built as a result body.
    return store().state().result->empty() ? Phase::allClear : Phase::results;
}

// With the filter "video", a root and the query "trip" this is "video/", a newline and "trip". The
// root's path is left out, only whether there is one counts.
QString LargeFilesPage::bodyKey() const {
    // The hero's button waits for a folder; the list and its hero follow the filter.
    return filter_ + (root_.isEmpty() ? "" : "/") + "\n" + query_;
}

QString LargeFilesPage::scanningTitle() const {
    return context().tr("large.scanningHint", {{"root", shortPath(root_, 60)}});
}

std::optional<QString> LargeFilesPage::scanningLabel(const ScanProgress& progress) const {
    return fmtCount(progress.count, context().loc());
}

// The model and the list belong to the old body. Cleared here, they make selectionChanged skip the
// model until makeList sets new ones.
void LargeFilesPage::bodyReplaced() {
    model_ = nullptr;
    list_ = nullptr;
}

QWidget* LargeFilesPage::makeBody(Phase phase) {
    VLContext& c = context();
    switch (phase) {
    case Phase::hero:
        return new HeroState(c, Icon::storageCard, c.tr("large.title"), c.tr("large.subtitle"),
                             scanButton(c, [this] { startScan(); }, !root_.isEmpty()), heroError());
    case Phase::allClear: return allClearHero(store().state().cancelled);
    case Phase::results: {
        const std::vector<FileItem> visible = visibleFiles();
        if (!visible.empty()) return makeList(visible);
        // Files were found, the filter or the search hides them all: say that, and offer them all again. (A
        // stopped scan's "nothing was found" would contradict the count in the header.)
        const QString all = c.tr("large.filters.all");
        auto* showAll = named(new GhostButton(c.theme(), all), all);
        showAll->setIcon(Icon::search);
        // Sets filter_ directly instead of calling setFilter, which could start a scan; this
        // button only brings back the files already held. The refresh is needed because setQuery
        // returns early when the query was empty before.
        showAll->setAction([this] {
            filter_ = "all";
            setQuery({});
            refresh();
        });
        return new HeroState(c, Icon::verified, c.tr(QString("large.filters") + "." + filter_),
                             c.tr(query_.isEmpty() ? "large.noneOfType" : "common.nothingFound"), showAll);
    }
    default: return nullptr;
    }
}

QWidget* LargeFilesPage::makeList(const std::vector<FileItem>& visible) {
    VLContext& c = context();
    LargeFilesNotifier& files = store();
    // The scale of the bars comes from the first file of the whole result, which the host sends
    // largest first. Filtering therefore does not rescale them. front() is allowed because visible
    // is not empty, so the result is not either.
    const std::int64_t largest = files.state().result->front().size;
    auto* holder = new QWidget();
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    // The tick is looked up in the store at each call; the model needs no copy of the selection,
    // only word that it changed.
    model_ = new FileListModel([&files](const FileItem& f) { return files.state().selected.contains(f.path); }, holder);
    model_->setItems(visible);
    list_ = new FileListView(c.theme(), c.loc(), model_, holder);
    list_->setAccessibleName(c.tr("large.title"));
    NativeBridge& native = c.stores().native();
    list_->delegate().setToggle([&files](const FileItem& f) { files.toggle(f.path); });
    list_->delegate().setReveal([&native](const FileItem& f) { (void)native.reveal(f.path); });
    Theme& theme = c.theme();
    // Room for "96 MB on disk" beside the bar only when some file needs it.
    const bool sparse = std::any_of(visible.begin(), visible.end(), takesLittleRoom);
    // 90 pixels for the bar alone, 210 with the text.
    const int width = kSizeBarWidth + (sparse ? kOnDiskWidth : 0);
    // With 210 pixels of room, left to right, the text takes the first 108 and the bar the last
    // 90. Right to left, the bar takes the first 90 and the text runs from 98 to 206.
    list_->delegate().setTrailing(width, [&theme, &c, largest, sparse](QPainter& p, const QRectF& room, const FileItem& f) {
        const double fraction = largest > 0 ? static_cast<double>(f.size) / static_cast<double>(largest) : 0.0;
        const bool rtl = p.layoutDirection() == Qt::RightToLeft;
        const QRectF barRoom = rtl ? QRectF(room.left(), room.top(), kSizeBarWidth, room.height())
                                   : QRectF(room.right() - kSizeBarWidth, room.top(), kSizeBarWidth, room.height());
        const QRectF bar(barRoom.left(), barRoom.center().y() - 3, barRoom.width(), 6);
        SegmentBar::paint(p, bar, sizeBarSegments(fraction), theme.vl().border, rtl);
        // Past this point onDisk has a value, since takesLittleRoom is false without one; the
        // label below relies on it.
        if (!sparse || !takesLittleRoom(f)) return;
        const QRectF text = rtl ? QRectF(barRoom.right() + 8, room.top(), kOnDiskWidth - 12, room.height())
                                : QRectF(room.left(), room.top(), kOnDiskWidth - 12, room.height());
        p.save();
        p.setFont(uiFont(9));
        p.setPen(vl::amber);
        const QString label = c.tr("large.onDisk", {{"size", fmtBytes(*f.onDisk, c.loc())}});
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                   p.fontMetrics().elidedText(label, Qt::ElideRight, static_cast<int>(text.width())));
        p.restore();
    });
    column->addWidget(list_);
    return new GlassCard(c.theme(), holder, 8);
}

void LargeFilesPage::selectionChanged() {
    keepTicksInSight();
    // There is no model while the body is a hero.
    if (model_) model_->selectionChanged();
}

// The bar stays when the filter hides every file, as it goes by the whole result. hasResult is
// tested first because the result is dereferenced after it.
bool LargeFilesPage::showsBar(const Facts& f) const { return f.hasResult() && !store().state().result->empty(); }

QString LargeFilesPage::barLabel() const { return context().tr("common.delete"); }

SelectionBar* LargeFilesPage::makeBar() {
    LargeFilesNotifier& files = store();
    return new SelectionBar(context(), barLabel(), [this] { deleteSelection(); }, [&files] { files.setSelected({}); },
                            [this, &files] {
                                // Select-all works out the visible files when pressed, so it
                                // follows the filter of that moment. It replaces the selection
                                // instead of adding to it.
                                OrderedSet shown;
                                for (const FileItem& f : visibleFiles()) shown.insert(f.path);
                                files.setSelected(std::move(shown));
                            });
}

std::int64_t LargeFilesPage::selectedBytes() const {
    const auto& s = store().state();
    std::int64_t bytes = 0;
    if (s.result)
        for (const FileItem& f : *s.result)
            if (s.selected.contains(f.path)) bytes += f.space();  // what deleting them frees
    return bytes;
}

// Trims the ticks first, so that the bytes, the count and the names in the confirmation describe
// the files in the list. Does nothing for an empty selection or a busy store.
void LargeFilesPage::deleteSelection() {
    LargeFilesNotifier& files = store();
    keepTicksInSight();
    if (files.state().selected.empty() || files.state().isBusy()) return;
    const std::int64_t bytes = selectedBytes();
    const auto count = static_cast<std::int64_t>(files.state().selected.size());
    // A copy, so that the delete uses the same trash choice the confirmation named, even if the
    // setting changes while the dialog is open.
    const Settings settings = context().stores().settings().state();
    auto run = [this, &files, toTrash = settings.toTrash] {
        reopenBanner();
        (void)files.deleteSelected(toTrash).then(this, [this](const DeleteResult& result) {
            // Shown only when the result lists something in inTrash.
            if (!result.inTrash.empty()) (void)showTrashWarning(context(), result);
        });
    };
    if (!settings.confirmDeletes) return run();
    (void)confirmDelete(context(), bytes, count, settings.toTrash, std::nullopt, std::nullopt, firstNames(files.state().selected))
        .then(this, [run](bool yes) {
        if (yes) run();
    });
}

}  // namespace velarin::app
