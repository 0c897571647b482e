/*
 * Draws and lays out the states of a scan page: running, not started, finished empty and failed.
 * ScanOrb paints its rings, comets and satellite from one looping value between 0 and 1;
 * ScanningView holds an active orb and HeroState a still one. ScanningView stores progress and
 * label and rewrites its texts from them in sync(). HeroState watches its own height and drops the
 * orb when it would not fit along with the texts and the action.
 */
#include "app/views/ui/scan_views.h"

#include <QConicalGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "app/core/format/format.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"

namespace velarin::app {
namespace {

// A filled circle softened as if blurred with `sigma`: a radial fall-off about two sigmas wide.
void softCircle(QPainter& p, QPointF centre, double radius, double sigma, QColor colour, double limit = 1e9) {
    // Faded out by `limit` at the latest, so the glow never meets the widget's edge as a straight line.
    const double outer = std::min(radius + 2 * sigma, limit);
    QRadialGradient g(centre, outer);
    QColor clear = colour;
    clear.setAlphaF(0);
    g.setColorAt(0, colour);
    // Radius 10 and sigma 6 give outer = 22 and full colour up to (10 - 6) / 22, about 0.18 of the
    // way, then a fade to clear at the edge. max() keeps the stop from going negative when sigma
    // exceeds radius, as gradient positions must lie between 0 and 1.
    g.setColorAt(std::max(0.0, (radius - sigma) / outer), colour);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, outer, outer);
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

}  // namespace

ScanOrb::ScanOrb(Theme& theme, int diameter, bool active, QWidget* centre, QWidget* parent)
    : QWidget(parent), theme_(theme), active_(active), centre_(centre) {
    setFixedSize(diameter, diameter);
    // The orb owns the centre widget from here on, so callers can create it without a parent.
    if (centre_) centre_->setParent(this);
    cycle_.setStartValue(0.0);
    cycle_.setEndValue(1.0);
    cycle_.setDuration(kCycleMs);
    cycle_.setLoopCount(-1);
    QObject::connect(&cycle_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
    watchMotion(this, theme_, [this] { sync(); });
}

void ScanOrb::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    sync();
    // Needed besides sync(): stopping the animation emits no new value, yet the inactive orb has
    // other colours and no comets.
    update();
}

// The one place that starts or stops the cycle, called on activation, show, hide and from
// watchMotion(). Starting a stopped animation rewinds it, so the cycle begins again at 0 and not
// where it halted.
void ScanOrb::sync() {
    const bool run = active_ && motionAllowed(this, theme_);
    if (run && cycle_.state() != QAbstractAnimation::Running) cycle_.start();
    if (!run) cycle_.stop();
}

void ScanOrb::resizeEvent(QResizeEvent*) {
    if (!centre_) return;
    // The centre is measured here, on a resize of the orb, not when its content grows. A centre
    // with changing text has to reserve its size beforehand, as ScanningView does.
    centre_->adjustSize();
    centre_->move((width() - centre_->width()) / 2, (height() - centre_->height()) / 2);
}

void ScanOrb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = width() / 2.0;
    const QPointF c(r, r);
    // The phase of the whole picture. stillFrames() pins it at 0.15, which puts the satellite at
    // 54 degrees in each such frame.
    const double t = !active_ ? 0.0 : stillFrames() ? 0.15 : cycle_.currentValue().toDouble();

    softCircle(p, c, 0.62 * r, 0.35 * r, withAlpha(vl::accent, active_ ? 0.16 : 0.08), r);

    for (int i = 0; i < 3; ++i) {
        // The radii are 0.55, 0.71 and 0.87 of r, so the rings stay inside the widget; the
        // satellite below uses 0.71 to ride on the middle one.
        const double ringRadius = r * (0.55 + 0.16 * i);
        const QColor ring = active_ ? withAlpha(vl::accent, 0.35 - 0.1 * i)
                                    : withAlpha(theme_.vl().border, theme_.vl().border.alphaF() * 0.4);
        p.setPen(QPen(ring, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, ringRadius, ringRadius);
        if (!active_) continue;

        // A comet on each ring: clockwise on rings 0 and 2, the other way on ring 1. Angles are screen
        // angles (clockwise from three o'clock); Qt's are counter-clockwise, hence the signs.
        const double turn = std::fmod(t + 0.33 * i, 1.0) * 360.0;
        // With t = 0.5, ring 2 has fmod(0.5 + 0.66, 1) = 0.16, a turn of 57.6 degrees; the offset
        // of 0.33 per ring keeps the comets apart.
        const double start = i == 1 ? -turn : turn;
        QConicalGradient sweep(c, -start);
        const QGradientStops stops{{0.0, withAlpha(vl::accent, 0)}, {0.5, vl::mint}, {1.0, withAlpha(vl::sky, 0)}};
        // Qt lays conical stops out counter-clockwise, so each position is mirrored to make the
        // colours run clockwise from start.
        for (const auto& [at, colour] : stops) sweep.setColorAt(1.0 - at, colour);
        p.setPen(QPen(QBrush(sweep), 3 - 0.6 * i, Qt::SolidLine, Qt::RoundCap));
        const QRectF box(c.x() - ringRadius, c.y() - ringRadius, 2 * ringRadius, 2 * ringRadius);
        // drawArc() counts in sixteenths of a degree. The arc covers 162 degrees, 0.45 of the
        // sweep, so it goes from clear at its start to nearly full mint at its end, just short of
        // the middle stop.
        p.drawArc(box, static_cast<int>(-start * 16), static_cast<int>(-0.9 * 180 * 16));
    }

    if (active_) {
        const double angle = t * 2 * M_PI;
        const QPointF satellite(c.x() + 0.71 * r * std::cos(angle), c.y() + 0.71 * r * std::sin(angle));
        softCircle(p, satellite, 10, 6, withAlpha(vl::mint, 0.35));
        p.setPen(Qt::NoPen);
        p.setBrush(vl::mint);
        p.drawEllipse(satellite, 4, 4);
    }
}

// --- ScanningView

ScanningView::ScanningView(VLContext& context, const QString& title, std::function<void()> stop, std::optional<QString> label,
                           QWidget* parent)
    : QWidget(parent), context_(context), label_(std::move(label)) {
    Theme& theme = context.theme();
    auto* centre = new QWidget();
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 0, 0, 0);
    centreColumn->setSpacing(2);
    number_ = new ThemedLabel({}, TextRole::text, uiFont(context.isRtl() ? 19 : 22, QFont::Bold), theme, centre);
    number_->setAlignment(Qt::AlignCenter);
    // Both labels are empty when the centre is built; the line height reserved here and for items_
    // keeps the orb's measurement right once text arrives.
    number_->setMinimumHeight(number_->fontMetrics().height());
    items_ = new ThemedLabel({}, TextRole::dim, uiFont(9.5), theme, centre);
    items_->setAlignment(Qt::AlignCenter);
    items_->setMinimumHeight(items_->fontMetrics().height());
    centreColumn->addWidget(number_);
    centreColumn->addWidget(items_);
    centre->setFixedWidth(160);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new ScanOrb(theme, 232, true, centre, this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* heading = new ThemedLabel(title, TextRole::text, uiFont(15, QFont::Bold), theme, this);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    path_ = new ElidedLabel({}, TextRole::faint, uiFont(9), theme, this);
    path_->setAlignment(Qt::AlignCenter);
    path_->setLeftToRight(true);
    path_->setMaximumWidth(560);
    column->addWidget(path_, 0, Qt::AlignHCenter);
    if (stop) {
        column->addSpacing(6);
        auto* button = new GhostButton(theme, context.tr("common.stop"), this);
        button->setIcon(Icon::stop);
        button->setAction(std::move(stop));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    sync();
}

void ScanningView::setProgress(const std::optional<ScanProgress>& progress) {
    progress_ = progress;
    sync();
}

void ScanningView::setLabel(std::optional<QString> label) {
    label_ = std::move(label);
    sync();
}

QString ScanningView::centreText() const { return number_->text(); }
QString ScanningView::itemsText() const { return items_->text(); }
QString ScanningView::pathText() const { return path_->text(); }

void ScanningView::sync() {
    const Localization& loc = context_.loc();
    // A label replaces the byte total; setting it back to nullopt brings the total back if there
    // is progress.
    number_->setText(label_ ? *label_ : progress_ ? fmtBytes(progress_->bytes, loc) : QString());
    // The line keeps its room when empty, so the number stays put in the orb.
    items_->setText(progress_ ? trCount("common.items", progress_->count, loc) : QString());
    // Progress with an empty path is treated like no progress here, so the line shows the general
    // scanning text instead of going blank.
    const bool hasPath = progress_ && !progress_->path.empty();
    path_->setText(hasPath ? shortPath(QString::fromStdString(progress_->path), 80) : context_.tr("common.scanning"));
}

// --- HeroState

HeroState::HeroState(VLContext& context, Icon icon, const QString& title, const QString& subtitle, QWidget* action, QWidget* extra,
                     QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle) {
    Theme& theme = context.theme();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);
    orb_ = new ScanOrb(theme, 208, false, new IconView(icon, 64, std::nullopt), this);
    column->addWidget(orb_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto* heading = new ThemedLabel(title, TextRole::text, uiFont(17, QFont::Bold), theme, this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* sub = new ThemedLabel(subtitle, TextRole::dim, uiFont(10.5), theme, this);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    sub->setFixedWidth(520);  // a wrapped label in a centred slot would shrink to its narrowest
    // An aligned layout slot asks for the one-line height; a longer text needs the room of all its lines.
    sub->setMinimumHeight(sub->heightForWidth(520));
    column->addWidget(sub, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    if (action) column->addWidget(action, 0, Qt::AlignHCenter);
    if (extra) {
        column->addSpacing(6);
        column->addWidget(extra, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

// Adds the orb's 208, the column spacing of 10 and the 6 inserted after the orb, 224 in all. The 6
// repeats the constructor's addSpacing() and has to change with it.
int HeroState::orbRoom() const { return orb_->height() + layout()->spacing() + 6; }

bool HeroState::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The least height asked of the page is that of the hero without its orb; the orb shows when
        // there is room for it too.
        const int withoutOrb = layout()->minimumSize().height() - (orb_->isHidden() ? 0 : orbRoom());
        // This explicit minimum outranks the layout's own, which counts the orb while it is shown.
        // Without it the page could not be made small enough for resizeEvent() to hide the orb.
        if (minimumHeight() != withoutOrb) setMinimumHeight(withoutOrb);
    }
    return QWidget::event(event);
}

void HeroState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int withoutOrb = layout()->minimumSize().height() - (orb_->isHidden() ? 0 : orbRoom());
    // With 300 pixels of other content and 224 for the orb, a shown orb stays down to a height of
    // 524 and goes below that.
    const bool room = height() >= withoutOrb + orbRoom();
    // True when the orb is hidden but fits, or shown but does not. setVisible() causes a new
    // layout pass, so it is called only on a real change.
    if (orb_->isHidden() == room) orb_->setVisible(room);
}

HeroState* emptyResultHero(VLContext& context, bool stopped, Icon icon, const QString& title, const QString& subtitle,
                           QWidget* action, QWidget* parent) {
    // For a stopped scan the given icon, title and subtitle are dropped and only the action is
    // kept.
    if (stopped)
        return new HeroState(context, Icon::stop, context.tr("common.stoppedTitle"), context.tr("common.stoppedEmpty"),
                             action, nullptr, parent);
    return new HeroState(context, icon, title, subtitle, action, nullptr, parent);
}

// --- ScanErrorText

ScanErrorText::ScanErrorText(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new ThemedLabel({}, TextRole::fixed, uiFont(10), context.theme(), this);
    label_->setFixedColour(vl::danger);
    label_->setAlignment(Qt::AlignCenter);
    label_->setPathBreaks(true);
    layout->addWidget(label_);
    setError(std::nullopt);
}

void ScanErrorText::setError(const std::optional<QString>& error) {
    // A missing error and an empty one are treated alike, so either clears the text and hides the
    // widget.
    const bool shown = error && !error->isEmpty();
    // The host's text may name files: isolated, a path keeps its order in a right-to-left line.
    label_->setText(shown ? context_.tr("common.error") + ": " + hostText(*error, context_.loc()) : QString());
    setVisible(shown);
}

QString ScanErrorText::text() const { return isHidden() ? QString() : label_->text(); }

}  // namespace velarin::app
