/*
 * Builds the cards of the dashboard and fills them with what the system information and the stores
 * report. The storage, memory and system cards take an optional value through setInfo: none shows
 * a spinner, a value equal to the one shown is ignored, and a new one rebuilds the body or, for
 * memory, updates it in place. The hero reads the stores itself in sync and must be synced again
 * when they change. Presses on the hero, the memory card and the quick tiles go through the
 * navigation store. Two grids rearrange their children when the width crosses a threshold.
 */
#include "app/features/dashboard/dashboard_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/flow_layout.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"
#include "app/views/ui/screen_parts.h"
#include "app/views/ui/slot_view.h"

namespace velarin::app {
namespace {

// The colour is taken by value, so a shared palette colour passed in keeps its own alpha. The
// range is 0 to 1.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

QGradientStops brandStops() { return {{0, vl::mint}, {0.5, vl::accent}, {1, vl::sky}}; }
QGradientStops destructiveStops() { return {{0, vl::dangerSoft}, {1, vl::danger}}; }

// A small round mark in a colour.
class Dot : public QWidget {
public:
    // The shape is fixed at construction: statistics use the round form, legends the rounded
    // square, so a swatch that explains a bar looks different from a bullet.
    Dot(QColor colour, int size, bool square, QWidget* parent = nullptr) : QWidget(parent), colour_(colour), square_(square) {
        setFixedSize(size, size);
    }
    void setColour(QColor colour) {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        if (square_) p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
        else p.drawEllipse(QRectF(rect()));
    }

private:
    QColor colour_;
    bool square_;
};

// The title row of a card: the icon in the brand gradient, then the text.
QWidget* cardTitle(VLContext& context, Icon icon, const QString& text) {
    // The row is created without a parent; the caller has to put it in a layout, which then gives
    // it one.
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new IconView(icon, 20, std::nullopt, row));
    layout->addWidget(new ThemedLabel(text, TextRole::text, uiFont(11.5, QFont::Bold), context.theme(), row), 1);
    return row;
}

// One statistic: a dot, the label and the value at the far end, cut after 4 lines (multiline) or 2.
QWidget* stat(VLContext& context, const QString& label, const QString& value, QColor dot, bool multiline = false) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new Dot(dot, 7, false, row), 0, Qt::AlignVCenter);
    // The value may wrap to several lines while the label stays level with the first of them.
    layout->addWidget(new ThemedLabel(label, TextRole::faint, uiFont(9.5), context.theme(), row), 0, Qt::AlignTop);
    auto* shown = new ThemedLabel(value, TextRole::text, uiFont(9.5, QFont::Medium), context.theme(), row);
    shown->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    shown->setMaxLines(multiline ? 4 : 2);
    // The stretch gives the value all the width left over, which is what pushes it to the far end.
    layout->addWidget(shown, 1);
    return row;
}

QWidget* legend(VLContext& context, QColor colour, const QString& label, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new Dot(colour, 9, true, row), 0, Qt::AlignVCenter);
    layout->addWidget(new ThemedLabel(label, TextRole::dim, uiFont(9), context.theme(), row));
    return row;
}

// Returns the widget to place and hands its layout back through `out` to be filled. The widget
// owns the layout, so the pointer is good only as long as the widget. With a null parent the
// caller must place the widget somewhere that adopts it.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** out) {
    auto* w = new QWidget(parent);
    *out = new QVBoxLayout(w);
    (*out)->setContentsMargins(0, 0, 0, 0);
    (*out)->setSpacing(spacing);
    return w;
}

}  // namespace

// Cuts at the first space: "Mary Ann" gives "Mary", a name without a space comes back whole, and
// an empty one stays empty.
QString greetingName(const std::string& user) {
    const QString name = QString::fromStdString(user);
    return name.section(' ', 0, 0);
}

// The pressure is a whole percentage: 85 still has the accent colour, 86 is the first value in the
// danger colour.
QColor pressureColour(std::int64_t pressure) { return pressure < 86 ? vl::accent : vl::danger; }

// A disk that reports no size counts as empty instead of dividing by zero. The limit itself is no
// alarm: 90 used of 100 is still calm, 91 is not. The casts matter, since dividing the integers
// would give 0 for a disk that isn't completely full.
bool diskAlarm(const DiskInfo& disk) {
    const double fraction = disk.total > 0 ? static_cast<double>(disk.used) / static_cast<double>(disk.total) : 0.0;
    return fraction > 0.9;
}


// --- SmartCleanHero

SmartCleanHero::SmartCleanHero(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    Theme& theme = context.theme();
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(20);
    QVBoxLayout* texts = nullptr;
    row->addWidget(column(content, 8, &texts), 1);
    texts->addWidget(new ThemedLabel(context.tr("nav.smart"), TextRole::text, uiFont(15, QFont::Bold), theme));
    auto* hint = new ThemedLabel(context.tr("dashboard.smartScanHint"), TextRole::dim, uiFont(10), theme);
    hint->setWordWrap(true);
    texts->addWidget(hint);
    texts->addSpacing(8);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(18);
    // The slot holds the button's place in the row, so sync can put in a new button without
    // touching the layout.
    buttonSlot_ = new SlotView(content);
    actions->addWidget(buttonSlot_, 0, Qt::AlignVCenter);
    QVBoxLayout* figures = nullptr;
    actions->addWidget(column(content, 2, &figures), 1, Qt::AlignVCenter);
    // Both figures start empty; the sync at the end of the constructor writes them.
    lastCleaned_ = new ThemedLabel({}, TextRole::dim, uiFont(9.5), theme);
    totalFreed_ = new ThemedLabel({}, TextRole::text, uiFont(10, QFont::Medium), theme);
    figures->addWidget(lastCleaned_);
    figures->addWidget(totalFreed_);
    texts->addLayout(actions);

    auto* logo = new QLabel(content);
    // The picture is scaled in device pixels: at a ratio of 2 it becomes 208 by 208 pixels, which
    // the ratio set on it below turns back into 104 by 104 on the page. Without that second step
    // it would show at twice the size.
    const qreal ratio = devicePixelRatioF();
    QPixmap image = QPixmap(":/branding/logo_512.png").scaled(QSize(104, 104) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    logo->setPixmap(image);
    logo->setAccessibleName("Velarin");
    row->addWidget(logo, 0, Qt::AlignVCenter);

    auto* card = new GlassCard(theme, content, 22, 22, this);
    card->setGlow(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // Comes last because it writes to the slot and both labels, which must exist by then.
    sync();
}

QString SmartCleanHero::lastCleanedText() const { return lastCleaned_->text(); }

// Derives everything from the current state of the stores, so it can be called again at any time
// and after any change.
void SmartCleanHero::sync() {
    const auto& junk = context_.stores().junk().state();
    const Settings& settings = context_.stores().settings().state();
    const Localization& loc = context_.loc();
    // The size found is offered only when the scan is done and left a result; in every other state
    // the label is the invitation to scan.
    const QString label = junk.status == ScanStatus::done && junk.result
                              ? context_.tr("junk.found", {{"size", fmtBytes(junk.result->total, loc)}})
                              : context_.tr("dashboard.smartScan");
    // The button is made anew only when its label changes. A sync for another reason, such as a
    // new cleaning date, keeps the same button and with it the keyboard focus.
    if (!button_ || label != label_) {
        label_ = label;
        button_ = named(new GradientButton(context_.theme(), label, vl::brandGradient({})), label);
        button_->setBig(true);
        button_->setIcon(Icon::sparkle);
        button_->setAction([this] { press(); });
        buttonSlot_->set(button_);
    }
    // Outside the condition above, since a scan can start or end while the label, and so the
    // button, stays the same.
    button_->setBusy(junk.status == ScanStatus::scanning);
    // A time below 1 stands for "never cleaned" and must not reach the date format.
    lastCleaned_->setText(settings.lastCleaned < 1 ? context_.tr("dashboard.neverCleaned")
                                                   : context_.tr("dashboard.lastCleaned", {{"when", fmtDate(settings.lastCleaned, loc)}}));
    totalFreed_->setText(context_.tr("dashboard.totalFreed") + ": " + fmtBytes(settings.totalFreed, loc));
}

// Goes to the junk section in any case, then scans only if nothing is running and no result is
// held. Pressing the button while it shows a size found therefore opens that result and doesn't
// throw it away for a new scan.
void SmartCleanHero::press() {
    StoreRegistry& stores = context_.stores();
    stores.nav().set(AppSection::junk);
    const auto& junk = stores.junk().state();
    if (!junk.isBusy() && !junk.result) stores.junk().scan();
}

// --- StorageCard

StorageCard::StorageCard(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(cardTitle(context, Icon::storage, context.tr("dashboard.storage")));
    body_ = new SlotView(content);
    col->addWidget(body_);
    // Keeps the title and body at the top when the card is made taller than its content, as
    // happens beside a taller card.
    col->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassCard(context.theme(), content, 20, 18, this));
    // Puts the spinner in, so the card is never without a body, even before the first figures
    // arrive.
    setInfo(std::nullopt);
}

// Read from the widget in the slot and not from a flag, so the answer can't drift from what is
// shown.
bool StorageCard::loading() const { return dynamic_cast<Spinner*>(body_->view()) != nullptr; }

// Shows the system disk as a ring with its figures, and below it up to two other disks.
// Information that names no system disk leaves the card on the spinner, just like no information.
void StorageCard::setInfo(const std::optional<SystemInfo>& info) {
    const std::optional<DiskInfo> disk = info ? info->systemDisk() : std::nullopt;
    // The check for a view lets the constructor's call through: then both sides are empty and
    // equal, but the slot has nothing in it yet.
    if (body_->view() && info == shown_) return;
    shown_ = info;
    // Both describe the body about to be built. Resetting them before the early return below means
    // a card that goes back to the spinner reports no alarm and no other disks.
    alarm_ = false;
    otherDisks_ = 0;
    Theme& theme = context_.theme();
    const Localization& loc = context_.loc();
    if (!disk) {
        body_->set(new Spinner(theme));
        return;
    }
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(18);
    const double fraction = disk->total > 0 ? static_cast<double>(disk->used) / static_cast<double>(disk->total) : 0.0;
    alarm_ = diskAlarm(*disk);
    auto* ringBox = new QWidget(body);
    // The ring and the text share the single cell of this grid, which lays the percentage over the
    // middle of the ring. The text is created after the ring and so is painted on top.
    auto* stack = new QGridLayout(ringBox);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* gauge = new RingGauge(theme, 128, 13, alarm_ ? destructiveStops() : brandStops(), ringBox);
    gauge->setValue(fraction);
    stack->addWidget(gauge, 0, 0, Qt::AlignCenter);
    QVBoxLayout* centre = nullptr;
    QWidget* centreBox = column(ringBox, 0, &centre);
    auto* percent = new ThemedLabel(fmtPercent(fraction, loc), TextRole::text, uiFont(15, QFont::Bold), theme, centreBox);
    percent->setAlignment(Qt::AlignCenter);
    auto* used = new ThemedLabel(context_.tr("common.used"), TextRole::dim, uiFont(8.5), theme, centreBox);
    used->setAlignment(Qt::AlignCenter);
    centre->addWidget(percent);
    centre->addWidget(used);
    stack->addWidget(centreBox, 0, 0, Qt::AlignCenter);
    row->addWidget(ringBox, 0, Qt::AlignVCenter);

    QVBoxLayout* stats = nullptr;
    row->addWidget(column(body, 8, &stats), 1, Qt::AlignVCenter);
    // An unlabelled system disk has no name of its own: it is "System", as in the sidebar.
    stats->addWidget(new ElidedLabel(diskName(disk->name, loc), TextRole::text, uiFont(10.5, QFont::Bold), theme));
    stats->addWidget(stat(context_, context_.tr("common.free"), fmtBytes(disk->free, loc), vl::accent));
    stats->addWidget(stat(context_, context_.tr("common.used"), fmtBytes(disk->used, loc), alarm_ ? vl::danger : vl::sky));
    stats->addWidget(stat(context_, context_.tr("common.total"), fmtBytes(disk->total, loc), theme.vl().textFaint));
    col->addLayout(row);

    // `info` is known to hold a value here, because `disk` could only come from it.
    if (info->disks.size() > 1) {
        // One grid for the other disks: their bars start and end at the same place whatever the names
        // and figures beside them.
        auto* others = new QGridLayout();
        others->setHorizontalSpacing(10);
        others->setVerticalSpacing(8);
        others->setColumnStretch(0, 1);
        for (const DiskInfo& other : info->disks) {
            // The limit is on disks shown, not on disks looked at, so the system disk doesn't use
            // up one of the two places wherever it stands in the list.
            if (other.isSystem || otherDisks_ == 2) continue;
            // The grid line comes from the running count, not from the position in the list, so a
            // skipped disk leaves no empty line.
            const int line = otherDisks_++;
            others->addWidget(new ElidedLabel(diskName(other.name, loc), TextRole::dim, uiFont(9.5), theme), line, 0);
            auto* bar = new SegmentBar(theme, 6, body);
            bar->setFixedWidth(80);
            const double share = other.total > 0 ? static_cast<double>(other.used) / static_cast<double>(other.total) : 0.0;
            // The two parts add up to 1: 30 used of 120 gives 0.25 in colour and 0.75 transparent.
            // A disk of unknown size gets a wholly transparent bar.
            bar->setSegments({{share, vl::sky}, {1.0 - share, Qt::transparent}});
            others->addWidget(bar, line, 1, Qt::AlignVCenter);
            // The figure says what it counts: a bare size beside a bar could be either part of it.
            auto* freeSpace = new ThemedLabel(context_.tr("dashboard.diskFree", {{"size", fmtBytes(other.free, loc)}}),
                                              TextRole::text, uiFont(9.5, QFont::Medium), theme);
            freeSpace->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            // The visible text has only the free space; read aloud on its own it also needs the
            // disk's name and total.
            freeSpace->setAccessibleName(context_.tr("dashboard.diskFreeName", {{"name", diskName(other.name, loc)},
                                                                                 {"size", fmtBytes(other.free, loc)},
                                                                                 {"total", fmtBytes(other.total, loc)}}));
            others->addWidget(freeSpace, line, 2);
        }
        col->addLayout(others);
    }
    // Set only once the body is complete, replacing the spinner or the previous body in one step.
    body_->set(body);
}

// --- MemoryCard

MemoryCard::MemoryCard(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    // The widgets here are made once and kept; setInfo only changes their texts, colours and
    // visibility, unlike in the two neighbouring cards, whose bodies are rebuilt.
    Theme& theme = context.theme();
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(cardTitle(context, Icon::memory, context.tr("dashboard.memory")), 1);
    spinner_ = new Spinner(theme, content);
    titleRow->addWidget(spinner_);
    col->addLayout(titleRow);

    QVBoxLayout* figures = nullptr;
    figures_ = column(content, 10, &figures);
    used_ = new ThemedLabel({}, TextRole::text, uiFont(20, QFont::Bold), theme);
    of_ = new ThemedLabel({}, TextRole::dim, uiFont(9.5), theme);
    figures->addWidget(used_);
    figures->addWidget(of_);
    bar_ = new SegmentBar(theme, 12, figures_);
    figures->addWidget(bar_);
    auto* legends = new QWidget(figures_);
    auto* flow = new FlowLayout(legends, 12, 6);
    // Half the alpha of the faint text colour. setInfo computes the same shade for the bar's
    // cached part, so a change here must be made there too, or the legend no longer matches.
    QColor cached = theme.vl().textFaint;
    cached.setAlphaF(cached.alphaF() * 0.5);
    flow->addWidget(legend(context, vl::accent, context.tr("optimize.used"), legends));
    // Kept in a field, like the compressed one, because setInfo hides it when there is nothing to
    // explain.
    wiredLegend_ = legend(context, vl::sky, context.tr("optimize.wired"), legends);
    flow->addWidget(wiredLegend_);
    compressedLegend_ = legend(context, vl::violet, context.tr("optimize.compressed"), legends);
    flow->addWidget(compressedLegend_);
    flow->addWidget(legend(context, cached, context.tr("optimize.cached"), legends));
    figures->addWidget(legends);
    auto* pressureRow = new QHBoxLayout();
    pressureRow->setSpacing(6);
    pressureRow->addWidget(new ThemedLabel(context.tr("dashboard.pressure") + ":", TextRole::dim, uiFont(9.5), theme));
    // Has the fixed role because its colour follows the pressure, not the theme's text colours.
    pressure_ = new ThemedLabel({}, TextRole::fixed, uiFont(9.5, QFont::Bold), theme);
    pressureRow->addWidget(pressure_, 1);
    // The arrow points to where the line ends, so it is mirrored in a right-to-left language.
    pressureRow->addWidget(new IconView(context.isRtl() ? Icon::arrowBack : Icon::arrowForward, 16, theme.vl().textDim));
    figures->addLayout(pressureRow);
    col->addWidget(figures_);
    col->addStretch(1);

    card_ = new GlassCard(theme, content, 20, 18, this);
    StoreRegistry& stores = context.stores();
    // Captures the registry, not this card: the reference stays good after the constructor ends,
    // for as long as the registry lives.
    card_->setAction([&stores] { stores.nav().set(AppSection::optimize); });
    card_->setAccessibleName(context.tr("dashboard.memory"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    setInfo(std::nullopt);
}

// isHidden tells what was explicitly set, so this and the legend checks below are right even while
// the window itself isn't on screen, when isVisible would be false for everything.
bool MemoryCard::loading() const { return !spinner_->isHidden(); }
QColor MemoryCard::pressureValueColour() const { return pressure_->palette().color(QPalette::WindowText); }
bool MemoryCard::wiredLegendShown() const { return !wiredLegend_->isHidden(); }
bool MemoryCard::compressedLegendShown() const { return !compressedLegend_->isHidden(); }

void MemoryCard::setInfo(const std::optional<MemoryInfo>& info) {
    // The first call comes from the constructor with no information, which equals the initial
    // `shown_`; without the flag it would return here and leave the spinner and the figures both
    // showing.
    if (synced_ && info == shown_) return;
    synced_ = true;
    shown_ = info;
    spinner_->setVisible(!info);
    figures_->setVisible(info.has_value());
    // The figures are hidden by now, so their old texts may stay until the next value overwrites
    // them.
    if (!info) return;
    const Localization& loc = context_.loc();
    used_->setText(fmtBytes(info->used, loc));
    of_->setText(context_.tr("common.of") + " " + fmtBytes(info->total, loc));
    QColor cached = context_.vl().textFaint;
    cached.setAlphaF(cached.alphaF() * 0.5);
    // What is neither used nor cached. With a total of 16, 10 used and 4 cached it is 2; if the
    // figures overlap and add up to more than the total, it is 0 and not negative.
    const std::int64_t rest = std::clamp<std::int64_t>(info->total - info->used - info->cached, 0, info->total);
    // The used figure includes the wired and compressed memory, so they are taken off the first
    // part to avoid counting them twice. With 10 used, 2 wired and 3 compressed the parts are 5, 2
    // and 3; 4 cached and a rest of 2 bring the bar to the total of 16.
    bar_->setSegments({{static_cast<double>(info->used - info->wired - info->compressed), vl::accent},
                       {static_cast<double>(info->wired), vl::sky},
                       {static_cast<double>(info->compressed), vl::violet},
                       {static_cast<double>(info->cached), cached},
                       {static_cast<double>(rest), Qt::transparent}});
    // A system that reports no wired or compressed memory shows no legend for it, since the bar
    // has no such part either.
    wiredLegend_->setVisible(info->wired > 0);
    compressedLegend_->setVisible(info->compressed > 0);
    // The pressure comes as 0 to 100 while the format takes a fraction: 42 is passed as 0.42.
    pressure_->setText(fmtPercent(static_cast<double>(info->pressure) / 100.0, loc));
    pressure_->setFixedColour(pressureColour(info->pressure));
    // Composed from the labels, so it must come after their texts are set; the spoken description
    // then says exactly what the card shows.
    card_->setAccessibleDescription(used_->text() + " " + of_->text() + factSeparator(context_.loc()) + context_.tr("dashboard.pressure") + ": " +
                                    pressure_->text());
}

// --- SystemCard

SystemCard::SystemCard(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(cardTitle(context, Icon::laptop, context.tr("dashboard.system")));
    body_ = new SlotView(content);
    col->addWidget(body_);
    col->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassCard(context.theme(), content, 20, 18, this));
    setInfo(std::nullopt);
}

bool SystemCard::loading() const { return dynamic_cast<Spinner*>(body_->view()) != nullptr; }

void SystemCard::setInfo(const std::optional<SystemInfo>& info) {
    // As in the storage card, an empty slot overrides the comparison, so the constructor's call
    // still puts the spinner in.
    if (body_->view() && info == shown_) return;
    shown_ = info;
    Theme& theme = context_.theme();
    if (!info) {
        body_->set(new Spinner(theme));
        return;
    }
    const Localization& loc = context_.loc();
    QVBoxLayout* col = nullptr;
    // Has no parent until the slot takes it at the end.
    QWidget* body = column(nullptr, 8, &col);
    col->addWidget(new ElidedLabel(QString::fromStdString(info->host), TextRole::text, uiFont(10.5, QFont::Bold), theme));
    // Names of the machine read left to right inside a Persian line.
    auto ltr = [&loc](const std::string& text) { return loc.isRtl() ? isolated(QString::fromStdString(text)) : QString::fromStdString(text); };
    // Each name is isolated by itself, so the separator between them follows the direction of the
    // line and the system stays first on the reading side.
    auto* os = new ThemedLabel(ltr(info->os + " " + info->osVersion) + factSeparator(loc) + ltr(info->arch), TextRole::dim,
                               uiFont(9.5), theme);
    os->setWordWrap(true);
    // Names only, no letter of the language: the line starts on the reading side like the host name.
    os->setTextDirection(context_.direction());
    col->addWidget(os);
    col->addSpacing(4);
    // The count is left out of the left-to-right isolation and written in the language's own
    // digits, unlike the digits within the processor's name.
    const QString cores = localizeDigits(QString::number(info->cores), loc) + "×";
    // Processor names can be long, so this is the one statistic allowed four lines.
    col->addWidget(stat(context_, context_.tr("dashboard.cpu"), ltr(info->cpu) + factSeparator(loc) + cores, vl::violet, true));
    col->addWidget(stat(context_, context_.tr("dashboard.memory"), fmtBytes(info->memTotal, loc), vl::sky));
    col->addWidget(stat(context_, context_.tr("dashboard.uptime"), fmtUptime(info->uptime, loc), vl::accent));
    body_->set(body);
}

// --- DashboardCards

DashboardCards::DashboardCards(StorageCard* storage, MemoryCard* memory, SystemCard* system, QWidget* parent)
    : QWidget(parent), cards_{storage, memory, system}, grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(16);
    // The cards are made elsewhere and handed in; from here on this widget is their parent and
    // deletes them with itself.
    for (QWidget* card : cards_) card->setParent(this);
    // Starts stacked and sets `row_` to match, which the first resize compares against.
    arrange(false);
}

// Places the three cards side by side or one below the other. Taking a card out of the grid
// neither deletes nor reparents it, so the same cards are simply put back in new cells.
void DashboardCards::arrange(bool row) {
    row_ = row;
    for (QWidget* card : cards_) grid_->removeWidget(card);
    // Stretches belong to the grid and outlast the cards in it. Left as they were, the columns of
    // a former row would still claim their share of the width in the stacked form.
    for (int i = 0; i < 3; ++i) {
        grid_->setColumnStretch(i, 0);
        grid_->setRowStretch(i, 0);
    }
    // Storage gets the larger share for its ring: of 1332 pixels, 32 go to the two gaps, and the
    // remaining 1300 split into 500, 400 and 400 if the cards' minimum widths allow it.
    const int shares[3] = {5, 4, 4};
    for (int i = 0; i < 3; ++i) {
        if (row) {
            grid_->addWidget(cards_[i], 0, i);
            grid_->setColumnStretch(i, shares[i]);
        } else {
            grid_->addWidget(cards_[i], i, 0);
        }
    }
    if (!row) grid_->setColumnStretch(0, 1);
}

// Rearranges only when the width crosses the limit, not at every step of a drag.
void DashboardCards::resizeEvent(QResizeEvent*) {
    const bool row = width() >= kRowMinWidth;
    if (row != row_) arrange(row);
}

// --- QuickActions

QuickActions::QuickActions(VLContext& context, QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(14);
    struct Tile {
        AppSection section;
        const char* title;
        const char* description;
        Icon icon;
        QColor colour;
    };
    // The order here is the order on the page, filled line by line. arrange counts on exactly four
    // entries.
    const Tile tiles[] = {
        {AppSection::large, "nav.large", "large.subtitle", Icon::storageCard, vl::sky},
        {AppSection::duplicates, "nav.duplicates", "dupes.subtitle", Icon::copyAll, vl::violet},
        {AppSection::apps, "nav.apps", "apps.subtitle", Icon::apps, vl::amber},
        {AppSection::disk, "nav.disk", "disk.subtitle", Icon::pieChart, vl::accent},
    };
    Theme& theme = context.theme();
    StoreRegistry& stores = context.stores();
    for (const Tile& t : tiles) {
        auto* content = new QWidget();
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        auto* badge = new QWidget(content);
        badge->setFixedSize(40, 40);
        // The alpha has to be in the colour's name for the style sheet to get it; the plain name
        // would give a solid badge.
        badge->setStyleSheet(QString("background: %1; border-radius: 12px;").arg(withAlpha(t.colour, 0.16).name(QColor::HexArgb)));
        auto* badgeLayout = new QVBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->addWidget(new IconView(t.icon, 22, t.colour, badge), 0, Qt::AlignCenter);
        col->addWidget(badge);
        col->addSpacing(4);
        const QString title = context.tr(t.title);
        const QString description = context.tr(t.description);
        col->addWidget(new ThemedLabel(title, TextRole::text, uiFont(10.5, QFont::Bold), theme, content));
        auto* text = new ThemedLabel(description, TextRole::dim, uiFont(9), theme, content);
        // At most two lines, and room for two even when the text needs one, so the text block is
        // equally high in the tiles.
        text->setMaxLines(2);
        text->setMinimumHeight(text->fontMetrics().lineSpacing() * 2);
        col->addWidget(text);
        auto* card = new GlassCard(theme, content, 16, 16, this);
        // The section is copied because the tile it comes from is gone once the constructor ends;
        // the registry is captured by reference and must outlive the card.
        card->setAction([&stores, section = t.section] { stores.nav().set(section); });
        card->setAccessibleName(title);
        card->setAccessibleDescription(description);
        tiles_.push_back(card);
    }
    // Only after the loop, since arrange reads all four tiles.
    arrange(2);
}

void QuickActions::arrange(int columns) {
    columns_ = columns;
    for (GlassCard* tile : tiles_) grid_->removeWidget(tile);
    // Columns not in use get no stretch; otherwise, after going from four to two, the empty ones
    // would keep half the width.
    for (int i = 0; i < 4; ++i) grid_->setColumnStretch(i, i < columns ? 1 : 0);
    for (int i = 0; i < 4; ++i) grid_->addWidget(tiles_[static_cast<std::size_t>(i)], i / columns, i % columns);
}

// Goes straight from two columns to four: three would leave the last tile alone on a line.
void QuickActions::resizeEvent(QResizeEvent*) {
    const int columns = width() >= kFourColumnsMinWidth ? 4 : 2;
    if (columns != columns_) arrange(columns);
}

}  // namespace velarin::app
