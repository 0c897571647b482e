// Renders the logo SVG to the PNGs the app shows:
//   render_logo assets/branding/logo.svg assets/branding
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_logo LOGO.svg OUTPUT_FOLDER\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) return 1;
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the logo need not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // The same image goes out under two names; if the first save fails, the second is not tried
    // and the exit code is 1.
    return image.save(folder + "/logo_square_512.png") && image.save(folder + "/logo_512.png") ? 0 : 1;
}
