/*
 * Shows the installed applications with search and filters, opens a side panel for the pressed one
 * and carries its uninstall from question to outcome. Changes of the application store and of the
 * filters go through sync(), which derives header, tools and body from the store's state. The
 * choice (selected_) and the panel (panel_, detail_) are kept apart: a new scan drops the panel
 * but keeps the choice, so the panel can return with the next list. An uninstall runs in its own
 * store and may finish after the panel or the page is gone, so its callbacks check both before
 * using them.
 */
#include "app/features/apps/uninstaller_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "app/core/format/format.h"
#include "app/core/stores/store_registry.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/screen_parts.h"
#include "app/views/ui/search_field.h"
#include "app/views/ui/slot_view.h"

namespace velarin::app {
namespace {

constexpr int kPanelGap = 16;
constexpr int kPanelMs = 240;
constexpr int kSearchWidth = 300;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The panel's width moves between `from` and `to`; without motion it jumps. `finished` runs at the end.
void animateWidth(QWidget* panel, int from, int to, const Theme& theme, std::function<void()> finished = {}) {
    // A hidden panel jumps as well. On this path `finished` runs before the function returns, so
    // callers must have their own state in order before calling.
    if (stillFrames() || theme.reducedMotion() || !panel->isVisible()) {
        panel->setFixedWidth(to);
        if (finished) finished();
        return;
    }
    // The panel is the animation's parent, so deleting the panel halfway ends the animation too;
    // otherwise the animation deletes itself when it stops.
    auto* animation = new QVariantAnimation(panel);
    animation->setDuration(kPanelMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, panel,
                     [panel](const QVariant& width) { panel->setFixedWidth(width.toInt()); });
    if (finished) QObject::connect(animation, &QVariantAnimation::finished, panel, std::move(finished));
    // Set before the start, so that the panel does not show at another width before the first
    // step.
    panel->setFixedWidth(from);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QString failedCount(VLContext& context, std::size_t count) {
    return trCount("common.failedCount", static_cast<std::int64_t>(count), context.loc());
}

}  // namespace

// Ends in one of three ways: toasts for a success, an error inside the panel when it still shows
// the same application, or an error toast when it does not. `panel` may be null.
void reportUninstall(VLContext& context, const UninstallState& outcome, AppDetail* panel) {
    if (!outcome.app) return;
    const AppInfo& app = *outcome.app;
    if (outcome.status == UninstallState::Status::succeeded && outcome.result) {
        const DeleteResult& result = *outcome.result;
        showToast(context, context.tr("apps.done", {{"name", qs(app.name)}}));
        // A success can still carry items that could not be removed; they get a message of their
        // own after the first one.
        if (!result.failed.empty()) showToast(context, failedCount(context, result.failed.size()), true);
        if (!result.inTrash.empty()) (void)showTrashWarning(context, result);
        return;
    }
    if (outcome.status != UninstallState::Status::failed) return;
    QString reason;
    // The host's own error text wins. A result with an empty error and 3 failed items gives the
    // count of 3 instead; without a result, the outcome's error is used, or an empty text when
    // there is none.
    if (outcome.result) reason = outcome.result->error.empty() ? failedCount(context, outcome.result->failed.size()) : hostText(outcome.result->error, context.loc());
    else reason = qs(outcome.error.value_or(std::string()));
    // The user may have opened another application while this one was being removed, and its panel
    // must not show this error.
    if (panel && sameApp(panel->app(), app)) {
        panel->setError(reason);
        return;
    }
    // The panel was closed meanwhile: the outcome still has to reach the user.
    showToast(context, context.tr("apps.notUninstalled", {{"name", qs(app.name)}, {"reason", reason}}), true);
}

// The model belongs to the page and not to the list view, so the decoded icons and the rows
// outlast the views that syncBody() builds and replaces.
UninstallerPage::UninstallerPage(VLContext& context, QWidget* parent)
    : QWidget(parent), context_(context), model_(new AppListModel(context.loc(), context.tr("apps.systemApp"), this)) {
    Theme& theme = context.theme();
    auto* head = new QWidget();
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(12);
    header_ = new SlotView(head);
    headColumn->addWidget(header_);

    tools_ = new QWidget(head);
    auto* toolRow = new QHBoxLayout(tools_);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(10);
    search_ = new SearchField(theme, context.tr("common.searchHint"), context.tr("a11y.clearSearch"), tools_);
    search_->setFixedWidth(kSearchWidth);
    // setQuery() can also be called from code and then writes to this field, which fires this
    // signal again; the second call ends at once because query_ is already set.
    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    toolRow->addWidget(search_);
    hideChip_ = named(new Chip2(theme, context.tr("apps.hideApple"), tools_), context.tr("apps.hideApple"));
    hideChip_->setIcon(Icon::shield);
    hideChip_->setSelected(hideSystem_);
    hideChip_->setAction([this] { setHideSystemApps(!hideSystem_); });
    toolRow->addWidget(hideChip_);
    appsChip_ = named(new Chip2(theme, context.tr("apps.filterApplications"), tools_), context.tr("apps.filterApplications"));
    packagesChip_ = named(new Chip2(theme, context.tr("apps.filterAllPackages"), tools_), context.tr("apps.filterAllPackages"));
    appsChip_->setAction([this] { setShowAllPackages(false); });
    packagesChip_->setAction([this] { setShowAllPackages(true); });
    appsChip_->setSelected(true);
    toolRow->addWidget(appsChip_);
    toolRow->addWidget(packagesChip_);
    toolRow->addStretch(1);
    headColumn->addWidget(tools_);

    body_ = new SlotView();
    auto* scaffold = new PageScaffold(head, body_, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(find, &QShortcut::activated, this, [this] {
        // The shortcut still works when the tools are hidden, so the test keeps focus from going
        // to a field that is not shown.
        if (!searchShown()) return;
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    // A text field keeps Delete for its text; everywhere else on the page it uninstalls.
    auto* remove = new QShortcut(QKeySequence::Delete, this);
    remove->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(remove, &QShortcut::activated, this, [this] { uninstallSelected(); });

    StoreRegistry& stores = context.stores();
    AppsNotifier& apps = stores.apps();
    QObject::connect(&apps, &Store::changed, this, [this] { sync(); });
    // An uninstall's progress concerns just the open panel, so the list and header are not synced
    // here.
    QObject::connect(&stores.uninstall(), &Store::changed, this, [this] {
        if (detail_) detail_->showUninstall(context_.stores().uninstall().state());
    });
    sync();
    // The first visit lists at once, after the first frame; later visits reuse the list.
    QTimer::singleShot(0, this, [&apps] {
        // Read when the timer fires, so a scan begun in between is not started twice. A failed
        // scan that left no result is tried again on the next visit.
        const auto& s = apps.state();
        if (!s.result && !s.isBusy()) apps.scan();
    });
}

HeroState* UninstallerPage::hero() const { return dynamic_cast<HeroState*>(body_->view()); }
ScanningView* UninstallerPage::scanningView() const { return dynamic_cast<ScanningView*>(body_->view()); }
QString UninstallerPage::scanError() const { return heroError_ ? heroError_->text() : QString(); }
// isHidden() asks about the widget's own flag, so the answer holds even while the whole page is
// off screen; isVisible() would then say no.
bool UninstallerPage::searchShown() const { return !tools_->isHidden(); }
bool UninstallerPage::nothingFoundShown() const { return nothingFound_ && !nothingFound_->isHidden(); }

std::vector<AppInfo> UninstallerPage::visibleApps() const {
    std::vector<AppInfo> visible;
    // The model keeps its rows from the last listing during a new scan, so the kind of body
    // decides whether they count as visible.
    if (bodyKind_ != Body::list) return visible;
    for (int row = 0; row < model_->rowCount(); ++row) visible.push_back(model_->app(row));
    return visible;
}

void UninstallerPage::setQuery(const QString& query) {
    if (query == query_) return;
    // Stored before the field is written, which is what stops the signal's second call at the test
    // above.
    query_ = query;
    if (search_->text() != query) search_->setText(query);
    sync();
}

void UninstallerPage::setHideSystemApps(bool hide) {
    hideSystem_ = hide;
    hideChip_->setSelected(hide);
    sync();
}

void UninstallerPage::setShowAllPackages(bool all) {
    allPackages_ = all;
    appsChip_->setSelected(!all);
    packagesChip_->setSelected(all);
    sync();
}

void UninstallerPage::press(const AppInfo& app) {
    if (selected_ && sameApp(*selected_, app)) {
        // `app` may refer to the value inside selected_, as it does when the panel's close button
        // comes here. After the reset it must not be read again.
        selected_.reset();
        closeDetail();
    } else {
        selected_ = app;
        openDetail();
    }
    markOpen();
}

void UninstallerPage::uninstallSelected() {
    // With no panel open, the keyboard's current row is opened first. The new panel then holds the
    // request until its leftovers have loaded, so one press of Delete is enough.
    if (!selected_ && list_ && list_->currentIndex().isValid()) press(model_->app(list_->currentIndex().row()));
    if (detail_) detail_->uninstall();
}

void UninstallerPage::sync() {
    const auto& s = context_.stores().apps().state();
    // A new scan may keep the previous result in the state, and it must not be shown meanwhile.
    // This flag also guards the places below and in syncHeader() that dereference the result.
    const bool hasResults = s.result && s.status != ScanStatus::scanning;
    syncHeader(hasResults);
    tools_->setVisible(hasResults);
    // The choice is offered only where the host lists packages of their own (Debian-based systems).
    const bool anyPackage = hasResults && std::any_of(s.result->begin(), s.result->end(),
                                                      [](const AppInfo& app) { return app.packageOnly; });
    appsChip_->setVisible(anyPackage);
    packagesChip_->setVisible(anyPackage);
    syncBody();
}

void UninstallerPage::syncHeader(bool hasResults) {
    const Localization& loc = context_.loc();
    QString subtitle = context_.tr("apps.subtitle");
    if (hasResults) {
        std::int64_t bytes = 0, count = 0;
        // Counted from the store and not from the model, because the header is synced before the
        // body and the model may still hold the previous list or filter. Two shown applications of
        // 200 MB and 50 MB give a count of 2 and 250 MB.
        for (const AppInfo& app : *context_.stores().apps().state().result)
            if (appShown(app, query_, hideSystem_, allPackages_)) {
                bytes += app.size;
                ++count;
            }
        // "All packages" lists libraries and tools beside the applications: they are counted as packages.
        subtitle = trCount(allPackages_ ? "apps.countPackages" : "apps.count", count, loc, {{"size", fmtBytes(bytes, loc)}});
    }
    // sync() runs on each change of the store, progress included; building a new header each time
    // would replace the rescan button for nothing.
    if (header_->view() && subtitle == subtitle_ && hasResults == headerHasRescan_) return;
    subtitle_ = subtitle;
    headerHasRescan_ = hasResults;
    AppsNotifier& apps = context_.stores().apps();
    QWidget* rescan = hasResults ? rescanButton(context_, [&apps] { apps.scan(); }) : nullptr;
    header_->set(new SectionHeader(context_.theme(), context_.tr("apps.title"), subtitle, rescan));
}

void UninstallerPage::syncBody() {
    AppsNotifier& apps = context_.stores().apps();
    const auto& s = apps.state();
    // A running scan comes first. After a failed scan the earlier result, if there is one, stays
    // on show as a list; the start view with its error appears only when there is none.
    const Body kind = s.status == ScanStatus::scanning ? Body::scanning : !s.result ? Body::hero : Body::list;
    if (kind == Body::scanning && bodyKind_ == kind) {
        // The running count moves in place.
        if (ScanningView* view = scanningView()) {
            view->setProgress(s.progress);
            view->setLabel(s.progress ? std::optional(fmtCount(s.progress->count, context_.loc())) : std::nullopt);
        }
        return;
    }
    if (kind == Body::hero && bodyKind_ == kind && heroError_) {
        // Only the error text can differ while this view stays, so it is updated in place, and
        // cleared when the state no longer reports an error.
        heroError_->setError(s.status == ScanStatus::error && s.error ? std::optional(qs(*s.error)) : std::nullopt);
        return;
    }
    if (kind == Body::list && bodyKind_ == kind) {
        syncList();
        return;
    }
    bodyKind_ = kind;
    // These point into the view about to be replaced, so they are cleared first; the case that
    // needs one sets it again.
    heroError_ = nullptr;
    list_ = nullptr;
    nothingFound_ = nullptr;
    if (kind != Body::list) {
        // The panel goes with the list; it comes back with the next listing if its app is still there.
        dropPanel();
        split_ = nullptr;
    }
    switch (kind) {
    case Body::none: break;
    case Body::scanning: {
        auto* view = new ScanningView(context_, context_.tr("common.loading"), {},
                                      s.progress ? std::optional(fmtCount(s.progress->count, context_.loc())) : std::nullopt);
        view->setProgress(s.progress);
        body_->set(view);
        break;
    }
    case Body::hero: {
        heroError_ = new ScanErrorText(context_);
        heroError_->setError(s.status == ScanStatus::error && s.error ? std::optional(qs(*s.error)) : std::nullopt);
        body_->set(new HeroState(context_, Icon::apps, context_.tr("apps.title"), context_.tr("apps.subtitle"),
                                 scanButton(context_, [&apps] { apps.scan(); }), heroError_));
        break;
    }
    case Body::list: buildList(); break;
    }
}

void UninstallerPage::buildList() {
    Theme& theme = context_.theme();
    auto* rowsBox = new QWidget();
    auto* rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    list_ = new AppListView(theme, context_.loc(), model_);
    list_->setAccessibleName(context_.tr("apps.title"));
    // The row is turned into an application at the moment of the press, because filters renumber
    // the rows.
    list_->setPress([this](int row) { press(model_->app(row)); });
    rowsColumn->addWidget(list_, 1);
    auto* none = new ThemedLabel(context_.tr("common.nothingFound"), TextRole::faint, uiFont(10), theme);
    none->setAlignment(Qt::AlignCenter);
    none->setMinimumHeight(80);
    nothingFound_ = none;
    rowsColumn->addWidget(none);
    rowsColumn->addStretch(0);
    auto* card = new GlassCard(theme, rowsBox, 8);
    card->setAccessibleName(context_.tr("apps.title"));

    auto* split = new QWidget();
    auto* line = new QHBoxLayout(split);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(card, 1);
    // A panel kept from before the list went (a new listing) comes back beside the new list.
    QWidget* kept = panel_;
    if (kept) kept->setParent(nullptr);
    split_ = line;
    body_->set(split);
    if (kept) {
        split_->addWidget(kept);
        kept->show();
    }
    // Comes last, because it can reopen the panel of the application chosen before the scan, and
    // openDetail() needs split_ and list_ in place.
    syncList();
}

// The rows follow the store's list and the filters; an application gone from the list takes its panel.
void UninstallerPage::syncList() {
    const auto& s = context_.stores().apps().state();
    // Setting the list decodes its icons and resets the model, so it is skipped when the store's
    // list is the one already held, as after a change of filter.
    if (!model_->holds(*s.result)) model_->setApps(*s.result);
    model_->setFilter(query_, hideSystem_, allPackages_);
    // Checked against the full result and not the shown rows: an application that the search
    // merely hides keeps its panel.
    if (selected_ && !std::ranges::any_of(*s.result, [this](const AppInfo& a) { return sameApp(a, *selected_); })) {
        selected_.reset();
        dropPanel();
    }
    // After a new scan the choice is still set but its panel was dropped; this builds it again.
    if (selected_ && !panel_) openDetail();
    const bool any = model_->rowCount() > 0;
    list_->setVisible(any);
    nothingFound_->setVisible(!any);
    markOpen();
}

void UninstallerPage::markOpen() {
    // rowOf() gives -1 for a chosen application that the filters hide, so no row is marked while
    // its panel stays open.
    if (list_) list_->showOpen(selected_ ? model_->rowOf(*selected_) : -1);
}

void UninstallerPage::dropPanel() {
    // Cleared first, so that nothing reaches the panel while it waits for deletion. The panel is
    // hidden at once to give up its place in the row, and deleteLater() lets a call coming from
    // one of its own buttons finish.
    detail_ = nullptr;
    if (panel_) {
        panel_->hide();
        panel_->deleteLater();
    }
    panel_ = nullptr;
}

void UninstallerPage::openDetail() {
    if (!split_ || !selected_) return;
    // Has to be read before dropPanel(), which clears panel_. It separates a first opening, which
    // slides in, from a switch to another application, which does not.
    const bool appearing = panel_ == nullptr;
    dropPanel();
    // The gap on the panel's leading side, the list's side of it.
    auto* holder = new QWidget();
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addSpacing(kPanelGap);
    // The model drops the icon bytes from its records, so the choice copied from there carries
    // none; the decoded image is fetched separately.
    detail_ = new AppDetail(context_, *selected_, model_->iconOf(*selected_));
    QPointer<UninstallerPage> self(this);
    detail_->setClose([self] {
        if (self && self->selected_) self->press(*self->selected_);
    });
    // The application is copied, because selected_ may change or be cleared before the callback
    // runs.
    detail_->setUninstall([self, app = *selected_](const std::vector<FileItem>& leftovers) {
        if (self) self->confirmUninstall(app, leftovers);
    });
    // The new panel is told the store's present state at once; waiting for the next change would
    // leave the button wrong while an uninstall is already running.
    detail_->showUninstall(context_.stores().uninstall().state());
    line->addWidget(detail_);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // A replacement takes the full 360 + 16 = 376 pixels at once, so the list does not jump; a
    // first panel starts at 0.
    holder->setFixedWidth(appearing ? 0 : AppDetail::kWidth + kPanelGap);
    panel_ = holder;
    split_->addWidget(holder);
    // Shown before the animation, because animateWidth() jumps to the end for a widget that is not
    // visible.
    holder->show();
    if (appearing) animateWidth(holder, 0, AppDetail::kWidth + kPanelGap, context_.theme());
}

void UninstallerPage::closeDetail() {
    if (!panel_) return;
    // Both pointers are released before the slide ends: store changes and Delete no longer reach
    // the closing panel, and a press in the meantime opens a new one as a first opening.
    detail_ = nullptr;
    QPointer<QWidget> closing(std::exchange(panel_, nullptr));
    animateWidth(closing, closing->width(), 0, context_.theme(), [closing] {
        if (closing) closing->deleteLater();
    });
}

void UninstallerPage::confirmUninstall(const AppInfo& app, const std::vector<FileItem>& leftovers) {
    UninstallNotifier& store = context_.stores().uninstall();
    // One uninstall at a time: while the store is busy, the request is dropped without a question.
    if (store.state().isBusy()) return;
    // An application of 300 MB with leftovers of 20 MB and 5 MB makes a total of 325 MB and,
    // counting the application itself, 3 items.
    std::int64_t total = app.size;
    for (const FileItem& item : leftovers) total += item.size;
    // The application is one of the items that go.
    const auto count = static_cast<std::int64_t>(leftovers.size()) + 1;
    const Localization& loc = context_.loc();
    // The outcome callback may run with the page gone, so it captures the context itself and does
    // not go through this page's member.
    VLContext& context = context_;
    // Read once, so that what the question says and what the store then does agree even if the
    // setting changes while the question is open.
    const bool toTrash = context.stores().settings().state().toTrash;
    QString body = trCount("apps.uninstallConfirmBody", count, loc, {{"size", fmtBytes(total, loc)}});
    // A package manager removes it: the user sees the command before saying yes. Isolated, so that it
    // reads left to right inside a Persian sentence.
    if (!app.removeCommand.empty())
        body += QChar(u'\n') + context.tr("apps.willRun", {{"command", QChar(0x2066) + qs(app.removeCommand) + QChar(0x2069)}});
    QPointer<UninstallerPage> self(this);
    // Always asked, whatever the setting for deletes says: an application is more than a file.
    QStringList names{qs(app.name)};  // the application first, then its leftovers
    for (const FileItem& item : leftovers) {
        // The question names at most three items: with five leftovers it lists the application and
        // the first two, while the count still says 6.
        if (names.size() >= 3) break;
        names << qs(item.name);
    }
    (void)confirmDelete(context, total, count, toTrash, context.tr("apps.uninstallConfirm", {{"name", qs(app.name)}}), body,
                        names)
        .then(this, [self, &context, &store, app, leftovers, toTrash](bool yes) {
            // The answer comes later, when the page or panel may be closed or show another
            // application; the yes then no longer applies and nothing is removed. The test
            // compares applications and not panels, so a panel rebuilt for the same one still
            // counts.
            if (!yes || !self || !self->detail_ || !sameApp(self->detail_->app(), app)) return;
            // The store outlives the page: the outcome is reported even when the page has gone.
            store.uninstall(app, leftovers, toTrash).then(&store, [self, &context](const UninstallState& outcome) {
                // The panel is looked up when the uninstall ends, not when it starts, because it
                // may have been closed or rebuilt in between.
                reportUninstall(context, outcome, self ? self->detail_ : nullptr);
            });
        });
}

}  // namespace velarin::app
