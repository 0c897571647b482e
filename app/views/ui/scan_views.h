#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/native/records.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

class ElidedLabel;
class ThemedLabel;
class GhostButton;

// The animated orb of a running scan (or, not active, the still frame of a welcome state), with a view
// in its centre. It animates only while active, on screen and in the active window (motionAllowed).
class ScanOrb : public QWidget {
public:
    static constexpr int kCycleMs = 3000;
    ScanOrb(Theme& theme, int diameter, bool active, QWidget* centre = nullptr, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return active_; }
    bool isAnimating() const { return cycle_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override { sync(); }
    void hideEvent(QHideEvent*) override { sync(); }

private:
    void sync();
    Theme& theme_;
    bool active_;
    QWidget* centre_;
    QVariantAnimation cycle_;
};

// A scan in progress: the active orb with the running total, the title, the current path and a stop
// button.
class ScanningView : public QWidget {
public:
    ScanningView(VLContext& context, const QString& title, std::function<void()> stop = {},
                 std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);
    void setProgress(const std::optional<ScanProgress>& progress);
    void setLabel(std::optional<QString> label);

    QString centreText() const;
    QString itemsText() const;
    QString pathText() const;

private:
    void sync();
    VLContext& context_;
    std::optional<ScanProgress> progress_;
    std::optional<QString> label_;
    ThemedLabel* number_;
    ThemedLabel* items_;
    ElidedLabel* path_;
};

// What a screen shows before its first scan: the still orb holding the icon, title, subtitle, action.
// Given less height than all of it needs (a small window under a tall header), the orb gives way so that
// the texts and the action stay in sight, above any bar under the page.
class HeroState : public QWidget {
public:
    HeroState(VLContext& context, Icon icon, const QString& title, const QString& subtitle, QWidget* action,
              QWidget* extra = nullptr, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    bool showsOrb() const { return !orb_->isHidden(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The height the orb and its spacing take in the column.
    int orbRoom() const;
    QString title_;
    QString subtitle_;
    ScanOrb* orb_;
};

// The hero of a finished scan that found nothing. A scan that ran to the end shows the screen's own
// "nothing found" icon and texts; a stopped one shows the stop icon and says that it stopped before it
// found anything, so a stopped scan never passes for a clean result.
HeroState* emptyResultHero(VLContext& context, bool stopped, Icon icon, const QString& title, const QString& subtitle,
                           QWidget* action, QWidget* parent = nullptr);

// "Error: …" in danger, the whole message wrapped over as many lines as it needs (a long path breaks
// after its slashes); takes no room without an error.
class ScanErrorText : public QWidget {
public:
    ScanErrorText(VLContext& context, QWidget* parent = nullptr);
    void setError(const std::optional<QString>& error);
    QString text() const;

private:
    VLContext& context_;
    ThemedLabel* label_;
};

}  // namespace velarin::app
