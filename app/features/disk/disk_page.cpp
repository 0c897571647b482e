/*
 * Drives the disk page: it takes an analysed tree from the store, keeps the chain of folders
 * drilled into, and builds a treemap and a list for the last folder of that chain. A new tree
 * arrives through syncControls(), which resets or restores the chain; a move by click, breadcrumb
 * or search goes through navigate(), which trims the ticks and rebuilds the body. The chain and
 * the views hold raw pointers into the tree, so tree_ and shownTree_ keep it alive, while whatever
 * must outlast a tree (search matches, the place before a delete, the ticks) is kept as paths.
 */
#include "app/features/disk/disk_page.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <unordered_set>

#include "app/core/format/format.h"
#include "app/core/stores/store_registry.h"
#include "app/core/export/exports.h"
#include "app/features/disk/disk_list.h"
#include "app/features/disk/disk_search.h"
#include "app/features/disk/treemap.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/export_button.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_notes.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/search_field.h"

namespace velarin::app {

DiskAnalyzerPage::DiskAnalyzerPage(VLContext& context, QWidget* parent) : ScanFrame(context, context.stores().disk(), parent) {
    // A folder analysed before shows its saved map at once while it is walked again.
    if (!store().lastRoot().empty()) {
        // Set directly rather than through setRoot(), which would refresh before the search row
        // exists.
        root_ = QString::fromStdString(store().lastRoot());
        store().showSaved(store().lastRoot());
    } else {
        // The home folder arrives later: by then the page may be gone, or the user may have picked
        // a folder, and that choice wins over this default.
        QPointer<DiskAnalyzerPage> self(this);
        context.stores().native().homeDir().then(this, [self](const std::string& home) {
            if (!self || !self->root_.isEmpty()) return;
            self->setRoot(QString::fromStdString(home));
            self->store().showSaved(home);
        });
    }
    // syncControls() uses searchRow_ and search_ without a null check, so the row has to be made
    // before the frame starts.
    start(makeSearchRow());
}

// Builds the row hidden; syncControls() shows it once there is a tree to search. Typing only
// counts the matches, Enter moves to the next one.
QWidget* DiskAnalyzerPage::makeSearchRow() {
    VLContext& c = context();
    searchRow_ = new QWidget();
    auto* row = new QHBoxLayout(searchRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    search_ = new SearchField(c.theme(), c.tr("disk.searchHint"), c.tr("a11y.clearSearch"), searchRow_);
    search_->setAccessibleName(c.tr("disk.searchHint"));
    search_->setFixedWidth(260);
    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { searchChanged(text); });
    QObject::connect(search_, &QLineEdit::returnPressed, this, [this] { revealNextMatch(); });
    row->addWidget(search_);
    searchNote_ = new ThemedLabel({}, TextRole::faint, uiFont(9.5), c.theme(), searchRow_);
    searchNote_->setAccessibleName(QString());
    row->addWidget(searchNote_);
    row->addStretch(1);
    searchRow_->setVisible(false);
    return searchRow_;
}

QString DiskAnalyzerPage::searchNote() const { return searchNote_->text(); }

// isHidden() reports only an explicit hide, so the field is returned even while the window itself
// is not on screen yet.
QWidget* DiskAnalyzerPage::searchField() const { return searchRow_->isHidden() ? nullptr : search_; }

// Runs on each edit and again from syncControls() when the tree changes. Blank text clears the
// note and the matches; an index of -1 makes the next Enter start at the first match.
void DiskAnalyzerPage::searchChanged(const QString& text) {
    matches_.clear();
    matchIndex_ = -1;
    const Localization& loc = context().loc();
    if (tree_ && !text.trimmed().isEmpty()) {
        // The last node of a chain is the match itself. Only its path is stored, so a replaced
        // tree leaves no dangling pointer here. findInTree() stops at its default limit of 1000,
        // so the count shown never exceeds that.
        for (const auto& chain : findInTree(*tree_, text)) matches_.push_back(chain.back()->path);
        searchNote_->setText(matches_.empty() ? context().tr("disk.noMatch", {{"query", text.trimmed()}})
                                              : trCount("disk.matches", static_cast<std::int64_t>(matches_.size()), loc));
    } else {
        searchNote_->setText({});
    }
    // The accessible name is set apart from the text, so each change of the note sets both.
    searchNote_->setAccessibleName(searchNote_->text());
}

bool DiskAnalyzerPage::revealNextMatch() {
    if (matches_.empty() || !tree_) return false;
    // Steps and wraps around: with 3 matches the index goes from -1 to 0, 1, 2 and then back to 0.
    matchIndex_ = (matchIndex_ + 1) % static_cast<int>(matches_.size());
    const std::string& path = matches_[static_cast<std::size_t>(matchIndex_)];
    std::vector<const DiskNode*> chain = chainTo(*tree_, path);
    // An empty chain means the path is no longer in the tree; a chain of one would be the root,
    // which has no folder above it to show. The index has already moved on, so the next call tries
    // the following match.
    if (chain.size() < 2) return false;  // gone with a delete since
    const Localization& loc = context().loc();
    searchNote_->setText(context().tr("disk.matchOf", {{"index", fmtCount(matchIndex_ + 1, loc)},
                                                       {"count", fmtCount(static_cast<std::int64_t>(matches_.size()), loc)}}));
    searchNote_->setAccessibleName(searchNote_->text());
    // Without the match itself the chain is the stack to show: root, docs, a.txt becomes root,
    // docs.
    chain.pop_back();
    // Shows the match and leaves the ticks alone: finding a name is not choosing it for deleting.
    navigate(std::move(chain));
    // navigate() may have replaced both views, so their pointers are read only now. When the match
    // lies in the folder already shown, navigate() does nothing and these two calls alone move to
    // it.
    if (list_ != nullptr) list_->showRow(path);
    if (treemap_ != nullptr) treemap_->focusPath(path);
    return true;
}

DiskNotifier& DiskAnalyzerPage::store() const { return context().stores().disk(); }

// Neither starts a walk nor tells the store: the callers do that with analyze(), chooseRoot() or
// showSaved().
void DiskAnalyzerPage::setRoot(const QString& root) {
    root_ = root;
    refresh();  // the pill shows it; the analyse button waits for one
}

void DiskAnalyzerPage::analyze() {
    if (root_.isEmpty()) return;
    store().analyze(root_.toStdString());
}

void DiskAnalyzerPage::cancelScan() { store().cancel(); }

void DiskAnalyzerPage::chooseFolder() {
    QPointer<DiskAnalyzerPage> self(this);
    // A dismissed picker or an empty path leaves the present root and its map as they are.
    context().pickFolder().then(this, [self](const std::optional<std::string>& picked) {
        if (!self || !picked || picked->empty()) return;
        // The map of the folder before must not stand under the new folder's name.
        self->store().chooseRoot(*picked);
        self->setRoot(QString::fromStdString(*picked));
    });
}

// `node` must be a child of the folder shown and part of tree_: it is put on the stack by address,
// with no check that it belongs there.
void DiskAnalyzerPage::open(const DiskNode& node) {
    if (!node.isDir || node.children.empty()) return;
    std::vector<const DiskNode*> deeper = stack_;
    deeper.push_back(&node);
    navigate(std::move(deeper));
}

// Keeps the entries up to and including `index`: with three folders, index 1 leaves two, while
// index 2 is the folder shown and does nothing. An empty stack is left alone too.
void DiskAnalyzerPage::goBackTo(std::size_t index) {
    if (index + 1 >= stack_.size()) return;  // the last entry is where we are
    std::vector<const DiskNode*> higher(stack_.begin(), stack_.begin() + static_cast<std::ptrdiff_t>(index + 1));
    navigate(std::move(higher));
}

// The stack is replaced first because the two calls after it read its last entry; the ticks are
// trimmed before the new views are built, so these start from the final selection.
void DiskAnalyzerPage::navigate(std::vector<const DiskNode*> stack) {
    if (stack == stack_) return;
    stack_ = std::move(stack);
    keepTicksInSight();
    showFolder();
}

// Keeps the part of the selection that names tickable children of the last folder on the stack;
// with an empty stack that is nothing.
void DiskAnalyzerPage::keepTicksInSight() {
    DiskNotifier& disk = store();
    const auto& s = disk.state();
    if (s.selected.empty() || s.isBusy()) return;
    std::unordered_set<std::string_view> children;
    if (!stack_.empty())
        for (const DiskNode& child : stack_.back()->children)
            if (DiskListModel::tickable(child)) children.insert(child.path);
    OrderedSet shown;  // in the order they were ticked, which the confirmation names them in
    for (std::string_view path : s.selected)
        if (children.contains(path)) shown.insert(path);
    // `shown` is a subset of the selection, so equal sizes mean nothing was dropped. With a, b and
    // c ticked and only a and c in view, 2 differs from 3 and the shorter set is written. Writing
    // only on a difference matters because selectionChanged() calls this method again.
    if (shown.size() != s.selected.size()) disk.setSelected(std::move(shown));
}

// The selection is keyed by path, so a remainder node or one without a path cannot enter it. While
// the store is busy the selection stays as it is.
void DiskAnalyzerPage::toggle(const DiskNode& node) {
    if (!DiskListModel::tickable(node) || store().state().isBusy()) return;
    store().toggle(node.path);
}

void DiskAnalyzerPage::selectionChanged() {
    keepTicksInSight();  // a tick from elsewhere (a script, a test) counts only where it can be seen
    // The views are told after the trimming, so they paint the ticks that remain. Both are null
    // while the body shows no tree.
    if (listModel_ != nullptr) listModel_->selectionChanged();
    if (treemap_ != nullptr) treemap_->selectionChanged();
}

// facts() reports a saved map as done, so the saved time is tested as well: nothing can be deleted
// from the bar while the map shown is only a saved one.
bool DiskAnalyzerPage::showsBar(const Facts& f) const { return f.hasResult() && !stack_.empty() && store().savedAt() == 0; }

QString DiskAnalyzerPage::barLabel() const { return context().tr("common.delete"); }

// The callbacks read stack_ and the store when clicked, not when the bar is made, so one bar
// serves whichever folder is shown by then.
SelectionBar* DiskAnalyzerPage::makeBar() {
    DiskNotifier& disk = store();
    return new SelectionBar(context(), barLabel(), [this] { deleteSelection(); }, [&disk] { disk.setSelected({}); },
                            [this, &disk] {
                                // Replaces the whole selection with the tickable children of the
                                // folder shown, in the tree's order, whatever order the list is
                                // sorted in.
                                OrderedSet shown;
                                if (!stack_.empty())
                                    for (const DiskNode& child : stack_.back()->children)
                                        if (DiskListModel::tickable(child)) shown.insert(child.path);
                                disk.setSelected(std::move(shown));
                            });
}

// Adds up the ticked children of the folder shown. That equals the whole selection once
// keepTicksInSight() has run, which is why deleteSelection() calls that first.
std::int64_t DiskAnalyzerPage::selectedBytes() const {
    const auto& s = store().state();
    std::int64_t bytes = 0;
    if (!stack_.empty())
        for (const DiskNode& child : stack_.back()->children)
            if (DiskListModel::tickable(child) && s.selected.contains(child.path)) bytes += child.size;
    return bytes;
}

void DiskAnalyzerPage::deleteSelection() {
    DiskNotifier& disk = store();
    keepTicksInSight();
    if (disk.state().selected.empty() || disk.state().isBusy()) return;
    const std::int64_t bytes = selectedBytes();
    const auto count = static_cast<std::int64_t>(disk.state().selected.size());
    const QStringList names = firstNames(disk.state().selected);
    // A copy, so the trash setting named in the confirmation is the one the delete uses, even if
    // it is changed while the dialog is open.
    const Settings settings = context().stores().settings().state();
    QPointer<DiskAnalyzerPage> self(this);
    // Shared by the direct and the confirmed path. The page may close before the answer comes, in
    // which case nothing is deleted.
    auto run = [self, &disk, toTrash = settings.toTrash] {
        if (!self) return;
        self->reopenBanner();
        // The same folder is shown again once the tree has lost what went.
        self->placeBeforeDelete_.clear();
        // Paths rather than nodes, since the delete brings a new tree; syncControls() follows them
        // down that one.
        for (const DiskNode* node : self->stack_) self->placeBeforeDelete_.push_back(node->path);
        (void)disk.deleteSelected(toTrash).then(self, [self](const DeleteResult& result) {
            if (self && !result.inTrash.empty()) (void)showTrashWarning(self->context(), result);
        });
    };
    if (!settings.confirmDeletes) return run();
    (void)confirmDelete(context(), bytes, count, settings.toTrash, std::nullopt, std::nullopt, names).then(this, [run](bool yes) {
        if (yes) run();
    });
}

void DiskAnalyzerPage::showFolder() {
    // Keys that drilled in or out keep working in the next folder's treemap.
    const bool hadFocus = treemap_ != nullptr && treemap_->hasFocus();
    // Read before the rebuild, which drops the treemap these questions are put to.
    const bool byKeyboard = hadFocus && treemap_->keyboardFocus();
    rebuildBody();
    // The focus reason tells the new treemap whether the keyboard was in use. It is null here if
    // the rebuilt body shows no tree.
    if (treemap_ != nullptr && hadFocus) treemap_->setFocus(byKeyboard ? Qt::OtherFocusReason : Qt::MouseFocusReason);
}

ScanFrame::Facts DiskAnalyzerPage::facts() const {
    Facts f = factsOf(store().state());
    // A saved map shows as a result while the walk that checks it runs; its subtitle says so.
    if (store().savedAt() > 0) f.status = ScanStatus::done;
    return f;
}

QString DiskAnalyzerPage::title() const { return context().tr("disk.title"); }

QString DiskAnalyzerPage::subtitleFor(const Facts& f) const {
    if (!f.hasResult()) return context().tr("disk.subtitle");
    if (const std::int64_t saved = store().savedAt(); saved > 0) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(saved);
        const QLocale locale = context().loc().language() == QLatin1String("fa") ? QLocale(QLocale::Persian, QLocale::Iran)
                                                                                 : QLocale(QLocale::English, QLocale::UnitedStates);
        // A map saved today shows the time alone; an older one gets its date in front, so that
        // 14:05 from yesterday is not taken for today's.
        QString when = locale.toString(at.time(), QStringLiteral("HH:mm"));
        if (at.date() != QDate::currentDate()) when = fmtDate(saved, context().loc()) + QLatin1Char(' ') + when;
        return context().tr("disk.savedAsOf", {{"time", when}});
    }
    // Relies on hasResult() meaning that the store's result is not null.
    const DiskNode& root = *store().state().result;
    return fmtBytes(root.size, context().loc()) + factSeparator(context().loc()) +
           trCount("common.files", root.files, context().loc());
}

QWidget* DiskAnalyzerPage::headerTrailing(const Facts& f) {
    VLContext& c = context();
    auto* trailing = new QWidget();
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* pill = new FolderPill(c, root_, [this] { chooseFolder(); });
    pill->setEnabledFlag(!f.busy());
    pill->setAccessibleName(c.tr("common.chooseFolder"));
    row->addWidget(pill);
    // The button goes with the header that held it, so the pointer is cleared first and stays null
    // when there is no result to export.
    export_ = nullptr;
    if (f.hasResult()) {
        auto* again = new GhostButton(c.theme(), c.tr("disk.analyze"));
        again->setSmall(true);
        again->setIcon(Icon::refresh);
        // While busy the button is still there but has no action, so a second walk cannot be
        // started from it.
        if (!f.busy()) again->setAction([this] { analyze(); });
        row->addWidget(again);
        DiskNotifier& disk = store();
        // Exports the store's state at the time of the click, which knows nothing of the
        // drill-down: the folder in view does not narrow it.
        export_ = new ExportButton(c, QStringLiteral("disk-usage"),
                                   [&disk](exports::Format format) { return exports::diskTree(disk.state(), format); });
        row->addWidget(export_);
    }
    return trailing;
}

// Trees are compared by pointer: the same one only has its ticks trimmed, a different one rebuilds
// the stack. The place to return to must be noted from the old stack before tree_ lets go of its
// nodes.
void DiskAnalyzerPage::syncControls(const Facts&) {
    // A new answer starts the drill-down afresh. Without one (a failed re-analysis, another folder chosen)
    // the last tree goes too: the page then offers the analysis again, with the error when there is one.
    const auto& result = store().state().result;
    // Asks the store for its status, not facts(), which calls a saved map done: the search stays
    // hidden while the walk that checks such a map is scanning.
    searchRow_->setVisible(result != nullptr && store().state().status != ScanStatus::scanning);
    // A page opened anew starts at the top, and a delete may have taken the folder shown: what was ticked
    // in a folder no longer in view is unticked.
    if (result == tree_) return keepTicksInSight();
    // The walk that checked a saved map replaces it: the folder in view stays, as after a delete.
    if (tree_ && result && checkingSaved_ && placeBeforeDelete_.empty())
        for (const DiskNode* node : stack_) placeBeforeDelete_.push_back(node->path);
    // Changed only after the test above, which needs to know whether the tree being replaced was a
    // saved one.
    checkingSaved_ = store().savedAt() > 0;
    tree_ = result;
    // The old pointers may dangle once tree_ has changed, so they go at once.
    stack_.clear();
    if (tree_) stack_ = {tree_.get()};
    // After a delete the tree is the one before without what went: the same folder stays in view, or the
    // nearest one above it that is still there.
    if (tree_ && !placeBeforeDelete_.empty() && placeBeforeDelete_.front() == tree_->path) {
        // Entry 0 is the root, already compared above. If the place was /home, /home/a, /home/a/b
        // and b was deleted, a is found and pushed, b is not, and the loop ends with a in view.
        for (std::size_t i = 1; i < placeBeforeDelete_.size(); ++i) {
            const DiskNode* next = nullptr;
            for (const DiskNode& child : stack_.back()->children)
                if (!child.isOther && child.path == placeBeforeDelete_[i]) next = &child;
            // A folder left without children is not entered either, as in open().
            if (next == nullptr || next->children.empty()) break;
            stack_.push_back(next);
        }
    }
    // Cleared even when the root did not match, so a place is used once and cannot steer a later,
    // unrelated tree.
    placeBeforeDelete_.clear();
    keepTicksInSight();
    searchChanged(search_->text());  // the matches point into the tree that was
}

QString DiskAnalyzerPage::scanningTitle() const { return context().tr("disk.scanningHint", {{"root", root_}}); }

// The old view may outlive this call, so the connection holds its own share of the tree until that
// view is destroyed. The copy has to be taken before shownTree_ is reset.
void DiskAnalyzerPage::bodyReplaced() {
    if (QWidget* old = bodyView())
        QObject::connect(old, &QObject::destroyed, [keep = shownTree_] {});  // its treemap points into it
    shownTree_.reset();
    // These belong to the outgoing view. makeBody() sets them again only when it shows a tree,
    // which is why the other methods test them for null.
    treemap_ = nullptr;
    unreadable_ = nullptr;
    listModel_ = nullptr;
    list_ = nullptr;
}

QWidget* DiskAnalyzerPage::makeBody(Phase phase) {
    VLContext& c = context();
    if (phase == Phase::hero || stack_.empty()) {
        auto* start = new GradientButton(c.theme(), c.tr("disk.analyze"), vl::brandGradient({}));
        start->setBig(true);
        start->setIcon(Icon::radar);
        // Without a folder there is nothing to analyse and the button gets no action; bodyKey()
        // changes once a root is set.
        if (!root_.isEmpty()) start->setAction([this] { analyze(); });
        return new HeroState(c, Icon::pieChart, c.tr("disk.title"), c.tr("disk.subtitle"), start, heroError());
    }
    // The treemap and the list model are handed nodes of this tree, so it must live as long as
    // they do, even after tree_ moves on.
    shownTree_ = tree_;
    auto* view = new QWidget();
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* unreadable = new UnreadableNote(c);
    unreadable->setUnreadable(store().state().notes.unreadable);
    // The note is made anew for each folder, so its open state is kept in the page and put back
    // here.
    unreadable->setOpen(unreadableOpen_);
    unreadable->onOpenChanged([this](bool open) { unreadableOpen_ = open; });
    unreadable_ = unreadable;
    column->addWidget(unreadable);
    column->addWidget(breadcrumb());
    auto reveal = [this](const DiskNode& n) {
        if (!n.path.empty()) context().stores().native().reveal(n.path);
    };
    // Goes to the entry before the last: with three folders on the stack that is index 1. At the
    // root it does nothing.
    auto up = [this] {
        if (stack_.size() > 1) goBackTo(stack_.size() - 2);
    };
    auto tick = [this](const DiskNode& n) { toggle(n); };
    const auto& selection = store();
    // One test serves both the map and the list, so they cannot disagree on what is ticked.
    auto ticked = [&selection](const DiskNode& n) { return selection.state().selected.contains(n.path); };
    treemap_ = new Treemap(
        c, *stack_.back(),
        [this](const DiskNode& n) {
            // A folder opens; a file has nothing inside, so a click shows its row in the list. Ticking is
            // Ctrl+click or Space, as in the list.
            if (n.isDir && !n.children.empty()) open(n);
            else if (list_ != nullptr) list_->showRow(n.path);
        },
        reveal, up);
    treemap_->setSelection(ticked, tick);
    // Owned by the view, so the model goes when the view does.
    listModel_ = new DiskListModel(c, ticked, view);
    listModel_->setFolder(stack_.back());
    list_ = new DiskListView(c, listModel_, tick, [this](const DiskNode& n) { open(n); }, reveal, up);
    list_->setAccessibleName(c.tr("disk.listName", {{"name", QString::fromStdString(stack_.back()->name)}}));
    auto* side = new QHBoxLayout();
    side->setSpacing(12);
    side->addWidget(new GlassCard(c.theme(), treemap_, 10), 1);
    side->addWidget(new GlassCard(c.theme(), list_, 6), 1);
    column->addLayout(side, 1);
    auto* hint = new ThemedLabel(c.tr("disk.clickHint"), TextRole::faint, uiFont(9), c.theme());
    hint->setWordWrap(true);  // a narrow window or a longer language wraps it rather than cutting it off
    column->addWidget(hint);
    return view;
}

// Builds one chip for each folder on the stack, with a chevron between neighbours, and puts the
// strip in a scroller so that a deep path does not widen the page.
QWidget* DiskAnalyzerPage::breadcrumb() {
    auto* strip = new QWidget();
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    const Localization& loc = context().loc();
    Theme& theme = context().theme();
    for (std::size_t i = 0; i < stack_.size(); ++i) {
        if (i > 0) {
            auto* chevron = new IconView(Icon::chevronRight, 16, theme.vl().textFaint);
            // The chevron points the way the trail reads.
            if (layoutDirection() == Qt::RightToLeft) chevron->setLayoutDirection(Qt::RightToLeft);
            row->addWidget(chevron);
        }
        const DiskNode& node = *stack_[i];
        auto* chip = new Chip2(theme, QString::fromStdString(node.name) + "  " + fmtBytes(node.size, loc), Chip2::Kind::link);
        chip->setIcon(i == 0 ? Icon::home : Icon::folder);
        chip->setSelected(i + 1 == stack_.size());
        // The index is captured by value, as the loop variable is gone by the time of a click. The
        // last chip does nothing, since goBackTo() ignores the folder shown.
        chip->setAction([this, i] { goBackTo(i); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    auto* scroller = new QScrollArea();
    scroller->setWidget(strip);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setFixedHeight(strip->sizeHint().height() + 10);
    scroller->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    // The newest entry in sight.
    QMetaObject::invokeMethod(scroller, [scroller] {
        // Runs from the event loop, because the bar has no settled range until the strip has been
        // laid out. With the scroller as context object, the call is dropped if the scroller is
        // deleted first.
        QScrollBar* bar = scroller->horizontalScrollBar();
        bar->setValue(scroller->layoutDirection() == Qt::RightToLeft ? bar->minimum() : bar->maximum());
    }, Qt::QueuedConnection);
    return scroller;
}

}  // namespace velarin::app
