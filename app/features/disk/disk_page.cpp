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

DiskAnalyzerPage::DiskAnalyzerPage(VLContext& context, QWidget* parent) : ScanFrame(context, context.stores().disk(), parent) {
    if (!store().lastRoot().empty()) {
        root_ = QString::fromStdString(store().lastRoot());
    } else {
        QPointer<DiskAnalyzerPage> self(this);
        context.stores().native().homeDir().then(this, [self](const std::string& home) {
            if (self && self->root_.isEmpty()) self->setRoot(QString::fromStdString(home));
        });
    }
    start();
}

DiskNotifier& DiskAnalyzerPage::store() const { return context().stores().disk(); }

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
    context().stores().native().pickFolder().then(this, [self](const std::optional<std::string>& picked) {
        if (!self || !picked || picked->empty()) return;
        // The map of the folder before must not stand under the new folder's name.
        self->store().chooseRoot(*picked);
        self->setRoot(QString::fromStdString(*picked));
    });
}

void DiskAnalyzerPage::open(const DiskNode& node) {
    if (!node.isDir || node.children.empty()) return;
    stack_.push_back(&node);
    showFolder();
}

void DiskAnalyzerPage::goBackTo(std::size_t index) {
    if (index + 1 >= stack_.size()) return;  // the last entry is where we are
    stack_.resize(index + 1);
    showFolder();
}

void DiskAnalyzerPage::showFolder() {
    // Keys that drilled in or out keep working in the next folder's treemap.
    const bool hadFocus = treemap_ != nullptr && treemap_->hasFocus();
    const bool byKeyboard = hadFocus && treemap_->keyboardFocus();
    rebuildBody();
    if (treemap_ != nullptr && hadFocus) treemap_->setFocus(byKeyboard ? Qt::OtherFocusReason : Qt::MouseFocusReason);
}

ScanFrame::Facts DiskAnalyzerPage::facts() const { return factsOf(store().state()); }

QString DiskAnalyzerPage::title() const { return context().tr("disk.title"); }

QString DiskAnalyzerPage::subtitleFor(const Facts& f) const {
    if (!f.hasResult()) return context().tr("disk.subtitle");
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
    if (f.hasResult()) {
        auto* again = new GhostButton(c.theme(), c.tr("disk.analyze"));
        again->setSmall(true);
        again->setIcon(Icon::refresh);
        if (!f.busy()) again->setAction([this] { analyze(); });
        row->addWidget(again);
    }
    return trailing;
}

void DiskAnalyzerPage::syncControls(const Facts&) {
    // A new answer starts the drill-down afresh. Without one (a failed re-analysis, another folder chosen)
    // the last tree goes too: the page then offers the analysis again, with the error when there is one.
    const auto& result = store().state().result;
    if (result == tree_) return;
    tree_ = result;
    stack_.clear();
    if (tree_) stack_ = {tree_.get()};
}

QString DiskAnalyzerPage::scanningTitle() const { return context().tr("disk.scanningHint", {{"root", root_}}); }

void DiskAnalyzerPage::bodyReplaced() {
    if (QWidget* old = bodyView())
        QObject::connect(old, &QObject::destroyed, [keep = shownTree_] {});  // its treemap points into it
    shownTree_.reset();
    treemap_ = nullptr;
    unreadable_ = nullptr;
}

QWidget* DiskAnalyzerPage::makeBody(Phase phase) {
    VLContext& c = context();
    if (phase == Phase::hero || stack_.empty()) {
        auto* start = new GradientButton(c.theme(), c.tr("disk.analyze"), vl::brandGradient({}));
        start->setBig(true);
        start->setIcon(Icon::radar);
        if (!root_.isEmpty()) start->setAction([this] { analyze(); });
        return new HeroState(c, Icon::pieChart, c.tr("disk.title"), c.tr("disk.subtitle"), start, heroError());
    }
    shownTree_ = tree_;
    auto* view = new QWidget();
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* unreadable = new UnreadableNote(c);
    unreadable->setUnreadable(store().state().notes.unreadable);
    unreadable->setOpen(unreadableOpen_);
    unreadable->onOpenChanged([this](bool open) { unreadableOpen_ = open; });
    unreadable_ = unreadable;
    column->addWidget(unreadable);
    column->addWidget(breadcrumb());
    treemap_ = new Treemap(
        c, *stack_.back(), [this](const DiskNode& n) { open(n); },
        [this](const DiskNode& n) {
            if (!n.path.empty()) context().stores().native().reveal(n.path);
        },
        [this] {
            if (stack_.size() > 1) goBackTo(stack_.size() - 2);
        });
    column->addWidget(new GlassCard(c.theme(), treemap_, 10), 1);
    column->addWidget(new ThemedLabel(c.tr("disk.clickHint"), TextRole::faint, uiFont(9), c.theme()));
    return view;
}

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

}  // namespace velarin::app
