#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

#include "app/core/theme/theme.h"
#include "app/views/ui/accessibility.h"
#include "app/views/ui/icons.h"

namespace velarin::app {

// A pill-shaped choice among a few: the brand gradient when selected. Pressing always runs its action,
// the selected one's too; the page decides what is selected. A screen reader hears a radio button,
// checked while selected, and its press runs the action as a click does.
class Segment : public QAbstractButton, public AccessibleControl {
    Q_OBJECT

public:
    Segment(Theme& theme, const QString& label, std::optional<Icon> icon, std::function<void()> action,
            QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    QString accessibleLabel() const override { return text(); }
    QAccessible::State accessibleStates() const override;
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}  // the state follows the settings, not the press

private:
    Theme& theme_;
    std::optional<Icon> icon_;
};

// A line with a title, an optional muted subtitle and a switch at its end; without a title, the switch
// alone (give it an accessible name). A screen reader hears a check box, checked while on, and its
// toggle asks for the change as a click does.
class Toggle : public QAbstractButton, public AccessibleControl {
    Q_OBJECT

public:
    Toggle(Theme& theme, const QString& title, std::function<void(bool)> changed, QWidget* parent = nullptr);
    void setValue(bool on);
    void setSubtitle(const QString& subtitle);
    const QString& subtitle() const { return subtitle_; }
    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleLabel() const override { return text(); }
    QAccessible::State accessibleStates() const override;
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}  // the value follows the settings

private:
    Theme& theme_;
    QString subtitle_;
};

}  // namespace velarin::app
