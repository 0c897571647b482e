// A list of 10,000 file rows: how long it takes to open (model filled, first frame drawn) and to draw
// each frame while scrolling. A frame under 16 ms keeps up with a 60 Hz display.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/format/localization.h"
#include "app/core/settings/settings_notifier.h"
#include "app/core/theme/theme.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/icons.h"

using namespace velarin::app;

namespace {

class NoPreferences final : public Preferences {
public:
    QVariant value(const QString&) const override { return {}; }
    void setValue(const QString&, const QVariant&) override {}
    void remove(const QString&) override {}
};

std::vector<FileItem> files(int n) {
    const char* exts[] = {"mov", "dmg", "pdf", "zip", "mp3", "iso", "png", "txt"};
    std::vector<FileItem> items;
    items.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string name = "file number " + std::to_string(i) + "." + exts[i % 8];
        items.push_back({"/home/someone/Projects/archive/" + std::to_string(i % 97) + "/" + name, name, exts[i % 8],
                         1'000'000LL * (n - i), 1'700'000'000 - i * 3600LL, i % 13 == 0, false});
    }
    return items;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        QElapsedTimer fonts;
        fonts.start();
        loadFonts();
        const double registered = fonts.nsecsElapsed() / 1e6;
        QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&scratch);
        fonts.restart();
        paintIcon(p, QRectF(0, 0, 64, 64), Icon::folder, 24, Qt::black);
        const double icon = fonts.nsecsElapsed() / 1e6;
        fonts.restart();
        p.setFont(uiFont(10));
        p.drawText(QPointF(0, 20), QString::fromUtf8("Files فایل"));
        std::printf("fonts registered %.1f ms, first icon %.1f ms, first text %.1f ms\n", registered, icon,
                    fonts.nsecsElapsed() / 1e6);
    }
    NoPreferences prefs;
    SettingsNotifier settings(prefs);
    Theme theme(settings);
    {
        // In the app the frame has drawn text and icons before any list opens; do the same here.
        QElapsedTimer warm;
        warm.start();
        const Localization english = Localization::load("en");
        FileRow row(theme, english, files(1).front());
        row.resize(800, 56);
        (void)row.grab();
        std::printf("fonts and icons, first use: %.1f ms\n", warm.nsecsElapsed() / 1e6);
    }
    for (const char* language : {"en", "fa"}) {
        const Localization loc = Localization::load(language);
        QElapsedTimer open;
        open.start();
        FileListModel model([](const FileItem& f) { return f.size % 3 == 0; });
        model.setItems(files(10'000));
        FileListView view(theme, loc, &model);
        view.setLayoutDirection(loc.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
        view.resize(1000, 700);
        view.show();
        (void)view.viewport()->grab();  // drawn for real, also without a display
        const double openMs = open.nsecsElapsed() / 1e6;

        // Scroll through the whole list a third of a page at a time, drawing every frame (into a picture of the
        // viewport, which costs a little more than drawing to the screen).
        std::vector<double> frames;
        QScrollBar* bar = view.verticalScrollBar();
        const int step = view.viewport()->height() / 3;
        for (int at = 0; at < bar->maximum(); at += step) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(at);
            (void)view.viewport()->grab();
            frames.push_back(frame.nsecsElapsed() / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        std::printf("%s: open %.1f ms; %zu scrolled frames: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
                    language, openMs, frames.size(), frames[frames.size() / 2], frames[frames.size() * 99 / 100],
                    frames.back());
    }
    return 0;
}
