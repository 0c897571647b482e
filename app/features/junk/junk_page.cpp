#include "app/features/junk/junk_page.h"

#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/features/junk/junk_results.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/screen_parts.h"
#include "app/views/ui/slot_view.h"

namespace velarin::app {

JunkPage::JunkPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* head = new QWidget();
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(12);
    header_ = new SlotView(head);
    banner_ = new DeleteBannerSlot(context_, [this] { sync(); }, head);
    stopped_ = new SlotView(head);
    deleteError_ = new ScanErrorText(context, head);
    for (QWidget* w : std::initializer_list<QWidget*>{header_, banner_, deleteError_, stopped_}) headColumn->addWidget(w);
    body_ = new SlotView();
    bar_ = new SlotView();
    auto* scaffold = new PageScaffold(head, scrollingBody(body_, context.theme()), nullptr, this);
    scaffold->layout()->addWidget(bar_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    StoreRegistry& stores = context.stores();
    QObject::connect(&stores.junk(), &Store::changed, this, [this] { sync(); });
    QObject::connect(&stores.settings(), &Store::changed, this, [this] { sync(); });
    sync();
}

JunkResults* JunkPage::results() const { return dynamic_cast<JunkResults*>(body_->view()); }
ScanningView* JunkPage::scanningView() const { return dynamic_cast<ScanningView*>(body_->view()); }
HeroState* JunkPage::hero() const { return dynamic_cast<HeroState*>(body_->view()); }
QString JunkPage::scanError() const { return heroError_ ? heroError_->text() : QString(); }
SelectionBar* JunkPage::bar() const { return dynamic_cast<SelectionBar*>(bar_->view()); }
ResultBanner* JunkPage::banner() const { return banner_->banner(); }
QString JunkPage::deleteError() const { return deleteError_->text(); }

void JunkPage::flip(const std::string& id) {
    expanded_ = expanded_ == id ? std::string() : id;
    if (JunkResults* shown = results()) shown->setExpanded(expanded_);
}

void JunkPage::sync() {
    const auto& s = context_.stores().junk().state();
    const bool hasResults = s.status != ScanStatus::scanning && s.result && !s.result->categories.empty();
    syncHeader(hasResults);
    banner_->sync(s.lastFreed, s.lastFailed, s.error, {s.lastDeleteCancelled, s.lastRemoved, s.lastLeft});
    // A delete that failed as a whole has no failed paths for the banner to count; its error shows here.
    const bool deleting = s.status == ScanStatus::done || s.status == ScanStatus::cleaning;
    deleteError_->setError(deleting && s.error && s.lastFailed == 0 ? std::optional(QString::fromStdString(*s.error))
                                                                    : std::nullopt);
    stopped_->set(hasResults && s.cancelled ? (stopped_->view() ? stopped_->view() : ResultBanner::stopped(context_))
                                            : nullptr);
    syncBody();
    syncBar(hasResults);
}

void JunkPage::syncHeader(bool hasResults) {
    const auto& s = context_.stores().junk().state();
    const QString subtitle = hasResults ? context_.tr("junk.found", {{"size", fmtBytes(s.result->total, context_.loc())}})
                                        : context_.tr("junk.subtitle");
    if (header_->view() && subtitle == subtitle_ && hasResults == headerHasRescan_) return;
    subtitle_ = subtitle;
    headerHasRescan_ = hasResults;
    JunkNotifier& junk = context_.stores().junk();
    QWidget* rescan = hasResults ? rescanButton(context_, [&junk] { junk.scan(); }) : nullptr;
    header_->set(new SectionHeader(context_.theme(), context_.tr("junk.title"), subtitle, rescan));
}

void JunkPage::syncBody() {
    JunkNotifier& junk = context_.stores().junk();
    const auto& s = junk.state();
    const Body kind = s.status == ScanStatus::scanning ? Body::scanning
                      : !s.result                      ? Body::hero
                      : s.result->categories.empty()   ? Body::allClear
                                                       : Body::results;
    const bool same = kind == bodyKind_ && (kind != Body::results || shownReport_ == s.result);
    if (!same) {
        bodyKind_ = kind;
        shownReport_.reset();
        heroError_ = nullptr;
        switch (kind) {
        case Body::none: break;
        case Body::scanning:
            body_->set(new ScanningView(context_, context_.tr("junk.scanningHint"), [&junk] { junk.cancel(); }));
            break;
        case Body::hero: {
            auto* extra = new QWidget();
            auto* column = new QVBoxLayout(extra);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            heroError_ = new ScanErrorText(context_, extra);
            column->addWidget(heroError_);
            auto* hint = new ThemedLabel(platformPermissionHint(context_.loc()), TextRole::faint, uiFont(9), context_.theme(), extra);
            hint->setAlignment(Qt::AlignCenter);
            hint->setWordWrap(true);
            hint->setFixedWidth(520);
            hint->setMinimumHeight(hint->heightForWidth(520));
            column->addWidget(hint);
            body_->set(new HeroState(context_, Icon::autoDelete, context_.tr("junk.title"), context_.tr("junk.subtitle"),
                                     scanButton(context_, [&junk] { junk.scan(); }), extra));
            break;
        }
        case Body::allClear:
            body_->set(emptyResultHero(context_, s.cancelled, Icon::verified, context_.tr("common.allClear"),
                                       context_.tr("common.nothingFound"),
                                       rescanButton(context_, [&junk] { junk.scan(); }, /*small=*/false)));
            break;
        case Body::results: {
            shownReport_ = s.result;
            NativeBridge& native = context_.stores().native();
            JunkActions actions{[this](const std::string& id) { flip(id); },
                                [&junk](const JunkCategory& c) { junk.toggleCategory(c); },
                                [&junk](const std::string& path) { junk.toggle(path); },
                                [&native](const std::string& path) { (void)native.reveal(path); }};
            auto* results = new JunkResults(context_, *s.result, actions,
                                            [&junk](const std::string& path) { return junk.state().selected.contains(path); });
            body_->set(results);
            results->setExpanded(expanded_);
            break;
        }
        }
    }
    if (auto* scanning = scanningView()) scanning->setProgress(s.progress);
    if (heroError_)
        heroError_->setError(s.status == ScanStatus::error && s.error ? std::optional(QString::fromStdString(*s.error))
                                                                      : std::nullopt);
    if (JunkResults* shown = results()) shown->setSelection(s.selected);
}

void JunkPage::syncBar(bool hasResults) {
    JunkNotifier& junk = context_.stores().junk();
    const auto& s = junk.state();
    if (!hasResults) {
        barLabel_.clear();
        bar_->set(nullptr);
        return;
    }
    const std::int64_t bytes = junk.selectedBytes();
    const QString label = context_.tr("junk.cleanSelected", {{"size", fmtBytes(bytes, context_.loc())}});
    if (!bar() || label != barLabel_) {
        barLabel_ = label;
        auto* bar = new SelectionBar(
            context_, label, [this] { clean(); }, [&junk] { junk.setSelected({}); },
            [&junk] {
                OrderedSet all;
                if (junk.state().result)
                    for (const JunkCategory& c : junk.state().result->categories)
                        for (const FileItem& item : c.items) all.insert(item.path);
                junk.setSelected(std::move(all));
            });
        named(&bar->actionButton(), label);
        bar_->set(bar);
    }
    bar()->setSelection(static_cast<std::int64_t>(s.selected.size()), bytes, s.status == ScanStatus::cleaning);
}

void JunkPage::clean() {
    JunkNotifier& junk = context_.stores().junk();
    const std::int64_t bytes = junk.selectedBytes();
    const auto count = static_cast<std::int64_t>(junk.state().selected.size());
    const Settings settings = context_.stores().settings().state();
    auto run = [this, &junk, toTrash = settings.toTrash] {
        banner_->reopen();
        (void)junk.deleteSelected(toTrash).then(this, [this, &junk](const DeleteResult& result) {
            if (result.cancelled)
                showToast(context_, context_.tr("common.deleteCancelled", {{"removed", fmtCount(junk.state().lastRemoved, context_.loc())},
                                                                           {"left", fmtCount(junk.state().lastLeft, context_.loc())}}));
            else if (result.freed > 0)
                showToast(context_, context_.tr("junk.done", {{"size", fmtBytes(result.freed, context_.loc())}}));
            if (!result.inTrash.empty()) (void)showTrashWarning(context_, result);
        });
    };
    if (!settings.confirmDeletes) return run();
    (void)confirmDelete(context_, bytes, count, settings.toTrash).then(this, [run](bool yes) {
        if (yes) run();
    });
}

}  // namespace velarin::app
