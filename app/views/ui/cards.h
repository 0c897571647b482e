#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/theme/theme.h"
#include "app/views/ui/accessibility.h"

class QBoxLayout;

namespace velarin::app {

// A rounded, translucent box around a content view; clickable (with a hover fill) when given an action,
// and then also a button to the keyboard (Tab, Space, Enter) and to a screen reader, named by its
// accessibleName or else by the texts inside it. Without an action it is a group.
class GlassCard : public QWidget, public AccessibleControl {
public:
    GlassCard(Theme& theme, QWidget* content, int inset = 18, double radius = 18, QWidget* parent = nullptr);
    void setAction(std::function<void()> action);
    void setGlow(bool glow);
    void setFill(std::optional<QColor> fill);      // glass when none
    void setBorder(std::optional<QColor> border);  // border when none

    QAccessible::Role accessibleRole() const override;
    QString accessibleLabel() const override;
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    // Everything the card's own drawing depends on.
    struct Look {
        QSize size;
        qreal ratio = 0;
        QColor fill, border, hover;  // hover: invalid when not hovered
        bool glow = false;
        bool focusRing = false;
        bool operator==(const Look&) const = default;
    };
    void paintLook(QPainter& p, const Look& look) const;

    Theme& theme_;
    double radius_;
    std::function<void()> action_;
    bool glow_ = false;
    std::optional<QColor> fill_;
    std::optional<QColor> border_;
    // The card drawn once for its look: the ambient background repaints every card several times a
    // second, and antialiased rounded shapes cost far more than copying their picture.
    QPixmap picture_;
    Look pictured_;
};

// A large bold title over an optional dim subtitle, with an optional view at the far end.
class SectionHeader : public QWidget {
public:
    SectionHeader(Theme& theme, const QString& title, const QString& subtitle = {}, QWidget* trailing = nullptr,
                  QWidget* parent = nullptr);
};

}  // namespace velarin::app
