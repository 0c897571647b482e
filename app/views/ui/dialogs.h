#pragma once

#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/native/records.h"
#include "app/views/ui/accessibility.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/vl_context.h"

class QVBoxLayout;
class QHBoxLayout;

namespace velarin::app {

// A modal card over the whole frame on a dimmed backdrop. A dismissible dialog also closes, answering
// no, on a click outside the card or on Escape; a blocking one closes only through its own actions.
// It opens with the keyboard on its first action (the safe one), and Tab cycles inside it.
class Dialog : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    Dialog(VLContext& context, bool dismissible);
    void setTitle(const QString& title, std::optional<Icon> icon = std::nullopt, QColor iconColour = {});
    // Content taller than the frame allows scrolls.
    void setContent(QWidget* content);
    void setText(const QString& text);
    void addAction(QWidget* action);
    // Shows the dialog over the context's frame and gives it the keyboard.
    void open();
    // Closes once with `answer`; later calls do nothing.
    void finish(bool answer);
    void onFinished(std::function<void(bool)> done) { done_ = std::move(done); }
    QWidget* card() const { return card_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }
    QString accessibleLabel() const override { return title_; }

protected:
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VLContext& context_;
    bool dismissible_;
    bool finished_ = false;
    QWidget* card_;
    QVBoxLayout* body_;
    QHBoxLayout* actions_;
    QWidget* titleRow_ = nullptr;
    QString title_;
    QPointer<QWidget> focusBefore_;  // gets the keyboard back when the dialog closes
    std::function<void(bool)> done_;
};

// Opens `dialog` with Cancel and one button that goes ahead (`action`, with `icon`, over `gradient`):
// answers yes only through that button, no when cancelled or dismissed.
QFuture<bool> askToGoAhead(VLContext& context, Dialog* dialog, const QString& action, Icon icon, const QGradient& gradient);

// Asks before deleting: yes only through the delete button. Names the first of `names` (what goes, in the
// order the page shows it) above the sentence that says where they go: to the Trash, or gone for good.
// Answers no at once, showing nothing, when `count` is 0.
QFuture<bool> confirmDelete(VLContext& context, std::int64_t bytes, std::int64_t count, bool toTrash,
                            const std::optional<QString>& title = std::nullopt,
                            const std::optional<QString>& body = std::nullopt, const QStringList& names = {});

// The last names of the first `n` of `paths` (any range of path strings, in the order the user chose them),
// for the confirmation to name what goes without copying a selection of a million paths.
template <typename Paths>
QStringList firstNames(const Paths& paths, int n = 3) {
    QStringList names;
    for (std::string_view path : paths) {
        if (names.size() >= n) break;
        std::string_view name = path;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos && name.size() > 1)
            name.remove_prefix(slash + 1);
        names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    return names;
}

// "a, b, c and 4 more": the first `shown` of `names`, then how many of `count` are not named; each name
// isolated so a left-to-right name keeps its order in a right-to-left sentence. Empty without names.
QString namedItems(const QStringList& names, std::int64_t count, const Localization& loc, int shown = 3);

// Tells what stayed in the Trash after a delete; completes when closed, at once when nothing stayed.
QFuture<void> showTrashWarning(VLContext& context, const DeleteResult& result);

// A short message floating over the page for 3 seconds; one at a time, the rest wait their turn.
void showToast(VLContext& context, const QString& message, bool error = false);

// Where toasts go, in `host`'s coordinates: the content area when it is shown inside `host`, else all of it.
QRect toastArea(const QWidget* host, const QWidget* content);

class ToastQueue {
public:
    static constexpr int kShownMs = 3000;
    explicit ToastQueue(VLContext& context) : context_(context) {}
    void push(const QString& message, bool error);
    // The message on screen, and how many wait behind it (for tests).
    std::optional<QString> current() const;
    std::size_t waiting() const { return queue_.size(); }
    // The toast on screen (for tests).
    QWidget* shown() const { return shown_; }

private:
    void showNext();
    struct Toast {
        QString message;
        bool error;
    };
    VLContext& context_;
    std::deque<Toast> queue_;
    QPointer<QWidget> shown_;
    QString shownMessage_;
};

}  // namespace velarin::app
