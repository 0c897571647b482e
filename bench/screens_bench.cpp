// The screens at the sizes users reach: opening a junk category of 20,000 items, the dashboard's update on
// each memory refresh (every 4 s), one frame of the ambient background under the dashboard, scrolling
// 5,000 groups of duplicates, the stores at 40,000 groups or items (a progress tick, a selection change,
// deleting the selection; alone and with the page open, without drawing), and the duplicates screen at the
// size of a million-file disk (100,000 groups, 1,000,000 paths: opening on the answer, scrolling, ticking,
// the process's peak memory). Frames are drawn for real (into a picture of the widget, a little dearer than
// the screen). A frame under 16 ms keeps up with a 60 Hz display.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/features/dashboard/dashboard_cards.h"
#include "app/features/dashboard/dashboard_page.h"
#include "app/features/duplicates/duplicate_groups_view.h"
#include "app/features/duplicates/duplicates_page.h"
#include "app/features/junk/junk_page.h"
#include "app/features/junk/junk_results.h"
#include "app/features/shell/app_shell.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"
#include "wire/standard_codec.h"

using namespace velarin::app;

namespace {

void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Processor time of the whole process (Qt's drawing helpers run on threads of their own), in ms.
double processorMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Spread {
    double median, p99, worst;
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 99 / 100], v.back()};
}

wire::Value file(const std::string& path, std::int64_t size, std::int64_t modified) {
    return wire::Map{{"path", path}, {"name", path.substr(path.rfind('/') + 1)}, {"size", size}, {"modified", modified}};
}

// The stores on a fake host, a view context and a frame, as the app has them.
struct Rig {
    Rig() {
        NativeBridge::attach(host.ui());
        frame.resize(1280, 800);
        context.setOverlayHost(&frame);
        settle();
    }
    ~Rig() { NativeBridge::detach(); }
    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
    StoreRegistry stores{plugins.preferences};
    Theme theme{stores.settings()};
    VLContext context{stores, theme, Localization::load("en"), plugins.registry};
    QWidget frame;
};

void junkCategory(Rig& rig) {
    wire::List items;
    std::int64_t total = 0;
    for (int i = 0; i < 20'000; ++i) {
        const std::int64_t size = 1'000 + (i * 7919) % 5'000'000;
        total += size;
        items.push_back(file("/home/someone/.cache/thumbnails/large/" + std::to_string(i) + ".png", size, 1'700'000'000 - i));
    }
    rig.host.answers["scanJunk"] = wire::Map{
        {"categories", wire::List{wire::Map{{"id", "userCache"}, {"size", total}, {"items", std::move(items)}},
                                  wire::Map{{"id", "trash"}, {"size", 5}, {"items", wire::List{file("/t/a", 5, 0)}}}}},
        {"total", total + 5}};
    rig.stores.junk().scan();
    while (rig.stores.junk().state().status != ScanStatus::done) settle();

    QElapsedTimer t;
    t.start();
    auto* page = new JunkPage(rig.context, &rig.frame);
    page->resize(1000, 740);
    page->show();
    (void)page->grab();
    const double build = ms(t);

    std::vector<double> opens;
    for (int round = 0; round < 5; ++round) {
        // A new page each round, as each visit to the section builds one.
        delete page;
        page = new JunkPage(rig.context, &rig.frame);
        page->resize(1000, 740);
        page->show();
        (void)page->grab();
        t.restart();
        page->flip("userCache");
        (void)page->grab();
        opens.push_back(ms(t));
    }
    // One item toggled: the page recounts every category's selection and repaints.
    std::vector<double> toggles;
    for (int i = 0; i < 20; ++i) {
        t.restart();
        rig.stores.junk().toggle("/home/someone/.cache/thumbnails/large/" + std::to_string(i) + ".png");
        (void)page->grab();
        toggles.push_back(ms(t));
    }
    // The same without drawing: the store's new state and the page's update alone.
    std::vector<double> updates;
    for (int i = 20; i < 40; ++i) {
        t.restart();
        rig.stores.junk().toggle("/home/someone/.cache/thumbnails/large/" + std::to_string(i) + ".png");
        updates.push_back(ms(t));
    }
    const Spread open = spread(opens);
    const Spread toggle = spread(toggles);
    const Spread update = spread(updates);
    std::printf("junk, 20,000 items in one category: page with results %.1f ms; opening the category %.1f ms median "
                "(worst %.1f); toggling an item %.1f ms median (worst %.1f), of which the store and the page's "
                "update without drawing %.1f ms\n",
                build, open.median, open.worst, toggle.median, toggle.worst, update.median);
    delete page;
}

void dashboard(Rig& rig) {
    rig.host.answers["systemInfo"] = wire::Map{
        {"user", "Sara Karimi"}, {"os", "macOS"}, {"osVersion", "15.2"}, {"host", "Mac"}, {"cpu", "Apple M3"}, {"cores", 8},
        {"disks", wire::List{wire::Map{{"name", "Macintosh HD"}, {"total", 1000}, {"free", 300}, {"used", 700}, {"isSystem", true}}}}};
    rig.stores.systemInfo().markStale();
    auto memory = [](int n) {
        return wire::Map{{"total", 36'000'000'000}, {"used", 20'000'000'000 + n * 10'000'000}, {"wired", 4'000'000'000 + (n % 2)},
                         {"compressed", 2'000'000'000}, {"cached", 6'000'000'000}, {"pressure", 30 + n % 60}};
    };
    rig.host.answers["memoryInfo"] = memory(0);
    rig.stores.memory().refresh();
    settle();
    DashboardPage page(rig.context);
    page.resize(1000, 740);
    page.show();
    settle();
    (void)page.grab();
    const QList<QWidget*> before = page.findChildren<QWidget*>();

    std::vector<double> updates;
    for (int n = 1; n <= 60; ++n) {
        rig.host.answers["memoryInfo"] = memory(n);
        rig.stores.memory().refresh();
        // The answer arrives; from there on the time is the dashboard's.
        const auto expected = rig.stores.memory().state().value;
        while (rig.stores.memory().state().value == expected) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer t;
        t.start();
        settle();  // the card updates and lays out
        (void)page.grab();
        updates.push_back(ms(t));
    }
    const bool sameWidgets = page.findChildren<QWidget*>() == before;
    const Spread s = spread(updates);
    std::printf("dashboard, a memory refresh: %.2f ms median, %.2f ms worst over %zu updates (laying out and drawing the "
                "whole page); widgets rebuilt: %s\n",
                s.median, s.worst, updates.size(), sameWidgets ? "none" : "YES");
}

// What one frame of the ambient background costs: its lights move under everything, so the whole window
// is drawn again, the page included. The idle app draws 8 of these a second while its window is active
// (bench/app_idle.sh measures the same on a real display).
void ambientFrame(Rig& rig) {
    AppShell shell(rig.context, &rig.frame);
    shell.resize(1280, 800);
    shell.show();
    settle();
    QImage screen(shell.size(), QImage::Format_RGB32);
    // The least of several rounds: other work on the machine only ever adds to a round.
    auto frameCost = [&] {
        for (int i = 0; i < 5; ++i) shell.render(&screen);  // fonts and caches warm
        double least = 1e9;
        for (int round = 0; round < 8; ++round) {
            constexpr int kFrames = 16;
            const double start = processorMs();
            for (int i = 0; i < kFrames; ++i) shell.render(&screen);
            least = std::min(least, (processorMs() - start) / kFrames);
        }
        return least;
    };
    const double dashboard = frameCost();
    shell.findChild<QWidget*>(QStringLiteral("pageArea"))->hide();
    const double bare = frameCost();
    std::printf("ambient frame at 1280 x 800, processor time (least of 8 rounds): %.2f ms with the dashboard, %.2f ms for the "
                "frame alone (%.2f x)\n",
                dashboard, bare, dashboard / bare);
}

void duplicates(Rig& rig) {
    wire::List groups;
    for (int g = 0; g < 5'000; ++g) {
        const int copies = 2 + g % 3;
        const std::int64_t size = 1'048'576 + (5'000 - g) * 4'096;
        wire::List files;
        for (int c = 0; c < copies; ++c)
            files.push_back(file("/home/someone/Pictures/set" + std::to_string(c) + "/IMG_" + std::to_string(g) + ".jpg", size,
                                 1'700'000'000 + c));
        groups.push_back(wire::Map{{"size", size}, {"wasted", size * (copies - 1)}, {"hash", "9f2c4e1ab37d0c55e8f1a2b3"},
                                   {"files", std::move(files)}});
    }
    rig.host.answers["scanDuplicates"] = wire::Map{{"groups", std::move(groups)}};
    rig.stores.duplicates().scan("/home/someone");
    while (rig.stores.duplicates().state().status != ScanStatus::done) settle();

    for (const char* language : {"en", "fa"}) {
        rig.context.setLocalization(Localization::load(language));
        QElapsedTimer t;
        t.start();
        DuplicatesPage page(rig.context);
        page.setLayoutDirection(rig.context.direction());
        page.resize(1000, 740);
        page.show();
        (void)page.grab();
        const double open = ms(t);
        DuplicateGroupsView* view = page.list();
        std::vector<double> frames;
        QScrollBar* bar = view->verticalScrollBar();
        const int step = view->viewport()->height() / 3;
        for (int at = 0; at < bar->maximum(); at += step) {
            t.restart();
            bar->setValue(at);
            (void)view->viewport()->grab();
            frames.push_back(ms(t));
        }
        const Spread s = spread(frames);
        std::printf("duplicates (%s), 5,000 groups, %d rows: open %.1f ms; %zu scrolled frames: median %.2f ms, 99th "
                    "percentile %.2f ms, worst %.2f ms\n",
                    language, view->model()->rowCount(), open, frames.size(), s.median, s.p99, s.worst);
    }
}

// Processor time of this thread in ms: the UI thread's own work, which other programs on a busy machine
// do not lengthen as they do the time on the clock.
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times `step` `rounds` times in processor time of the UI thread; the median and the worst.
template <typename Step>
Spread timed(int rounds, Step step) {
    std::vector<double> v;
    for (int i = 0; i < rounds; ++i) {
        const double start = threadMs();
        step(i);
        v.push_back(threadMs() - start);
    }
    return spread(std::move(v));
}

// What the store of a scan screen costs at 40,000 groups or items, alone or with the page open but not
// drawn, in processor time of the UI thread: one progress tick of a running delete, a selection change,
// and the delete of the selection (asking: the store's request and its encoding; answer: from the host's
// answer, decoded, to the new state).
template <typename Notifier>
void storeDelete(Rig& rig, Notifier& store, const char* what) {
    rig.host.held.insert("deleteItems");
    double start = threadMs();
    auto pending = store.deleteSelected(false);
    const double ask = threadMs() - start;
    settle();
    const Spread tick = timed(20, [](int i) {
        Q_EMIT NativeBridge::instance().progress().progressed(
            ScanProgress{"delete", "/home/someone/x" + std::to_string(i), i, i * 1000});
    });
    start = threadMs();
    rig.host.release("deleteItems");
    while (!pending.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double done = threadMs() - start;
    std::printf("  %s: progress tick while deleting %.3f ms median (worst %.3f); deleting the selection: asking %.1f ms, "
                "answer to new state %.1f ms\n",
                what, tick.median, tick.worst, ask, done);
}

void storeDuplicates(Rig& rig, bool withPage) {
    constexpr int kGroups = 40'000;
    wire::List groups;
    for (int g = 0; g < kGroups; ++g) {
        const std::int64_t size = 1'048'576 + g;
        wire::List files;
        for (int c = 0; c < 2; ++c)
            files.push_back(file("/home/someone/Pictures/set" + std::to_string(c) + "/IMG_" + std::to_string(g) + ".jpg", size,
                                 1'700'000'000 + c));
        groups.push_back(wire::Map{{"size", size}, {"wasted", size}, {"hash", "9f2c4e1ab37d0c55e8f1a2b3"}, {"files", std::move(files)}});
    }
    rig.host.answers["scanDuplicates"] = wire::Map{{"groups", std::move(groups)}};
    rig.host.answers["deleteItems"] = wire::Map{{"freed", 1}, {"ok", true}};
    DuplicatesNotifier& store = rig.stores.duplicates();
    store.scan("/home/someone");
    while (store.state().status != ScanStatus::done) settle();
    std::unique_ptr<DuplicatesPage> page;
    if (withPage) {
        page = std::make_unique<DuplicatesPage>(rig.context);
        page->resize(1000, 740);
    }
    std::printf("duplicates store, %d groups of 2 copies%s:\n", kGroups, withPage ? ", page open" : "");
    const Spread keep = timed(6, [&store](int i) { store.autoSelect(i % 2 == 0); });
    const Spread toggle = timed(20, [&store](int i) {
        store.toggle("/home/someone/Pictures/set0/IMG_" + std::to_string(i * 997) + ".jpg");
    });
    std::printf("  selection change: keep newest/oldest %.1f ms median (worst %.1f); one file ticked %.2f ms median (worst %.2f)\n",
                keep.median, keep.worst, toggle.median, toggle.worst);
    store.autoSelect(true);
    storeDelete(rig, store, "one copy of every group selected");
}

void storeJunk(Rig& rig, bool withPage) {
    constexpr int kItems = 40'000;
    wire::List items;
    std::int64_t total = 0;
    for (int i = 0; i < kItems; ++i) {
        total += 4096 + i;
        items.push_back(file("/home/someone/.cache/thumbnails/normal/" + std::to_string(i) + ".png", 4096 + i, 1'700'000'000 - i));
    }
    rig.host.answers["scanJunk"] = wire::Map{
        {"categories", wire::List{wire::Map{{"id", "userCache"}, {"size", total}, {"items", std::move(items)}}}}, {"total", total}};
    rig.host.answers["deleteItems"] = wire::Map{{"freed", 1}, {"ok", true}};
    JunkNotifier& store = rig.stores.junk();
    store.scan();
    while (store.state().status != ScanStatus::done) settle();
    std::unique_ptr<JunkPage> page;
    if (withPage) {
        page = std::make_unique<JunkPage>(rig.context);
        page->resize(1000, 740);
    }
    std::printf("junk store, one category of %d items%s:\n", kItems, withPage ? ", page open" : "");
    // Every item starts selected: the first round unticks the category, the next ticks it again.
    const Spread category = timed(6, [&store](int) { store.toggleCategory(store.state().result->categories[0]); });
    const Spread toggle = timed(20, [&store](int i) {
        store.toggle("/home/someone/.cache/thumbnails/normal/" + std::to_string(i * 997) + ".png");
    });
    std::printf("  selection change: (un)ticking the category %.1f ms median (worst %.1f); one item ticked %.2f ms median "
                "(worst %.2f)\n",
                category.median, category.worst, toggle.median, toggle.worst);
    storeDelete(rig, store, "every item selected");
}


// Resident memory of this process now and at its peak (kB), from /proc/self/status.
std::pair<long, long> residentKb() {
    long now = 0, peak = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "VmRSS: %ld", &now);
            std::sscanf(line, "VmHWM: %ld", &peak);
        }
        std::fclose(f);
    }
    return {now, peak};
}

// Gives freed memory back and starts the peak again from here (Linux: 5 to clear_refs resets VmHWM).
void resetPeak() {
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The host's answer for `groups` groups of `copies` copies, written straight to bytes as the host writes
// it (the same keys, eight per copy), so that the bench holds no tree of values of its own.
template <class Out>
void writeBigAnswer(Out& out, int groups, int copies) {
    out.beginMap(5);
    out.key("cancelled");
    out.boolean(false);
    out.key("groups");
    out.beginList(static_cast<std::size_t>(groups));
    std::int64_t wastedAll = 0;
    for (int g = 0; g < groups; ++g) {
        const std::int64_t size = 1'048'576 + (groups - g) * 64;
        out.beginMap(4);
        out.key("files");
        out.beginList(static_cast<std::size_t>(copies));
        const std::string name = "IMG_" + std::to_string(g) + ".jpg";
        for (int c = 0; c < copies; ++c) {
            out.beginMap(8);
            out.key("changedNs");
            out.integer(1'700'000'000'000'000'000 + c);
            out.key("device");
            out.integer(2049);
            out.key("inode");
            out.integer(static_cast<std::int64_t>(g) * copies + c + 1000);
            out.key("modified");
            out.integer(1'700'000'000 + c);
            out.key("modifiedNs");
            out.integer(1'700'000'000'000'000'000 + c);
            out.key("name");
            out.string(name);
            out.key("path");
            out.string("/home/someone/Pictures/set" + std::to_string(c) + "/roll" + std::to_string(g / 100) + "/" + name);
            out.key("size");
            out.integer(size);
        }
        out.key("hash");
        out.string("9f2c4e1ab37d0c55e8f1a2b3" + std::to_string(g));
        out.key("size");
        out.integer(size);
        out.key("wasted");
        out.integer(size * (copies - 1));
        wastedAll += size * (copies - 1);
    }
    out.key("scanned");
    out.integer(static_cast<std::int64_t>(groups) * copies);
    out.key("unreadable");
    out.beginMap(2);
    out.key("count");
    out.integer(0);
    out.key("paths");
    out.beginList(0);
    out.key("wasted");
    out.integer(wastedAll);
}

std::string bigPath(int group, int copy) {
    return "/home/someone/Pictures/set" + std::to_string(copy) + "/roll" + std::to_string(group / 100) + "/IMG_" +
           std::to_string(group) + ".jpg";
}

// The duplicates screen at the size of a million-file disk, in the window as the user has it: the page is
// open while the scan runs, the answer arrives, the groups show; then scrolling through them, ticking and
// unticking copies, and the process's memory at its peak.
void bigDuplicates(Rig& rig) {
    constexpr int kGroups = 100'000;
    constexpr int kCopies = 10;
    {
        wire::StandardCodec::Measure measure;
        writeBigAnswer(measure, kGroups, kCopies);
        wire::StandardCodec::Builder builder(measure.size());
        writeBigAnswer(builder, kGroups, kCopies);
        rig.host.answers["scanDuplicates"] = std::move(builder).finish();
        rig.host.givenAway.insert("scanDuplicates");
        std::printf("duplicates at a million paths: %d groups of %d copies, the answer %.0f MB encoded\n", kGroups, kCopies,
                    static_cast<double>(measure.size()) / 1e6);
    }
    rig.context.setLocalization(Localization::load("en"));
    DuplicatesNotifier& store = rig.stores.duplicates();
    store.chooseRoot("/home/someone/big");
    auto page = std::make_unique<DuplicatesPage>(rig.context, &rig.frame);
    page->resize(1000, 740);
    page->show();
    settle();
    rig.host.held.insert("scanDuplicates");
    store.scan("/home/someone/big");
    settle();
    (void)page->grab();
    resetPeak();
    const long idleKb = residentKb().first;

    // Open: from the host's answer to the first picture of the groups.
    QElapsedTimer t;
    t.start();
    rig.host.release("scanDuplicates");
    while (store.state().status != ScanStatus::done) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double stored = ms(t);
    (void)page->grab();
    const double open = ms(t);
    settle();
    const long openKb = residentKb().first;

    DuplicateGroupsView* view = page->list();
    if (!view) {
        std::printf("  the page shows no list\n");
        return;
    }
    std::printf("  open: %.0f ms from the answer to the first picture (%.0f ms until the store holds the groups), %d rows\n",
                open, stored, view->model()->rowCount());

    // Scroll: a frame after each step of a third of the view, in runs at places spread over the list.
    QScrollBar* bar = view->verticalScrollBar();
    const int step = view->viewport()->height() / 3;
    std::vector<double> frames;
    for (int place = 0; place < 20; ++place) {
        const int from = static_cast<int>(static_cast<std::int64_t>(bar->maximum()) * place / 20);
        for (int i = 0; i < 15; ++i) {
            t.restart();
            bar->setValue(std::min(bar->maximum(), from + i * step));
            (void)view->viewport()->grab();
            frames.push_back(ms(t));
        }
    }
    t.restart();
    bar->setValue(bar->maximum());
    (void)view->viewport()->grab();
    const double toEnd = ms(t);
    const Spread scroll = spread(frames);
    std::printf("  scroll: %zu frames, median %.2f ms, 99th percentile %.2f ms, worst %.2f ms; a jump to the end %.2f ms\n",
                frames.size(), scroll.median, scroll.p99, scroll.worst, toEnd);

    // Tick and untick copies in sight, as a click does; the store, the page's update, then the frame drawn.
    bar->setValue(bar->maximum() / 2);
    settle();
    const int firstRow = view->indexAt(QPoint(10, 10)).row();
    auto* model = static_cast<DuplicateGroupsModel*>(view->model());
    const int group = model->row(std::max(0, firstRow)).group;
    std::vector<double> updates, drawn;
    for (int i = 0; i < 20; ++i) {
        const std::string path = bigPath(group + i / kCopies, i % kCopies);
        for (int twice = 0; twice < 2; ++twice) {  // tick, then untick
            const double start = threadMs();
            store.toggle(path);
            updates.push_back(threadMs() - start);
            (void)view->viewport()->grab();
            drawn.push_back(threadMs() - start);
        }
    }
    const Spread update = spread(updates);
    const Spread frame = spread(drawn);
    std::printf("  tick/untick a copy: %.2f ms median (worst %.2f) for the store and the page; %.2f ms median (worst "
                "%.2f) with the frame drawn\n",
                update.median, update.worst, frame.median, frame.worst);

    // Keep newest over every group: the whole selection replaced (900,000 paths), then cleared.
    double start = threadMs();
    store.autoSelect(true);
    (void)view->viewport()->grab();
    const double keep = threadMs() - start;
    const double tickFull = spread([&] {
        std::vector<double> v;
        for (int i = 0; i < 10; ++i) {
            const double s = threadMs();
            store.toggle(bigPath(group, 1 + i % (kCopies - 1)));
            (void)view->viewport()->grab();
            v.push_back(threadMs() - s);
        }
        return v;
    }()).median;
    const long selectedKb = residentKb().first;
    start = threadMs();
    store.setSelected({});
    (void)view->viewport()->grab();
    const double clear = threadMs() - start;
    std::printf("  keep newest in every group (%zu paths selected) %.0f ms; a tick with it %.2f ms median; clearing it %.0f ms\n",
                static_cast<std::size_t>(kGroups) * (kCopies - 1), keep, tickFull, clear);

    const auto [nowKb, peakKb] = residentKb();
    std::printf("  memory: %.0f MB before the answer (its encoding included), %.0f MB with the groups shown, %.0f MB "
                "with 900,000 copies selected, %.0f MB now; peak %.0f MB\n",
                idleKb / 1024.0, openKb / 1024.0, selectedKb / 1024.0, nowKb / 1024.0, peakKb / 1024.0);
    page.reset();
    store.forget();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELARIN_UPDATE_ORIGIN", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    loadFonts();
    // screens_bench [junk|dashboard|ambient|duplicates|stores|million ...]: only those (all by default).
    const QStringList asked = QCoreApplication::arguments().mid(1);
    auto wanted = [&asked](const char* name) { return asked.isEmpty() || asked.contains(QLatin1String(name)); };
    Rig rig;
    if (wanted("junk")) junkCategory(rig);
    if (wanted("dashboard") || wanted("ambient")) dashboard(rig);  // the ambient frame draws this dashboard
    if (wanted("ambient")) ambientFrame(rig);
    if (wanted("duplicates")) duplicates(rig);
    if (wanted("million")) bigDuplicates(rig);
    if (wanted("stores")) {
        for (bool withPage : {false, true}) {
            storeDuplicates(rig, withPage);
            storeJunk(rig, withPage);
        }
    }
    return 0;
}
