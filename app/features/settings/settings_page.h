#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>
#include <vector>

#include "app/views/ui/icons.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

class Chip2;
class ThemedLabel;

// A pill-shaped choice among a few: the brand gradient when selected. Pressing always runs its action,
// the selected one's too; the page decides what is selected.
class Segment : public QAbstractButton {
    Q_OBJECT

public:
    Segment(Theme& theme, const QString& label, std::optional<Icon> icon, std::function<void()> action,
            QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}  // the state follows the settings, not the press

private:
    Theme& theme_;
    std::optional<Icon> icon_;
};

// A line with a title, an optional muted subtitle and a switch at its end.
class Toggle : public QAbstractButton {
    Q_OBJECT

public:
    Toggle(Theme& theme, const QString& title, std::function<void(bool)> changed, QWidget* parent = nullptr);
    void setValue(bool on);
    void setSubtitle(const QString& subtitle);
    const QString& subtitle() const { return subtitle_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}  // the value follows the settings

private:
    Theme& theme_;
    QString subtitle_;
};

// The settings section: language, theme, how deleting works, the large-file threshold and the total
// freed. Every change applies at once.
class SettingsPage : public QWidget {
public:
    explicit SettingsPage(VLContext& context, QWidget* parent = nullptr);

    Toggle& toTrashToggle() const { return *toTrash_; }
    Toggle& confirmToggle() const { return *confirm_; }
    const std::vector<Chip2*>& thresholdChips() const { return chips_; }
    QString totalFreedText() const;

private:
    void sync();

    VLContext& context_;
    std::vector<Segment*> languages_;
    std::vector<Segment*> themes_;
    Toggle* toTrash_ = nullptr;
    Toggle* confirm_ = nullptr;
    std::vector<Chip2*> chips_;
    ThemedLabel* total_ = nullptr;
};

}  // namespace velarin::app
