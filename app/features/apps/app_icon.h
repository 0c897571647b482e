#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "app/core/native/records.h"

class QPainter;

namespace velarin::app {

// The first character a reader sees in `name` (a whole cluster: a letter with its marks), in upper
// case; "?" for an empty name.
QString appInitial(const QString& name);

// An application's icon, `edge` pixels square: its image clipped to a rounded square, else that square
// in the brand gradient with the name's initial.
class AppIcon : public QWidget {
public:
    // `image`: the decoded icon (see decode); a null image shows the initial of `name`.
    AppIcon(QImage image, QString name, int edge, QWidget* parent = nullptr);
    // The icon's PNG bytes as an image; a null image when there are none or they do not decode.
    static QImage decode(const AppInfo& app);
    static void paint(QPainter& painter, const QRectF& square, const QImage& image, const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
    QString name_;
};

}  // namespace velarin::app
