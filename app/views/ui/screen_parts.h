#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "app/views/ui/controls.h"
#include "app/views/ui/slot_view.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

// The big "Scan" button of a screen's welcome hero; inert while `enabled` is false.
GradientButton* scanButton(VLContext& context, std::function<void()> scan, bool enabled = true);
// The small "Scan again" button of a header or an all-clear hero.
GhostButton* rescanButton(VLContext& context, std::function<void()> scan, bool small = true);
// `body` in a frameless, transparent scroll area: a body taller than the room left under a screen's
// header scrolls instead of making the window grow past its size.
QWidget* scrollingBody(QWidget* body, Theme& theme);
// A one-pixel line across a card in the theme's border colour, between its parts.
QWidget* hairline(Theme& theme);
class ResultBanner;
class SelectionBar;

// A turning ring that stands in for content while it loads; it turns only while motion is allowed.
class Spinner : public QWidget {
public:
    explicit Spinner(Theme& theme, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    Theme& theme_;
    int timer_ = 0;
    int angle_ = 0;
};

// A cancelled delete: how many of its items went (`removed`) and how many stayed (`left`).
struct DeleteCancel {
    bool cancelled = false;
    std::int64_t removed = 0;
    std::int64_t left = 0;
};

// Where a scan screen shows what its last delete did: the result banner until the user closes it
// (then `closed` runs), rebuilt only when the figures change.
class DeleteBannerSlot : public SlotView {
public:
    DeleteBannerSlot(VLContext& context, std::function<void()> closed, QWidget* parent = nullptr);
    using Cancel = DeleteCancel;
    void sync(std::int64_t freed, std::int64_t failed, const std::optional<std::string>& error, Cancel cancel = {});
    // The next delete shows its banner again, also after the user closed this one.
    void reopen() { open_ = true; }
    ResultBanner* banner() const;

private:
    VLContext& context_;
    std::function<void()> closed_;
    bool open_ = true;
    std::optional<std::tuple<std::int64_t, std::int64_t, std::string, bool, std::int64_t, std::int64_t>> shown_;
};

// The keys of a scan screen, each run only when it is given and while the page is in the active window:
// F5 scans again (`rescan` decides whether it can now), Delete runs the selection bar's action as a click
// would (its confirmation included; nothing while the bar is absent or inert), Ctrl+F moves the focus to
// the search field `search` answers (none: the key does nothing).
struct ScanKeys {
    std::function<void()> rescan;
    std::function<SelectionBar*()> bar;
    std::function<QWidget*()> search;
};
void installScanKeys(QWidget* page, ScanKeys keys);

// The control's name for screen readers, in the UI's language.
template <typename W>
W* named(W* widget, const QString& name) {
    widget->setAccessibleName(name);
    return widget;
}

}  // namespace velarin::app
