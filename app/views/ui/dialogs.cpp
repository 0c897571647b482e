/*
 * Shows modal dialogs and brief notifications as child widgets laid over the window's overlay
 * host. A caller builds a Dialog, gives it a title, content and actions, registers a callback and
 * then opens it; the buttons, Escape and a click beside the card all end in finish, which reports
 * a yes or no and closes the dialog. The helpers for confirmations and the Trash notice wrap that
 * callback in a QFuture, so callers can wait without blocking. Notifications go through a queue
 * that shows one at a time, each starting the next when its time is up.
 */
#include "app/views/ui/dialogs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"

namespace velarin::app {
namespace {

// The card's full width; open() narrows it on a small host, and setContent derives the width of
// the content from it.
constexpr int kCardWidth = 460;

// The dialog's box: `surface` with a hairline.
class Card : public QWidget {
public:
    Card(Theme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme_.vl().border, 1));
        p.setBrush(theme_.vl().surface);
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the whole hairline
        // inside the widget and sharp on the straight edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }

private:
    Theme& theme_;
};

}  // namespace

// Builds the empty frame: a body column above a row of actions. Nothing is shown before open().
Dialog::Dialog(VLContext& context, bool dismissible)
    : QWidget(context.overlayHost()), context_(context), dismissible_(dismissible) {
    installAccessibility();
    // The close() at the end of finish() therefore also deletes the dialog; a pointer to it must
    // not be kept beyond the answer.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setLayoutDirection(context.direction());
    card_ = new Card(context.theme(), this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);
    body_ = new QVBoxLayout();
    body_->setSpacing(10);
    column->addLayout(body_);
    actions_ = new QHBoxLayout();
    actions_->setSpacing(10);
    // The leading stretch pushes the actions to the far end of the row. It is also item 0 of the
    // layout, which open() has to step over.
    actions_->addStretch(1);
    column->addSpacing(4);
    column->addLayout(actions_);
    QObject::connect(&context.theme(), &Theme::changed, this, [this] { update(); });
}

// Can be called again: the old row is deleted with its icon and label, and the new one goes in at
// index 0, so the title stays on top even when the content was added first.
void Dialog::setTitle(const QString& title, std::optional<Icon> icon, QColor iconColour) {
    title_ = title;
    delete titleRow_;
    titleRow_ = new QWidget(card_);
    auto* row = new QHBoxLayout(titleRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (icon) {
        row->addWidget(new IconView(*icon, 22, iconColour, titleRow_));
    }
    auto* label = new ThemedLabel(title, TextRole::text, uiFont(13, QFont::Bold), context_.theme(), titleRow_);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    body_->insertWidget(0, titleRow_);
}

// Puts `content` into a scroll area, which takes ownership of it. The content gets a fixed width
// first, because its height depends on where its lines wrap.
void Dialog::setContent(QWidget* content) {
    auto* scroll = new QScrollArea(card_);
    scroll->setObjectName("dialogContent");
    // Not a Tab stop: the dialog scrolls it with the arrow and page keys (keyPressEvent).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A filled viewport would paint the palette's background over the card's surface.
    scroll->viewport()->setAutoFillBackground(false);
    themeScrollBars(scroll, context_.theme());
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // the scroll area turned it on
    // 460 less the card's side margins (2 × 24) and 12 more leaves 400.
    const int width = kCardWidth - 48 - 12;
    content->setFixedWidth(width);
    content->adjustSize();
    // A wrapping text is as tall as its lines at this width, not at the width it would choose itself.
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // Short content is shown whole, and taller content scrolls: a height of 180 asks for 180, one
    // of 900 for 320.
    scroll->setMinimumHeight(std::min(height, 320));
    body_->addWidget(scroll, 1);
}

// The label is made without a parent; setContent passes it to the scroll area, which then owns it.
void Dialog::setText(const QString& text) {
    auto* label = new ThemedLabel(text, TextRole::dim, uiFont(10), context_.theme());
    label->setWordWrap(true);
    setContent(label);
}

// The order of calls is the order in the row, and open() focuses the first usable action, so the
// harmless one has to be added first.
void Dialog::addAction(QWidget* action) {
    action->setParent(card_);
    actions_->addWidget(action);
}

// Without a host this returns at once and the callback does not run, so a caller that waits for an
// answer checks overlayHost() beforehand, as confirmDelete does.
void Dialog::open() {
    QWidget* host = parentWidget();
    if (!host) return;
    // Lets eventFilter() keep the dialog as large as the host when the window is resized.
    host->installEventFilter(this);
    setGeometry(host->rect());
    // Leaves 24 on each side but does not go below 300: a host 1000 wide gives 460, one of 400
    // gives 352, one of 320 gives 300.
    card_->setFixedWidth(std::min(kCardWidth, std::max(300, host->width() - 48)));
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    // Has to be read before the dialog takes the focus, or finish() would have nothing useful to
    // return it to.
    focusBefore_ = QApplication::focusWidget();
    show();
    raise();
    // The dialog takes the focus itself first, so that Escape and the scroll keys work even if no
    // action below can take it.
    setFocus(Qt::PopupFocusReason);
    // The first action is the one that changes nothing (cancel, close).
    for (int i = 0; i < actions_->count(); ++i) {
        // Null for the stretch at the start of the row.
        QWidget* action = actions_->itemAt(i)->widget();
        if (action && action->isEnabled() && (action->focusPolicy() & Qt::TabFocus)) {
            action->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

// Qt hands a child's Tab up through its parents, so this also decides for the buttons inside the
// card. Returning true, even with nothing to focus, tells Qt the move is done and stops it from
// looking further out.
bool Dialog::focusNextPrevChild(bool next) {
    // Tab stays inside the dialog: the frame behind it is out of reach while it is open.
    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain.append(w);
    if (chain.isEmpty()) return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    // Wraps at both ends. With three widgets, forward from 2 gives (2 + 1) % 3 = 0 and back from 0
    // gives (0 + 2) % 3 = 2. If none of them has the focus, forward starts at the first and back
    // at the last.
    const qsizetype to = at < 0 ? (next ? 0 : chain.size() - 1) : (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Takes only the first answer; later calls do nothing. The dialog is hidden and the focus returned
// before the callback runs, so a callback that opens another dialog finds the page's widget
// focused and not a button of this one. close() comes last because it schedules the deletion.
void Dialog::finish(bool answer) {
    if (finished_) return;
    finished_ = true;
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    hide();
    if (focusBefore_) focusBefore_->setFocus(Qt::PopupFocusReason);
    if (done_) done_(answer);
    close();
}

void Dialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor scrim = vl::ink;
    // The dialog covers the whole host, so this translucent fill dims everything behind the card.
    scrim.setAlphaF(context_.isDark() ? 0.55 : 0.30);
    p.fillRect(rect(), scrim);
}

// A press on the card that no child handles also arrives here, hence the test against its
// geometry. The event stays accepted, so a press beside the card does not reach the page behind,
// even when the dialog cannot be dismissed.
void Dialog::mousePressEvent(QMouseEvent* event) {
    if (dismissible_ && !card_->geometry().contains(event->position().toPoint())) finish(false);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (dismissible_) finish(false);
        return;  // a blocking dialog swallows Escape too
    }
    // Found by the name setContent gave it; in a dialog without content these keys get the default
    // handling.
    if (auto* content = card_->findChild<QScrollArea*>("dialogContent")) {
        QScrollBar* bar = content->verticalScrollBar();
        switch (event->key()) {
        case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
        case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
        case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return;
        case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

// Follows the host's size and centres the card again; the card keeps the width open() gave it.
// Returning false lets the host handle its own resize as well.
bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    }
    return false;
}

QString namedItems(const QStringList& names, std::int64_t count, const Localization& loc, int shown) {
    if (names.isEmpty() || shown <= 0) return {};
    QStringList parts;
    // The marks are Unicode's first-strong isolate and its end: each name takes its own direction
    // and cannot reorder the separators or names around it.
    for (const QString& name : names.mid(0, shown)) parts << QChar(0x2068) + name + QChar(0x2069);
    const QString separator = loc.translate("common.listSeparator");
    QString line = parts.join(separator);
    // `count` may exceed the names passed in: 5 names, a count of 12 and 3 shown leave 9 more. The
    // larger of the two is used, so a count below the number of names cannot hide some of them.
    const std::int64_t rest = std::max<std::int64_t>(count, names.size()) - parts.size();
    if (rest > 0) line += ' ' + trCount("common.andMore", rest, loc);
    return line;
}

// The future gives true only for the delete button; cancel, Escape and a click beside the card
// give false.
QFuture<bool> confirmDelete(VLContext& context, std::int64_t bytes, std::int64_t count, bool toTrash,
                            const std::optional<QString>& title, const std::optional<QString>& body,
                            const QStringList& names) {
    // Nothing to name and nothing to count: a page that asks so has lost track of its ticks. No is safe.
    if (!context.overlayHost() || count <= 0) return QtFuture::makeReadyFuture(false);
    const Localization& loc = context.loc();
    auto* dialog = new Dialog(context, /*dismissible=*/true);
    dialog->setTitle(title.value_or(trCount("common.deleteConfirmTitle", count, loc)));
    // What goes, then how much and where to: the Trash, or gone for good. A page's own body (an
    // uninstall's count) still says where, in a line of its own.
    std::vector<std::pair<QString, bool>> lines;  // text, strong
    if (const QString named = namedItems(names, count, loc); !named.isEmpty()) lines.emplace_back(named, true);
    // `bytes` appears only in the default sentence; a page that passes its own body has to state
    // the size there if it matters.
    if (body) {
        lines.emplace_back(*body, false);
        lines.emplace_back(context.tr(toTrash ? "common.whereTrash" : "common.whereForGood"), false);
    } else {
        lines.emplace_back(context.tr(toTrash ? "common.deleteConfirmTrash" : "common.deleteConfirmPermanent",
                                      {{"size", fmtBytes(bytes, loc)}}),
                           false);
    }
    // One line is left only when there are neither names nor a body of the page's own.
    if (lines.size() == 1) {
        dialog->setText(lines.front().first);
    } else {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        for (const auto& [text, strong] : lines) {
            auto* label = new ThemedLabel(text, strong ? TextRole::text : TextRole::dim,
                                          uiFont(10, strong ? QFont::DemiBold : QFont::Normal), context.theme());
            label->setWordWrap(true);
            if (strong) label->setObjectName("deleteNames");
            column->addWidget(label);
        }
        dialog->setContent(content);
    }
    return askToGoAhead(context, dialog, context.tr("common.delete"), Icon::deleteForever, vl::destructiveGradient({}));
}

// Adds the two buttons to a dialog that is filled in but not yet open, opens it and returns its
// answer as a future.
QFuture<bool> askToGoAhead(VLContext& context, Dialog* dialog, const QString& action, Icon icon, const QGradient& gradient) {
    // A QPromise can only be moved; sharing it lets the callback that holds it be copied.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    auto* cancel = new GhostButton(context.theme(), context.tr("common.cancel"));
    cancel->setAction([dialog] { dialog->finish(false); });
    auto* ahead = new GradientButton(context.theme(), action, gradient);
    ahead->setIcon(icon);
    ahead->setAction([dialog] { dialog->finish(true); });
    // Cancel goes in first and so gets the focus: Enter or Space pressed without looking declines.
    dialog->addAction(cancel);
    dialog->addAction(ahead);
    dialog->onFinished([promise](bool answer) {
        promise->addResult(answer);
        promise->finish();
    });
    dialog->open();
    return future;
}

// The future finishes when the dialog is answered, whichever way, or at once if there is nothing
// to report or no host to show it on.
QFuture<void> showTrashWarning(VLContext& context, const DeleteResult& result) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    if (result.inTrash.empty() || !context.overlayHost()) {
        promise->finish();
        return future;
    }
    const Localization& loc = context.loc();
    auto* dialog = new Dialog(context, /*dismissible=*/true);
    dialog->setTitle(context.tr("common.trashLeftTitle"), Icon::warning, vl::amber);
    dialog->setText(trCount("common.trashLeftBody", static_cast<std::int64_t>(result.inTrash.size()), loc,
                            {{"size", fmtBytes(result.inTrashBytes, loc)}}));
    auto* close = new GhostButton(context.theme(), context.tr("common.close"));
    close->setAction([dialog] { dialog->finish(false); });
    auto* open = new GradientButton(context.theme(), context.tr("common.openTrash"), vl::brandGradient({}));
    // This lambda belongs to a button of the dialog. It may still use `context` after finish(),
    // because closing defers the deletion to the event loop.
    open->setAction([dialog, &context] {
        dialog->finish(true);
        context.stores().native().openTrash();
    });
    dialog->addAction(close);
    dialog->addAction(open);
    dialog->onFinished([promise](bool) { promise->finish(); });
    dialog->open();
    return future;
}

// --- Toasts

namespace {

// To a screen reader a notification named by its message, which it speaks as it shows.
class ToastView : public QWidget, public AccessibleControl {
public:
    ToastView(VLContext& context, const QString& message, bool error, QWidget* parent)
        : QWidget(parent), context_(context), message_(message) {
        installAccessibility();
        // Clicks go through to the page, so a toast does not block the controls under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setLayoutDirection(context.direction());
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 18, 10);
        row->setSpacing(10);
        row->addWidget(new IconView(error ? Icon::errorOutline : Icon::checkCircle, 20, error ? vl::danger : vl::accent, this));
        // One line, cut with an ellipsis: a wrapped toast grows over the rows of the list beneath.
        // A failure often quotes the host's words, paths and all.
        auto* text = new ElidedLabel(error ? hostText(message, context.loc()) : message, TextRole::text, uiFont(10, QFont::Medium), context.theme(), this);
        row->addWidget(text, 1);
        QObject::connect(&context.theme(), &Theme::changed, this, [this] { update(); });
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(context_.vl().border, 1));
        p.setBrush(context_.vl().surface);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A pill while half the height is at most 20, otherwise corners of 16: a box 37 high gets
        // 18.5, one 59 high gets 16.
        p.drawRoundedRect(box, box.height() / 2 > 20 ? 16 : box.height() / 2, box.height() / 2 > 20 ? 16 : box.height() / 2);
    }

    // Centred on the page's area (not the whole frame with its sidebar), above the bar that list pages
    // keep at the bottom, or near the bottom of the page when there is none.
    void place() {
        QWidget* host = parentWidget();
        const QRect area = toastArea(host, context_.contentArea());
        adjustSize();
        // The text's own width, up to 560 and the area less its side margins: in an area 500 wide
        // the limit is 452, and a toast of 300 stays at 300.
        setFixedWidth(std::min(width(), std::min(kMaxWidth, area.width() - 2 * kSideMargin)));
        int bottom = area.bottom() - kBottomMargin;
        if (QWidget* content = context_.contentArea())
            for (const QWidget* w : content->findChildren<QWidget*>())  // the bar has no meta-object of its own
                if (dynamic_cast<const SelectionBar*>(w) && w->isVisible()) bottom = std::min(bottom, w->mapTo(host, QPoint(0, 0)).y() - kGap);
        move(area.left() + (area.width() - width()) / 2, bottom - height());
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::Notification; }
    // The full message as it was pushed, even where the label shows it shortened.
    QString accessibleLabel() const override { return message_; }

private:
    static constexpr int kMaxWidth = 560;
    static constexpr int kSideMargin = 24;
    static constexpr int kBottomMargin = 20;
    static constexpr int kGap = 12;
    VLContext& context_;
    QString message_;
};

}  // namespace

// The result is in the host's coordinates. The whole host stands in for a page that is absent,
// hidden or outside it; mapTo needs the host to be an ancestor.
QRect toastArea(const QWidget* host, const QWidget* content) {
    if (!content || !content->isVisible() || !host->isAncestorOf(content)) return host->rect();
    return QRect(content->mapTo(host, QPoint(0, 0)), content->size()).intersected(host->rect());
}

// Shows the message at once if no toast is up; otherwise it waits behind those pushed earlier.
void ToastQueue::push(const QString& message, bool error) {
    queue_.push_back({message, error});
    if (!shown_) showNext();
}

std::optional<QString> ToastQueue::current() const {
    if (!shown_) return std::nullopt;
    return shownMessage_;
}

// Expects no toast to be up. Without a host the messages stay queued until a later call finds one.
void ToastQueue::showNext() {
    QWidget* host = context_.overlayHost();
    if (queue_.empty() || !host) return;
    const Toast next = queue_.front();
    queue_.pop_front();
    auto* toast = new ToastView(context_, next.message, next.error, host);
    shown_ = toast;
    shownMessage_ = next.message;
    // Placed before it is shown, so it does not appear in the host's corner first.
    toast->place();
    toast->show();
    toast->raise();
    QTimer::singleShot(kShownMs, Qt::PreciseTimer, toast, [this, toast] {
        toast->deleteLater();
        // Cleared before the next call, so that after the last message current() is empty and
        // push() shows a new one immediately.
        shown_ = nullptr;
        showNext();
    });
}

void showToast(VLContext& context, const QString& message, bool error) { context.toasts().push(message, error); }

}  // namespace velarin::app
