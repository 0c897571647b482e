/*
 * Shows memory use and startup items in two panels, each redrawn from its own store when that
 * store changes. The constructor builds the panels once; arrange only moves them between a
 * side-by-side and a stacked layout. Freeing memory runs from freeMemory, through a confirmation
 * if caches are to be dropped, to release, with freeing_ keeping a second run out until the reply
 * arrives. Replies and dialogs can outlive the page or a row, so their handlers hold a QPointer
 * and test it before touching either.
 */
#include "app/features/optimize/optimizer_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/core/format/format.h"
#include "app/core/stores/store_registry.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/choices.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/screen_parts.h"

namespace velarin::app {
namespace {

// At 980 pixels the panels are still stacked.
constexpr int kWideFrom = 981;  // wider than this many pixels: the panels side by side
// Used twice in syncMemory, for the text that is compared and for the rows that are built; the two
// must cover the same processes.
constexpr int kProcessesShown = 8;

QGradientStops brandStops() { return {{0, vl::mint}, {0.5, vl::accent}, {1, vl::sky}}; }
QGradientStops dangerStops() { return {{0, vl::dangerSoft}, {1, vl::danger}}; }

// Makes a box without margins and hands its layout back through the reference. The box has no
// parent until the caller puts it into a layout or a scroll area.
QWidget* column(QVBoxLayout*& layout, int spacing = 10) {
    auto* box = new QWidget();
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// A memory line: a small square in `colour`, the label, the value at the end.
QWidget* memoryRow(Theme& theme, const QString& label, const QString& value, const QColor& colour) {
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* swatch = new QWidget();
    swatch->setFixedSize(10, 10);
    // The square is drawn by the palette alone: the Window colour set below shows only because the
    // background is filled automatically.
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    swatch->setPalette(palette);
    line->addWidget(swatch);
    // The stretch goes to the label, which pushes the value to the end of the line.
    line->addWidget(new ThemedLabel(label, TextRole::dim, uiFont(9.5), theme), 1);
    line->addWidget(new ThemedLabel(value, TextRole::text, uiFont(9.5, QFont::DemiBold), theme));
    row->setAccessibleName(label + ": " + value);
    return row;
}

// A process: its name, a bar of its share of the largest, its memory.
class ProcessRow : public QWidget {
public:
    // The share is expected between 0 and 1, and syncMemory clamps it; the bar is painted without
    // a further check.
    ProcessRow(Theme& theme, const QString& name, double share, const QString& size)
        : theme_(theme), name_(name), share_(share), size_(size) {
        setFixedHeight(24);
        setAccessibleName(name + ", " + size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VLColors& vl = theme_.vl();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double sizeWidth = 70, barWidth = 70;
        // In a row 300 wide the name gets 144, the bar runs from 152 to 222 and the size from 230
        // to 300. In a very narrow row the name's width stops at 0 instead of going negative.
        const double nameWidth = std::max(0.0, width() - sizeWidth - barWidth - 16);
        // The sides are already chosen for the reading direction here. AlignAbsolute stops Qt from
        // mirroring them a second time.
        const Qt::Alignment start = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        const Qt::Alignment end = Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight);
        // Takes positions as if the row read left to right and mirrors them when it does not: in a
        // row 300 wide, x 0 with width 144 becomes x 156.
        auto at = [&](double x, double w) { return QRectF(rtl ? width() - x - w : x, 0, w, height()); };
        p.setFont(uiFont(9.5));
        p.setPen(vl.text);
        // Process names are left-to-right words: in Persian their end (and the ellipsis) stays on the right.
        drawLeftToRight(p, at(0, nameWidth), start, QFontMetricsF(p.font()).elidedText(name_, Qt::ElideRight, nameWidth));
        // 9 pixels off the top and the bottom of a row 24 high leave a bar 6 high.
        const QRectF track = at(nameWidth + 8, barWidth).adjusted(0, 9, 0, -9);
        p.setPen(Qt::NoPen);
        p.setBrush(vl.border);
        p.drawRoundedRect(track, 3, 3);
        QRectF fill = track;
        fill.setWidth(track.width() * share_);
        // Right to left, the filled part grows from the right end of the track.
        if (rtl) fill.moveRight(track.right());
        p.setBrush(vl::sky);
        if (fill.width() > 0) p.drawRoundedRect(fill, 3, 3);
        p.setPen(vl.textDim);
        p.drawText(at(nameWidth + barWidth + 16, sizeWidth), end, size_);
    }

private:
    Theme& theme_;
    QString name_;
    double share_;
    QString size_;
};

// One startup item: its kind's colour and name, where it runs from, the lock, the switch and removal.
class StartupRow : public QWidget {
public:
    // Keeps a copy of the item, so the row does not depend on the store's list, which may be
    // replaced while the row exists.
    StartupRow(VLContext& context, const StartupItem& item) : context_(context), item_(item) {
        Theme& theme = context.theme();
        const QColor colour = startupKindColour(item.kind);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(10);
        auto* badge = new GlassCard(theme, new IconView(Icon::bolt, 18, colour), 7, 9);
        QColor tint = colour;
        tint.setAlphaF(0.16f);
        badge->setFill(tint);
        line->addWidget(badge);

        QVBoxLayout* words = nullptr;
        QWidget* text = column(words, 2);
        const QString name = QString::fromStdString(item.name);
        auto* title = new ElidedLabel(name, TextRole::text, uiFont(10, QFont::Medium), theme);
        words->addWidget(title);
        // The line starts with the kind; separator and path follow only for an item that has a
        // path.
        QString detail = trPlatform("optimize.kinds", QString::fromStdString(item.kind), context.loc());
        // The path isolated inside the line, which reads in the language's direction.
        if (!item.path.empty())
            detail += factSeparator(context.loc()) + QChar(0x2066) + shortPath(QString::fromStdString(item.path), 70) + QChar(0x2069);
        auto* where = new ElidedLabel(detail, TextRole::faint, uiFont(8.5), theme);
        words->addWidget(where);
        line->addWidget(text, 1);

        // The lock only informs. The switch and the remove button do not look at editable, and a
        // refusal is reported after the attempt.
        if (!item.editable) {
            auto* lock = new IconView(Icon::lock, 16, theme.vl().textFaint);
            lock->setToolTip(context.tr("optimize.requiresAdmin"));
            lock->setAccessibleName(context.tr("optimize.requiresAdmin"));
            line->addWidget(lock);
        }
        // Every kind but a login item gets a switch; a login item gets one only if it is
        // switchable. Otherwise toggle_ stays null, which syncStartup allows for.
        if (item.kind != "loginItem" || item.switchable) {
            // The reply may arrive after the list was rebuilt and this row deleted. The message is
            // then dropped.
            QPointer<StartupRow> self(this);
            toggle_ = new Toggle(theme, {}, [self, &context, item](bool on) {
                context.stores().startup().setEnabled(item, on).then([self, &context](bool ok) {
                    if (!ok && self) showToast(context, context.tr("optimize.requiresAdmin"), true);
                });
            });
            toggle_->setValue(item.enabled);
            toggle_->setAccessibleName(name);
            line->addWidget(toggle_);
        }
        auto* remove = new IconGhostButton(theme, Icon::deleteForever, 30);
        remove->setColour(vl::danger);
        remove->setToolTip(context.tr("common.remove"));
        // Carries the item's name, so that the remove buttons of a long list can be told apart by
        // ear.
        remove->setAccessibleName(context.tr("common.remove") + " " + name);
        remove->setAction([this] { askToRemove(); });
        line->addWidget(remove);
        setAccessibleName(name);
    }

    // The row's switch; null for a login item that can only be removed.
    Toggle* toggle() const { return toggle_; }

private:
    // Asks first, then removes. The handlers are attached before the dialog opens, and each button
    // just finishes it with its answer.
    void askToRemove() {
        auto* dialog = new Dialog(context_, true);
        dialog->setTitle(context_.tr("optimize.removeConfirm", {{"name", QString::fromStdString(item_.name)}}), Icon::deleteForever,
                         vl::danger);
        auto* cancel = new GhostButton(context_.theme(), context_.tr("common.cancel"));
        cancel->setAction([dialog] { dialog->finish(false); });
        auto* confirm = new GradientButton(context_.theme(), context_.tr("common.remove"), vl::destructiveGradient({}));
        confirm->setAction([dialog] { dialog->finish(true); });
        dialog->addAction(cancel);
        dialog->addAction(confirm);
        QPointer<StartupRow> self(this);
        VLContext& context = context_;
        // Copied out of the row, because the row may be gone by the time the question is answered.
        // The removal then still goes ahead; only the message about a failure depends on the row.
        const StartupItem item = item_;
        dialog->onFinished([self, &context, item](bool yes) {
            if (!yes) return;
            context.stores().startup().remove(item).then([self, &context](bool ok) {
                if (!ok && self) showToast(context, context.tr("optimize.requiresAdmin"), true);
            });
        });
        dialog->open();
    }

    VLContext& context_;
    StartupItem item_;
    Toggle* toggle_ = nullptr;
};

// The same items in the same order, whether or not each is on.
bool sameItemsApartFromState(const std::vector<StartupItem>& a, const std::vector<StartupItem>& b) {
    // x is taken by value so that its enabled flag can be overwritten before comparing. Giving
    // both ends makes lists of different lengths unequal: one item switched counts as the same
    // list, an added, removed or moved one does not.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](StartupItem x, const StartupItem& y) {
        x.enabled = y.enabled;
        return x == y;
    });
}

}  // namespace

// A kind not named here gets the sky colour, so a new one still draws.
QColor startupKindColour(const std::string& kind) {
    if (kind == "daemon") return vl::danger;
    if (kind == "globalAgent") return vl::amber;
    if (kind == "loginItem") return vl::violet;
    return vl::sky;
}

// Builds every widget that the sync functions write to, then connects the stores, then syncs once
// by hand so the page shows the present state without waiting for a change. arrange comes last,
// when both panels exist.
OptimizerPage::OptimizerPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    Theme& theme = context.theme();

    // The memory panel: its parts stay and take new figures in place.
    QVBoxLayout* memoryColumn = nullptr;
    QWidget* memory = column(memoryColumn, 12);
    memoryColumn->addWidget(new ThemedLabel(context.tr("optimize.memory"), TextRole::text, uiFont(12, QFont::Bold), theme));
    spinner_ = new Spinner(theme);
    memoryColumn->addWidget(spinner_, 0, Qt::AlignHCenter);
    QVBoxLayout* content = nullptr;
    memoryContent_ = column(content, 10);
    memoryColumn->addWidget(memoryContent_);

    auto* ringBox = new QWidget();
    // The box has a fixed size and holds the ring outside its layout, so the labels of the layout
    // lie over the ring. It also lets syncMemory replace the ring without disturbing them.
    ringBox->setFixedSize(170, 170);
    ring_ = new RingGauge(theme, 170, 14, brandStops(), ringBox);
    auto* centre = new QVBoxLayout(ringBox);
    centre->setSpacing(0);
    centre->addStretch(1);
    percent_ = new ThemedLabel({}, TextRole::text, uiFont(22, QFont::Bold), theme);
    percent_->setAlignment(Qt::AlignCenter);
    amounts_ = new ThemedLabel({}, TextRole::dim, uiFont(8.5), theme);
    amounts_->setAlignment(Qt::AlignCenter);
    centre->addWidget(percent_);
    centre->addWidget(amounts_);
    centre->addStretch(1);
    content->addWidget(ringBox, 0, Qt::AlignHCenter);
    // column sets rows_ here, and processes_ further down; syncMemory empties and refills both
    // layouts.
    content->addWidget(column(rows_, 6));

    freeButton_ = new GradientButton(theme, context.tr("optimize.freeMemory"), vl::brandGradient({}));
    freeButton_->setBig(true);
    freeButton_->setIcon(Icon::bolt);
    // This button and the cache button share freeMemory, which picks the way by dropsCaches_.
    // showReleaseControls decides which of the two can be seen.
    freeButton_->setAction([this] { freeMemory(); });
    content->addWidget(freeButton_, 0, Qt::AlignHCenter);
    note_ = new ThemedLabel(context.tr("optimize.linuxNote"), TextRole::dim, uiFont(9.5), theme);
    note_->setWordWrap(true);
    // Hidden until the first memory figures tell what kind of release there is.
    note_->hide();
    content->addWidget(note_);
    dropButton_ = new GhostButton(theme, context.tr("optimize.dropCaches"));
    dropButton_->setSmall(true);
    dropButton_->setAction([this] { freeMemory(); });
    dropButton_->hide();
    content->addWidget(dropButton_, 0, Qt::AlignHCenter);
    cancelButton_ = new GhostButton(theme, context.tr("common.cancel"));
    cancelButton_->setSmall(true);
    cancelButton_->setAction([this] { cancelRelease(); });
    cancelButton_->hide();
    content->addWidget(cancelButton_, 0, Qt::AlignHCenter);
    outcome_ = new ThemedLabel({}, TextRole::dim, uiFont(9.5), theme);
    outcome_->setAlignment(Qt::AlignCenter);
    outcome_->setWordWrap(true);
    outcome_->hide();
    content->addWidget(outcome_);
    content->addSpacing(4);
    content->addWidget(new ThemedLabel(context.tr("optimize.topProcesses"), TextRole::dim, uiFont(9.5, QFont::DemiBold), theme));
    content->addWidget(column(processes_, 2));
    auto* memoryCard = new GlassCard(theme, memory, 20);
    memoryCard->setGlow(true);
    memoryPanel_ = memoryCard;

    // The startup panel.
    QVBoxLayout* startupColumn = nullptr;
    QWidget* startup = column(startupColumn, 10);
    auto* head = new QHBoxLayout();
    QVBoxLayout* headWords = nullptr;
    QWidget* headText = column(headWords, 2);
    headWords->addWidget(new ThemedLabel(context.tr("optimize.startup"), TextRole::text, uiFont(12, QFont::Bold), theme));
    auto* hint = new ThemedLabel(context.tr("optimize.startupHint"), TextRole::faint, uiFont(9), theme);
    hint->setWordWrap(true);
    headWords->addWidget(hint);
    head->addWidget(headText, 1);
    auto* rescan = new IconGhostButton(theme, Icon::refresh, 32);
    rescan->setToolTip(context.tr("common.rescan"));
    rescan->setAccessibleName(context.tr("common.rescan"));
    rescan->setAction([&context] { context.stores().startup().refresh(); });
    head->addWidget(rescan, 0, Qt::AlignTop);
    startupColumn->addLayout(head);
    startupColumn->addWidget(hairline(theme));
    // The header and the line above stay; syncStartup adds its content below them and replaces
    // just that.
    startupBody_ = startupColumn;
    startupPanel_ = new GlassCard(theme, startup, 20);

    QVBoxLayout* bodyColumn = nullptr;
    body_ = column(bodyColumn, 0);
    bodyColumn_ = bodyColumn;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageScaffold(new SectionHeader(theme, context.tr("optimize.title"), context.tr("optimize.subtitle")), body_));

    connect(&context.stores().memory(), &Store::changed, this, [this] { syncMemory(); });
    connect(&context.stores().startup(), &Store::changed, this, [this] { syncStartup(); });
    // Before the first figures arrive this leaves the spinner showing and the memory content
    // hidden.
    syncMemory();
    syncStartup();
    arrange();
}

void OptimizerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Runs at every resize, but arrange returns at once unless the width has crossed the limit.
    arrange();
}

// Moves the two panels into a layout for the current width. arranged_ lets the first call through,
// when sideBySide_ does not yet describe anything real.
void OptimizerPage::arrange() {
    const bool wide = width() >= kWideFrom;
    if (arranged_ && wide == sideBySide_) return;
    arranged_ = true;
    sideBySide_ = wide;
    // The panels move to a new holder; the old holders go with whatever else they held.
    memoryPanel_->setParent(nullptr);
    // Both panels leave their holder before it is deleted, or they would be deleted with it as its
    // children.
    startupPanel_->setParent(nullptr);
    while (QLayoutItem* item = bodyColumn_->takeAt(0)) {
        // takeAt gives up the layout item but not its widget, so each is released by itself. The
        // widget goes later, because this can run inside a resize event.
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    auto scrolling = [this](QWidget* inside) {
        auto* scroller = new QScrollArea();
        scroller->setWidget(inside);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        themeScrollBars(scroller, context_.theme());
        // After setWidget, not before: QScrollArea switches the automatic background on for the
        // widget it takes, which would paint over what lies behind the panel.
        inside->setAutoFillBackground(false);
        return scroller;
    };
    if (wide) {
        auto* row = new QWidget();
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(16);
        QVBoxLayout* left = nullptr;
        QWidget* leftColumn = column(left, 0);
        left->setContentsMargins(0, 0, 6, 0);
        left->addWidget(memoryPanel_);
        left->addStretch(1);
        QScrollArea* memoryScroller = scrolling(leftColumn);
        memoryScroller->setFixedWidth(380);
        line->addWidget(memoryScroller);
        // Undoes the fixed height of the stacked layout. Without these two lines the panel would
        // stay 520 high after the window is widened.
        startupPanel_->setMinimumHeight(0);
        startupPanel_->setMaximumHeight(QWIDGETSIZE_MAX);
        line->addWidget(startupPanel_, 1);
        bodyColumn_->addWidget(row, 1);
    } else {
        QVBoxLayout* list = nullptr;
        QWidget* listColumn = column(list, 16);
        list->setContentsMargins(0, 0, 6, 16);
        list->addWidget(memoryPanel_);
        // The startup list has a scroll area of its own. Inside the page's scroll area it needs a
        // set height to scroll within.
        startupPanel_->setFixedHeight(520);
        list->addWidget(startupPanel_);
        list->addStretch(1);
        bodyColumn_->addWidget(scrolling(listColumn), 1);
    }
    // Taking a widget's parent away hides it, so both panels must be shown again.
    memoryPanel_->show();
    startupPanel_->show();
}

// Takes new figures in three steps: the release controls, then the ring and its texts, then the
// rows, which are rebuilt only if something they show has changed. Returns early while there are
// no figures.
void OptimizerPage::syncMemory() {
    const auto& state = context_.stores().memory().state();
    const Localization& loc = context_.loc();
    Theme& theme = context_.theme();
    spinner_->setVisible(!state.value);
    memoryContent_->setVisible(state.value.has_value());
    if (!state.value) return;
    const MemoryInfo& m = *state.value;
    dropsCaches_ = m.release == "dropCaches";
    // Must follow the line that sets dropsCaches_, which it reads.
    showReleaseControls();
    // A total of 0 gives an empty ring instead of a division by zero.
    const double fraction = m.total > 0 ? static_cast<double>(m.used) / static_cast<double>(m.total) : 0.0;
    const bool danger = m.pressure >= 86;
    // The ring gets its colours when it is made, so crossing the limit of 86 in either direction
    // means a new one. On the same side of it the old ring is kept.
    if (danger != ringDanger_) {
        ringDanger_ = danger;
        QWidget* box = ring_->parentWidget();
        delete ring_;
        ring_ = new RingGauge(theme, 170, 14, danger ? dangerStops() : brandStops(), box);
        // The new ring is the youngest child and would cover the labels, so it goes to the bottom.
        // A child added to a box already on screen also has to be shown explicitly.
        ring_->lower();
        ring_->show();
    }
    // The ring moves for a change that can be seen, not for every kilobyte of a refresh.
    if (std::abs(ring_->targetValue() - fraction) >= 0.002 || ring_->shownValue() == 0) ring_->setValue(fraction);
    // The texts follow the figures at each refresh, even when the change was too small to move the
    // ring: from 0.500 to 0.501 the ring stays where it is.
    ring_->setAccessibleName(context_.tr("optimize.memory") + " " + fmtPercent(fraction, loc));
    percent_->setText(fmtPercent(fraction, loc));
    amounts_->setText(fmtBytes(m.used, loc) + " / " + fmtBytes(m.total, loc));

    std::int64_t largest = 0;
    // Looks through all processes, not just the ones shown, so the largest is found wherever it
    // stands in the list.
    for (const ProcInfo& process : m.topProcesses) largest = std::max(largest, process.mem);
    // Half the memory of the largest process gives 0.5. The clamp turns a negative figure into 0,
    // and without any memory figures every share is 0.
    auto share = [largest](const ProcInfo& process) {
        return largest > 0 ? std::clamp(static_cast<double>(process.mem) / static_cast<double>(largest), 0.0, 1.0) : 0.0;
    };
    // Rebuilding the rows lays the whole page out again; a refresh every few seconds mostly changes nothing
    // that shows.
    QStringList shown{fmtBytes(m.free, loc), fmtBytes(m.wired, loc), fmtBytes(m.compressed, loc), fmtBytes(m.cached, loc)};
    // Compared as shown, rounded and formatted: shares of 0.501 and 0.504 both count as 50, so
    // such a change rebuilds nothing.
    for (std::size_t i = 0; i < m.topProcesses.size() && i < kProcessesShown; ++i)
        shown << QString::fromStdString(m.topProcesses[i].name) << fmtBytes(m.topProcesses[i].mem, loc)
              << QString::number(std::lround(share(m.topProcesses[i]) * 100));
    // The ring and its texts are already up to date here; only the rows are skipped.
    if (shown == shownMemory_) return;
    shownMemory_ = shown;

    while (QLayoutItem* item = rows_->takeAt(0)) {
        // The layout item does not own its widget, so both are deleted. Deleting the item alone
        // would leave the old row on the page.
        delete item->widget();
        delete item;
    }
    rows_->addWidget(memoryRow(theme, context_.tr("optimize.free"), fmtBytes(m.free, loc), vl::accent));
    // Wired and compressed memory get a line only above 0; free and cached are listed even at 0.
    if (m.wired > 0) rows_->addWidget(memoryRow(theme, context_.tr("optimize.wired"), fmtBytes(m.wired, loc), vl::sky));
    if (m.compressed > 0)
        rows_->addWidget(memoryRow(theme, context_.tr("optimize.compressed"), fmtBytes(m.compressed, loc), vl::violet));
    rows_->addWidget(memoryRow(theme, context_.tr("optimize.cached"), fmtBytes(m.cached, loc), theme.vl().textFaint));

    while (QLayoutItem* item = processes_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m.topProcesses.size() && i < kProcessesShown; ++i) {
        const ProcInfo& process = m.topProcesses[i];
        processes_->addWidget(new ProcessRow(theme, QString::fromStdString(process.name), share(process), fmtBytes(process.mem, loc)));
    }
}

// Normally the big button shows, joined by cancel during a run. Where caches are dropped, the note
// and the small button show; during a run the big button replaces the small one to show progress,
// and the note stays.
void OptimizerPage::showReleaseControls() {
    // Where cache comes back on demand the big button would promise what it cannot give: an honest note,
    // and the cache drop as a small action of its own.
    freeButton_->setVisible(!dropsCaches_ || freeing_);
    note_->setVisible(dropsCaches_);
    dropButton_->setVisible(dropsCaches_ && !freeing_);
    cancelButton_->setVisible(freeing_);
}

void OptimizerPage::freeMemory() {
    if (freeing_) return;
    // An ordinary release needs no question. Dropping caches goes through the dialog first.
    if (!dropsCaches_) return release(false);
    auto* dialog = new Dialog(context_, true);
    dialog->setTitle(context_.tr("optimize.dropCachesTitle"), Icon::bolt, vl::amber);
    dialog->setText(context_.tr("optimize.dropCachesText"));
    auto* cancel = new GhostButton(context_.theme(), context_.tr("common.cancel"));
    cancel->setAction([dialog] { dialog->finish(false); });
    auto* confirm = new GradientButton(context_.theme(), context_.tr("optimize.dropCachesConfirm"), vl::destructiveGradient({}));
    confirm->setAction([dialog] { dialog->finish(true); });
    dialog->addAction(cancel);
    dialog->addAction(confirm);
    // The page may be closed while the dialog is open; the answer then leads nowhere.
    QPointer<OptimizerPage> self(this);
    dialog->onFinished([self](bool yes) {
        if (yes && self) self->release(true);  // only an explicit yes: closing the dialog drops nothing
    });
    dialog->open();
}

// Only asks for the stop. freeing_ stays set until the call itself ends and done runs, so no
// second release can start in between.
void OptimizerPage::cancelRelease() {
    if (freeing_) context_.stores().native().cancel(std::string("memory"));
}

void OptimizerPage::release(bool dropCaches) {
    // Tested again, because the test in freeMemory was made before the dialog opened.
    if (freeing_) return;
    freeing_ = true;
    // Forgets the last outcome, so that after a failure done finds no result and cannot show the
    // earlier one as new.
    last_.reset();
    freeButton_->setBusy(true);
    freeButton_->setLabel(context_.tr(dropCaches ? "optimize.droppingCaches" : "optimize.freeing"));
    outcome_->hide();
    showReleaseControls();
    QPointer<OptimizerPage> self(this);
    VLContext& context = context_;
    // The common end of success and failure: it frees the controls first, then writes the outcome
    // if there is a result. After an exception there is none, and the outcome line stays hidden.
    auto done = [self, &context, dropCaches] {
        if (!self) return;
        self->freeing_ = false;
        self->freeButton_->setBusy(false);
        self->freeButton_->setLabel(context.tr("optimize.freeMemory"));
        self->showReleaseControls();
        if (!self->last_) return;
        const MemoryOptimizeResult& r = *self->last_;
        // Each kind of release reports its gain in its own field.
        const std::int64_t gained = dropCaches ? r.cacheDropped : r.freed;
        QString text;
        // A gain of at least one byte is reported even if the result is not ok. Without a gain, an
        // ok result says that nothing changed, and any other shows its error, where an empty text
        // hides the line.
        if (gained >= 1)
            text = context.tr(dropCaches ? "optimize.cacheDropped" : "optimize.freed", {{"size", fmtBytes(gained, context.loc())}});
        else if (r.ok) text = context.tr("optimize.noChange");
        else text = QString::fromStdString(r.error);
        self->outcome_->setText(text);
        self->outcome_->setFixedColour(gained >= 1 ? vl::accent : self->context_.theme().vl().textDim);
        self->outcome_->setVisible(!text.isEmpty());
    };
    context.stores().native()
        .optimizeMemory(dropCaches)
        .then(this, [self, &context, done](MemoryOptimizeResult result) {
            if (!self) return;
            // Stored before done is called, which reads it.
            self->last_ = result;
            // Fetches new figures, so that the ring and the rows show the effect of the release.
            context.stores().memory().refresh();
            if (!result.ok && !result.error.empty()) showToast(context, QString::fromStdString(result.error), true);
            done();
        })
        .onFailed(this, [self, &context, done](const std::exception& failure) {
            // An exception's text appears only as this message, since done has no result to write
            // from.
            if (self) showToast(context, QString::fromUtf8(failure.what()), true);
            done();
        });
}

// Updates the switches in place when the items are the same, and otherwise replaces the whole
// content with a spinner, an error, an empty note or the list.
void OptimizerPage::syncStartup() {
    const auto& state = context_.stores().startup().state();
    // Only switches changed: they change in place, so that the keyboard stays on the one just pressed
    // and a screen reader hears its new state, instead of the focus jumping out of a rebuilt list.
    if (state.value && !startupItems_.empty() && sameItemsApartFromState(*state.value, startupItems_)) {
        // The switches stand in the order of the items, with null for a row without one, so an
        // index means the same item in both lists.
        for (std::size_t i = 0; i < startupSwitches_.size(); ++i)
            if (startupSwitches_[i] != nullptr) startupSwitches_[i]->setValue((*state.value)[i].enabled);
        startupItems_ = *state.value;
        return;
    }
    // The switch pointers lead into the content deleted below, so they are dropped first. The
    // items stay empty unless a list is built, which makes the next change after a spinner, an
    // error or an empty note rebuild.
    startupItems_.clear();
    startupSwitches_.clear();
    if (startupContent_ != nullptr) {
        // Hidden at once, so that old and new content never show together, but deleted later: the
        // change may come from a switch inside it whose handler is still running.
        startupContent_->hide();
        startupContent_->deleteLater();
    }
    QWidget* content = nullptr;
    // The spinner appears only when there is no list yet; during a rescan the present one stays on
    // screen.
    if (!state.value && state.loading) {
        content = new QWidget();
        auto* centre = new QVBoxLayout(content);
        centre->addStretch(1);
        centre->addWidget(new Spinner(context_.theme()), 0, Qt::AlignHCenter);
        centre->addStretch(1);
    } else if (!state.value) {
        auto* error = new ThemedLabel(QString::fromStdString(state.error.value_or("")), TextRole::fixed, uiFont(10),
                                      context_.theme());
        error->setFixedColour(vl::danger);
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        content = error;
    } else if (state.value->empty()) {
        auto* none = new ThemedLabel(context_.tr("optimize.noStartup"), TextRole::faint, uiFont(10), context_.theme());
        none->setAlignment(Qt::AlignCenter);
        content = none;
    } else {
        QVBoxLayout* list = nullptr;
        QWidget* rows = column(list, 2);
        for (const StartupItem& item : *state.value) {
            auto* row = new StartupRow(context_, item);
            // Added for every row, null included, to keep the positions in step with the items.
            startupSwitches_.push_back(row->toggle());
            list->addWidget(row);
        }
        startupItems_ = *state.value;
        list->addStretch(1);
        auto* scroller = new QScrollArea();
        scroller->setWidget(rows);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        themeScrollBars(scroller, context_.theme());
        // QScrollArea turned this on in setWidget; off again, the card shows through behind the
        // rows.
        rows->setAutoFillBackground(false);
        content = scroller;
    }
    startupContent_ = content;
    // The stretch gives the content all the height left under the header.
    startupBody_->addWidget(content, 1);
}

}  // namespace velarin::app
