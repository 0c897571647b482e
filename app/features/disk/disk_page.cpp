#include "app/features/disk/disk_page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/core/stores/store_registry.h"
#include "app/features/disk/treemap.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_notes.h"
#include "app/views/ui/scan_views.h"

namespace velarin::app {
namespace {

// A holder whose one view is swapped as the state changes.
QWidget* holder(QVBoxLayout*& column) {
    auto* box = new QWidget();
    column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    return box;
}

// Takes `old` out of sight at once and deletes it on the next turn: it may be the very view whose
// click led here. `keep` stays alive until then, for a view that points into it.
void retire(QWidget* old, std::shared_ptr<const DiskNode> keep) {
    if (old == nullptr) return;
    old->hide();
    QObject::connect(old, &QObject::destroyed, [keep = std::move(keep)] {});
    old->deleteLater();
}

}  // namespace

DiskAnalyzerPage::DiskAnalyzerPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    DiskNotifier& store = context.stores().disk();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* headerColumn = nullptr;
    header_ = holder(headerColumn);
    QWidget* body = holder(column_);
    outer->addWidget(new PageScaffold(header_, body));
    connect(&store, &Store::changed, this, [this] { sync(); });

    if (!store.lastRoot().empty()) {
        root_ = QString::fromStdString(store.lastRoot());
    } else {
        QPointer<DiskAnalyzerPage> self(this);
        context.stores().native().homeDir().then(this, [self](const std::string& home) {
            if (self && self->root_.isEmpty()) self->setRoot(QString::fromStdString(home));
        });
    }
    sync();
}

void DiskAnalyzerPage::setRoot(const QString& root) {
    root_ = root;
    rebuildHeader();
    if (body_ == Body::hero) rebuildBody();  // the analyse button waits for a root
}

void DiskAnalyzerPage::analyze() {
    if (root_.isEmpty()) return;
    context_.stores().disk().analyze(root_.toStdString());
}

void DiskAnalyzerPage::chooseFolder() {
    QPointer<DiskAnalyzerPage> self(this);
    context_.stores().native().pickFolder().then(this, [self](const std::optional<std::string>& picked) {
        if (self && picked && !picked->empty()) self->setRoot(QString::fromStdString(*picked));
    });
}

void DiskAnalyzerPage::open(const DiskNode& node) {
    if (!node.isDir || node.children.empty()) return;
    stack_.push_back(&node);
    rebuildBody();
}

void DiskAnalyzerPage::goBackTo(std::size_t index) {
    if (index + 1 >= stack_.size()) return;  // the last entry is where we are
    stack_.resize(index + 1);
    rebuildBody();
}

void DiskAnalyzerPage::sync() {
    const auto& state = context_.stores().disk().state();
    if (state.status == ScanStatus::scanning) newAnalysis_ = true;
    // A new answer starts the drill-down afresh; a failed re-analysis leaves the last tree on screen.
    if (state.result && (stack_.empty() || newAnalysis_)) {
        retire(treemap_ != nullptr ? bodyWidget_ : nullptr, tree_);
        if (treemap_ != nullptr) bodyWidget_ = nullptr, treemap_ = nullptr, body_ = Body::none;
        tree_ = std::make_shared<const DiskNode>(*state.result);
        stack_ = {tree_.get()};
        newAnalysis_ = false;
    }
    rebuildHeader();
    const Body wanted = state.status == ScanStatus::scanning ? Body::scanning : stack_.empty() ? Body::hero : Body::treemap;
    if (wanted == Body::scanning && body_ == Body::scanning) {
        scanning_->setProgress(state.progress);
        return;
    }
    if (wanted == body_ && wanted == Body::treemap) return;
    rebuildBody();
}

void DiskAnalyzerPage::rebuildHeader() {
    const auto& state = context_.stores().disk().state();
    const bool busy = state.isBusy();
    const bool showsResult = state.result && state.status != ScanStatus::scanning;
    QString subtitle = context_.tr("disk.subtitle");
    if (showsResult)
        subtitle = fmtBytes(state.result->size, context_.loc()) + factSeparator(context_.loc()) +
                   trCount("common.files", state.result->files, context_.loc());

    auto* trailing = new QWidget();
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* pill = new FolderPill(context_, root_, [this] { chooseFolder(); });
    pill->setEnabledFlag(!busy);
    pill->setAccessibleName(context_.tr("common.chooseFolder"));
    row->addWidget(pill);
    if (showsResult) {
        auto* again = new GhostButton(context_.theme(), context_.tr("disk.analyze"));
        again->setSmall(true);
        again->setIcon(Icon::refresh);
        again->setAction([this] { analyze(); });
        row->addWidget(again);
    }
    auto* header = new SectionHeader(context_.theme(), context_.tr("disk.title"), subtitle, trailing);
    QLayout* column = header_->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* old = item->widget()) retire(old, nullptr);
        delete item;
    }
    column->addWidget(header);
}

QWidget* DiskAnalyzerPage::breadcrumb() {
    auto* strip = new QWidget();
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    const Localization& loc = context_.loc();
    for (std::size_t i = 0; i < stack_.size(); ++i) {
        if (i > 0) {
            auto* chevron = new IconView(Icon::chevronRight, 16, context_.theme().vl().textFaint);
            // The chevron points the way the trail reads.
            if (layoutDirection() == Qt::RightToLeft) chevron->setLayoutDirection(Qt::RightToLeft);
            row->addWidget(chevron);
        }
        const DiskNode& node = *stack_[i];
        auto* chip = new Chip2(context_.theme(), QString::fromStdString(node.name) + "  " + fmtBytes(node.size, loc),
                               Chip2::Kind::link);
        chip->setIcon(i == 0 ? Icon::home : Icon::folder);
        chip->setSelected(i + 1 == stack_.size());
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
        QScrollBar* bar = scroller->horizontalScrollBar();
        bar->setValue(scroller->layoutDirection() == Qt::RightToLeft ? bar->minimum() : bar->maximum());
    }, Qt::QueuedConnection);
    return scroller;
}

void DiskAnalyzerPage::rebuildBody() {
    const auto& state = context_.stores().disk().state();
    // Keys that drilled in or out keep working in the next folder's treemap.
    const bool treemapHadFocus = treemap_ != nullptr && treemap_->hasFocus();
    const bool byKeyboard = treemapHadFocus && treemap_->keyboardFocus();
    retire(bodyWidget_, tree_);
    bodyWidget_ = nullptr;
    scanning_ = nullptr;
    treemap_ = nullptr;
    unreadable_ = nullptr;

    auto* view = new QWidget();
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (state.status == ScanStatus::scanning) {
        body_ = Body::scanning;
        scanning_ = new ScanningView(context_, context_.tr("disk.scanningHint", {{"root", root_}}),
                                     [this] { context_.stores().disk().cancel(); });
        scanning_->setProgress(state.progress);
        column->addWidget(scanning_);
    } else if (stack_.empty()) {
        body_ = Body::hero;
        auto* start = new GradientButton(context_.theme(), context_.tr("disk.analyze"), vl::brandGradient({}));
        start->setBig(true);
        start->setIcon(Icon::radar);
        if (!root_.isEmpty()) start->setAction([this] { analyze(); });
        auto* error = new ScanErrorText(context_);
        if (state.status == ScanStatus::error && state.error)
            error->setError(scanFailureText(context_, state.rootFailure, state.error));
        column->addWidget(new HeroState(context_, Icon::pieChart, context_.tr("disk.title"), context_.tr("disk.subtitle"),
                                        start, error));
    } else {
        body_ = Body::treemap;
        // A stopped analysis is a partial map, and one that could not read everything a floor: say so.
        if (state.cancelled && state.result) column->addWidget(ResultBanner::stopped(context_));
        auto* unreadable = new UnreadableNote(context_);
        unreadable->setUnreadable(state.result ? state.notes.unreadable : Unreadable{});
        unreadable->setOpen(unreadableOpen_);
        unreadable->onOpenChanged([this](bool open) { unreadableOpen_ = open; });
        unreadable_ = unreadable;
        column->addWidget(unreadable);
        column->addWidget(breadcrumb());
        const DiskNode& shown = *stack_.back();
        treemap_ = new Treemap(
            context_, shown, [this](const DiskNode& n) { open(n); },
            [this](const DiskNode& n) {
                if (!n.path.empty()) context_.stores().native().reveal(n.path);
            },
            [this] {
                if (stack_.size() > 1) goBackTo(stack_.size() - 2);
            });
        auto* card = new GlassCard(context_.theme(), treemap_, 10);
        column->addWidget(card, 1);
        auto* hint = new ThemedLabel(context_.tr("disk.clickHint"), TextRole::faint, uiFont(9), context_.theme());
        column->addWidget(hint);
    }
    bodyWidget_ = view;
    column_->addWidget(view, 1);
    if (treemap_ != nullptr && treemapHadFocus) treemap_->setFocus(byKeyboard ? Qt::OtherFocusReason : Qt::MouseFocusReason);
}

}  // namespace velarin::app
