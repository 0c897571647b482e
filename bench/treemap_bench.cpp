// The treemap of one analysed folder: how long the layout, the first paint and a hover repaint take.
// Input: the JSON answer of `velarin call analyzeDisk` (bench/treemap.sh makes one for the bench tree),
// or, without an argument, a generated folder of 40 children and a summary, as the host caps a level.
// A frame under 16.7 ms keeps up with a 60 Hz display.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/core/format/localization.h"
#include "app/core/settings/settings_notifier.h"
#include "app/core/stores/store_registry.h"
#include "app/core/theme/theme.h"
#include "app/features/disk/treemap.h"
#include "app/views/ui/icons.h"
#include "app/core/platform/services.h"
#include "app/views/ui/vl_context.h"

using namespace velarin::app;

namespace {

class NoPreferences final : public Preferences {
public:
    QVariant value(const QString&) const override { return {}; }
    void setValue(const QString&, const QVariant&) override {}
    void remove(const QString&) override {}
};

DiskNode fromJson(const QJsonObject& o, std::int64_t& nodes) {
    ++nodes;
    DiskNode n{o["name"].toString().toStdString(), o["path"].toString().toStdString(),
               static_cast<std::int64_t>(o["size"].toDouble()), static_cast<std::int64_t>(o["files"].toDouble()),
               o["isDir"].toBool(), o["isOther"].toBool(), {}};
    for (const QJsonValue& child : o["children"].toArray()) n.children.push_back(fromJson(child.toObject(), nodes));
    return n;
}

DiskNode generated(std::int64_t& nodes) {
    DiskNode root{"home", "/home/someone", 0, 0, true, false, {}};
    for (int i = 0; i < 40; ++i) {
        const std::int64_t size = 1'000'000LL * (400 - i * 9) + 7919LL * i;
        root.children.push_back({"folder " + std::to_string(i), "/home/someone/folder " + std::to_string(i), size, 100, true,
                                 false, {}});
        root.size += size;
    }
    root.children.push_back({"…", "", 90'000'000, 0, false, true, {}});
    root.size += 90'000'000;
    nodes = 42;
    return root;
}

// Median milliseconds of `runs` runs of `work`.
double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadFonts();
    QApplication::setFont(uiFont(10));

    std::int64_t nodes = 0;
    DiskNode root;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 2;
        }
        root = fromJson(QJsonDocument::fromJson(file.readAll()).object(), nodes);
    } else {
        root = generated(nodes);
    }

    NoPreferences preferences;
    StoreRegistry stores(preferences);
    Theme theme(stores.settings());
    PluginRegistry plugins{nullptr, &preferences, nullptr, nullptr};
    VLContext context(stores, theme, Localization::load("en"), plugins);

    const QSize size(1000, 640);
    std::printf("answer: %lld nodes, shown folder: %zu children\n", static_cast<long long>(nodes), root.children.size());
    const double layout = medianMs(201, [&] { (void)layoutTiles(root, QSizeF(size)); });

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A folder opened for the first time: a new treemap, laid out and painted whole. The very first
    // one also warms the font caches, so it is reported on its own.
    auto fresh = [&] {
        Treemap map(context, root, {}, {}, {});
        map.resize(size);
        image.fill(Qt::transparent);
        map.render(&image);
    };
    const double cold = medianMs(1, fresh);
    const double first = medianMs(21, fresh);
    Treemap map(context, root, {}, {}, {});
    map.resize(size);
    map.render(&image);
    const double paint = medianMs(51, [&] {
        image.fill(Qt::transparent);
        map.render(&image);
    });
    std::size_t next = 0;
    const double hover = medianMs(101, [&] {
        const QPointF at = map.tiles()[next++ % map.tiles().size()].rect.center();
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&map, &move);
        image.fill(Qt::transparent);
        map.render(&image);
    });
    std::printf("layout %.3f ms (median of 201)\n", layout);
    std::printf("first layout and paint %.2f ms (median of 21 new treemaps, %zu tiles, %dx%d; the very first %.2f ms)\n",
                first, map.tiles().size(), size.width(), size.height(), cold);
    std::printf("repaint %.2f ms, hover repaint with tooltip %.2f ms (medians)\n", paint, hover);
    std::printf("goal: first layout and paint under one 60 Hz frame (16.7 ms): %s\n", first < 16.7 ? "met" : "NOT met");
    return 0;
}
