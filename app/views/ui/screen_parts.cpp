#include "app/views/ui/screen_parts.h"

#include <QScrollArea>

#include "app/views/ui/labels.h"

namespace velarin::app {

QColor categoryColour(int index) {
    static const QColor kPalette[14] = {
        QColor(0x19D3A2), QColor(0x0EA5E9), QColor(0x8B7CF6), QColor(0xFFB454), QColor(0xFF5C7A), QColor(0x34D399), QColor(0x60A5FA),
        QColor(0xF472B6), QColor(0xFBBF24), QColor(0xA78BFA), QColor(0x2DD4BF), QColor(0xFB923C), QColor(0x93C5FD), QColor(0xC084FC),
    };
    return kPalette[((index % 14) + 14) % 14];
}

GradientButton* scanButton(VLContext& context, std::function<void()> scan, bool enabled) {
    const QString label = context.tr("common.scan");
    auto* button = named(new GradientButton(context.theme(), label, vl::brandGradient({})), label);
    button->setBig(true);
    button->setIcon(Icon::radar);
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

}  // namespace velarin::app
