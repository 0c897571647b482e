/*
 * Supplies the shared parts of scan screens: buttons, a divider, a scrolling frame, key bindings,
 * a spinner and the slot for a delete's result. The builder functions return widgets without a
 * parent, which the caller has to place. DeleteBannerSlot takes the current figures through
 * sync(), however often it is called, and replaces its banner only when they differ from those
 * last shown. Once the user closes it, it stays empty until reopen().
 */
#include "app/views/ui/screen_parts.h"

#include <QPainter>
#include <QScrollArea>
#include <QShortcut>

#include "app/core/format/format.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"
#include "app/views/ui/page_parts.h"

namespace velarin::app {

GradientButton* scanButton(VLContext& context, std::function<void()> scan, bool enabled) {
    const QString label = context.tr("common.scan");
    auto* button = named(new GradientButton(context.theme(), label, vl::brandGradient({})), label);
    button->setBig(true);
    button->setIcon(Icon::radar);
    // Without an action the button stays inert; the callback is then dropped.
    if (enabled) button->setAction(std::move(scan));
    return button;
}

GhostButton* rescanButton(VLContext& context, std::function<void()> scan, bool small) {
    const QString label = context.tr("common.rescan");
    auto* button = named(new GhostButton(context.theme(), label), label);
    button->setSmall(small);
    button->setIcon(Icon::refresh);
    button->setAction(std::move(scan));
    return button;
}

QWidget* hairline(Theme& theme) {
    auto* line = new QWidget();
    line->setFixedHeight(1);
    // A plain child QWidget paints no background by default; this makes it fill itself with the
    // Window colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, theme.vl().border);
    line->setPalette(palette);
    return line;
}

QWidget* scrollingBody(QWidget* body, Theme& theme) {
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside
    themeScrollBars(scroll, theme);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);  // the scroll area turned it on
    return scroll;
}

void installScanKeys(QWidget* page, ScanKeys keys) {
    // Window-wide while the page is shown: after a click in the sidebar the focus is not inside the page.
    auto add = [page](const QKeySequence& key, std::function<void()> run) {
        // The page owns the shortcut, and Qt fires it only while the page is visible, so several
        // pages in one window can use the same keys.
        auto* shortcut = new QShortcut(key, page);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, page, std::move(run));
    };
    if (keys.rescan) add(QKeySequence(Qt::Key_F5), std::move(keys.rescan));
    if (keys.bar)
        add(QKeySequence(Qt::Key_Delete), [bar = std::move(keys.bar)] {
            // Asked anew at each press, so the screen can replace its bar between presses or have
            // none.
            SelectionBar* shown = bar();
            if (shown && shown->isVisible() && shown->actionButton().isActive()) shown->actionButton().click();
        });
    if (keys.search)
        add(QKeySequence::Find, [search = std::move(keys.search)] {
            if (QWidget* field = search(); field && field->isVisible()) field->setFocus(Qt::ShortcutFocusReason);
        });
}

Spinner::Spinner(Theme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    setFixedSize(28, 28);
    setAccessibleName("…");
    watchMotion(this, theme, [this] {
        // timer_ is 0 while no timer runs, so repeated calls neither start a second timer nor kill
        // a missing one.
        const bool turn = motionAllowed(this, theme_);
        if (turn && !timer_) timer_ = startTimer(40);
        if (!turn && timer_) {
            killTimer(timer_);
            timer_ = 0;
        }
    });
}

void Spinner::timerEvent(QTimerEvent*) {
    // 18 degrees every 40 ms make a full turn in 20 ticks, or 0.8 seconds.
    angle_ = (angle_ + 18) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(QPen(theme_.vl().border, 3));
    p.drawEllipse(ring);
    p.setPen(QPen(vl::accent, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt's positive angles run counter-clockwise, so the minus sign makes the 100 degree arc turn
    // clockwise.
    p.drawArc(ring, -angle_ * 16, 100 * 16);
}

DeleteBannerSlot::DeleteBannerSlot(VLContext& context, std::function<void()> closed, QWidget* parent)
    : SlotView(parent), context_(context), closed_(std::move(closed)) {}

void DeleteBannerSlot::sync(std::int64_t freed, std::int64_t failed, const std::optional<std::string>& error, Cancel cancel) {
    // An error alone shows nothing: it takes a freed or failed figure or a cancel. Clearing shown_
    // makes the same figures count as new after reopen().
    if (!open_ || (freed <= 0 && failed <= 0 && !cancel.cancelled)) {
        shown_.reset();
        set(nullptr);
        return;
    }
    auto key = std::make_tuple(freed, failed, error.value_or(std::string()), cancel.cancelled, cancel.removed, cancel.left);
    if (shown_ == key) return;
    shown_ = key;
    auto close = [this] {
        // Set before closed_() runs, so that a sync() made from there already finds the slot
        // closed.
        open_ = false;
        if (closed_) closed_();
    };
    // A cancelled delete gets its own banner, built from the removed and left counts; the failed
    // count and the error are not passed to it.
    if (cancel.cancelled) {
        set(ResultBanner::deleteCancelled(context_, freed, cancel.removed, cancel.left, std::move(close)));
        return;
    }
    set(new ResultBanner(
        context_, freed, failed,
        [this] {
            open_ = false;
            if (closed_) closed_();
        },
        hostText(std::get<2>(key), context_.loc())));
}

// Null while the slot holds no banner.
ResultBanner* DeleteBannerSlot::banner() const { return dynamic_cast<ResultBanner*>(view()); }

}  // namespace velarin::app
