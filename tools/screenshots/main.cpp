// Renders the UI to PNG files: every section of the frame in English and Persian, dark and light, at the
// window's default and minimum sizes, and a gallery of the shared views. Talks to the real host on this
// machine unless --canned is given, which answers with fixed values for images that never change.
//
//   velarin_screenshots [--canned] [--out DIR] [--only shell|views|disk|screens|optimize]
//   velarin_screenshots --grab-screen FILE.png     (the whole X screen, for the window under Xvfb)

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/core/native/native_bridge.h"
#include "app/features/apps/uninstaller_page.h"
#include "app/features/disk/disk_page.h"
#include "app/features/disk/treemap.h"
#include "app/views/ui/search_field.h"
#include "app/features/dashboard/dashboard_page.h"
#include "app/features/duplicates/duplicates_page.h"
#include "app/features/junk/junk_page.h"
#include "app/features/large/large_files_page.h"
#include "app/views/ui/scan_notes.h"
#include "app/features/optimize/optimizer_page.h"
#include "app/features/shell/app_shell.h"
#include "app/core/format/format.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/scan_views.h"
#include "program/host_operations.h"
#include "host/process/qt_main_queue.h"
#include "host/channel/velarin_native.h"
#include "tools/screenshots/canned_host.h"
#include "wire/messenger.h"

using namespace velarin;
using namespace velarin::app;

namespace {

// Runs a nested event loop for the whole of `ms`, so queued host answers, timers, animations and
// repaints all go ahead, which a plain sleep would block. It never ends early: the wait has to be
// longer than the slowest thing the next picture depends on, and every picture pays for it.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Keeps settings in memory only. Renderer::open() makes a new one for each app, so a run neither
// reads nor changes the user's stored settings, and nothing set for one picture leaks into the
// next.
class Preferences final : public app::Preferences {
public:
    // A key that was never set gives an invalid QVariant, the same as a store on its first run.
    QVariant value(const QString& key) const override { return values_.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values_.insert(key, value); }
    void remove(const QString& key) override { values_.remove(key); }

private:
    QMap<QString, QVariant> values_;
};

// Refuses every address, so a render run cannot start a browser through the app's opener.
class NoUrls final : public UrlOpener {
public:
    bool openUrl(const QUrl&) override { return false; }
};

// Answers the update check with a newer version, for the banner's picture.
class UpdateServer {
public:
    // Port 0 lets the system pick a free port, so runs side by side do not collide. The sockets
    // live on the GUI thread, so requests are answered only while an event loop runs, in practice
    // inside settle().
    UpdateServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray body = R"({"ok": true, "update_available": true, "mandatory": false,
                  "latest": {"version": "1.1.0", "url": "https://example.com/velarin.dmg", "size": "48 MB",
                  "changelog": "• پاک‌سازی سریع‌تر", "changelog_en": "• Faster cleaning"}})";
                // The request is drained but not looked at: whatever path is asked for gets the
                // same answer.
                socket->readAll();
                // Content-Length must count bytes, not characters. The body is UTF-8 in a
                // QByteArray, so size() is already right for the Persian text, whose letters take
                // two bytes each.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Closes only after the bytes still waiting have been written, so the answer is
                // not cut short. The disconnected signal then frees the socket.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    // The port is known only once listen() has run in the constructor, so the address is put
    // together here on demand.
    QByteArray origin() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }

private:
    QTcpServer server_;
};

// One combination of language and theme. Both strings also go into the file names, so changing a
// value here renames the pictures.
struct Look {
    QString language;
    QString theme;  // "dark" or "light"
};

// Opens an app for a look and a size, drives it into a state and saves what it shows. The
// preferences, URL opener and plugin registry belong to the renderer and are lent to the app, so
// only one app may be alive at a time: the next open() replaces the preferences the last one was
// using. That is why the callers keep each app in a block or loop body of its own.
class Renderer {
public:
    explicit Renderer(QString out) : out_(std::move(out)) {}

    // Gives a shown window of a fixed size with fresh settings, after its first answers have had
    // time to arrive. The default update origin is on the loopback address, so the update check
    // stays on this machine.
    std::unique_ptr<VelarinApp> open(const Look& look, QSize size, const QByteArray& updateOrigin = "http://127.0.0.1:9") {
        // The environment belongs to the whole process, so it is written on every call. Otherwise
        // the address of the server used for one picture in views() would remain set for the
        // pictures after it.
        qputenv("VELARIN_UPDATE_ORIGIN", updateOrigin);
        // Destroys the previous preferences. An app from an earlier open() must be gone by now,
        // because its registry holds a raw pointer to them.
        prefs_ = std::make_unique<Preferences>();
        prefs_->setValue("locale", look.language);
        // Mode 1 is chosen for "light" and mode 2 for anything else, so a misspelt theme comes out
        // dark.
        prefs_->setValue("themeMode", look.theme == "light" ? 1 : 2);
        // Comes after the new preferences are made and before the app is built: the registry takes
        // their raw address, and the app is constructed from the registry.
        plugins_ = PluginRegistry{nullptr, prefs_.get(), &urls_, nullptr};
        auto app = std::make_unique<VelarinApp>(plugins_);
        // Exactly the size asked, as the window's own minimum holds it: a page that needs more is squeezed
        // here as it is in the window, and said so when saved, never drawn in a wider picture.
        app->setFixedSize(size);
        app->show();
        settle(700);  // settings load, the theme settles, first answers arrive
        return app;
    }

    // `name` is relative to the output folder and carries a subfolder, as in
    // "disk/hero-en-dark-1280x800". save() does not create folders, so a new subfolder also has to
    // go in the list in main().
    void save(QWidget& widget, const QString& name) {
        const QString path = QDir(out_).filePath(name + ".png");
        // Reports a page that does not fit but still saves it. For example, a page that needs
        // 1010x600 in a 980x640 window is reported, because 1010 is more than 980 although the
        // height fits.
        if (const QSize needed = widget.minimumSizeHint(); needed.width() > widget.width() || needed.height() > widget.height())
            std::fprintf(stderr, "%s: needs %dx%d, drawn at %dx%d\n", qPrintable(name), needed.width(), needed.height(),
                         widget.width(), widget.height());
        // The widget is painted into a pixmap straight from its own contents, so other windows
        // over it do not matter. A file that cannot be written is reported on stderr and the run
        // goes on; written paths go to stdout, so the two can be told apart.
        if (!widget.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        else std::printf("%s\n", qPrintable(path));
    }

    // Takes one app through the sections in turn instead of opening one for each, so what a
    // section loaded stays in the stores for the next.
    void shell(const Look& look, QSize size) {
        auto app = open(look, size);
        // Counts from 0 up to `about`, so it depends on the sections being numbered without gaps
        // and on `about` being the last. A section added after it would get no picture.
        for (int i = 0; i <= static_cast<int>(AppSection::about); ++i) {
            const auto section = static_cast<AppSection>(i);
            app->stores().nav().set(section);
            settle(350);
            // The file name uses the section's label key without its first four characters, then
            // language, theme and size. The key is not translated, so both languages get the same
            // section names.
            save(*app, QString("shell/%1-%2-%3-%4x%5")
                           .arg(sectionLabelKey(section).mid(4), look.language, look.theme)
                           .arg(size.width())
                           .arg(size.height()));
        }
    }

    // The disk analyser on the canned home folder: the whole folder, then one level down with a tooltip.
    void disk(const Look& look) {
        const QString suffix = look.language + "-" + look.theme;
        for (QSize size : {QSize(1280, 800), QSize(980, 640)}) {
            auto app = open(look, size);
            app->stores().nav().set(AppSection::disk);
            settle(300);
            const QString tail = QString("%1-%2x%3").arg(suffix).arg(size.width()).arg(size.height());
            save(*app, "disk/hero-" + tail);
            // The canned host answers for this home folder. On a real machine the folder may not
            // exist; the path stack then stays empty and the drilled pictures are skipped.
            app->stores().disk().analyze("/Users/sara");
            // With the loop below, the wait is at most 400 ms plus fifty steps of 100 ms, about
            // 5.4 seconds, so an analysis that never ends cannot hang the run. The treemap picture
            // is taken either way.
            settle(400);
            // A loaded machine answers later: wait for the analysis rather than drill into nothing.
            for (int i = 0; i < 50 && app->stores().disk().state().status == ScanStatus::scanning; ++i) settle(100);
            save(*app, "disk/treemap-" + tail);
            // The cast is unchecked and relies on the disk section having been selected above. The
            // pointer is good only while that section stays current.
            auto* page = static_cast<DiskAnalyzerPage*>(app->shell()->currentPage());
            // Goes on to the next size when there is nothing to open. Without this check, front()
            // would be read from an empty container.
            if (page->pathStack().empty() || page->pathStack().front()->children.empty()) {
                std::fprintf(stderr, "no analysis to drill into for %s\n", qPrintable(tail));
                continue;
            }
            // The front of the path stack is the analysed folder and its back is the folder now
            // shown. Opening the first child goes one level down, which is why the steps below
            // read back() instead of front().
            page->open(page->pathStack().front()->children.front());
            settle(300);
            // The second tile is hovered, so there must be at least two.
            if (Treemap* map = page->treemap(); map != nullptr && map->tiles().size() > 1) {
                const QPointF at = map->tiles()[1].rect.center();
                // The tooltip is brought up by a made-up mouse move at the tile's centre, so the
                // result does not depend on where the real pointer is. sendEvent() delivers at
                // once, which is why an event on the stack is enough.
                QMouseEvent move(QEvent::MouseMove, at, map->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(map, &move);
                map->setFocus();
            }
            settle(200);
            save(*app, "disk/drilled-" + tail);
            // Two items ticked in the list and on the map, and a search that found something.
            OrderedSet ticked;
            // Takes the first two children that are real entries and passes over the one marked
            // isOther. With fewer than two such children the set is simply smaller.
            for (const DiskNode& child : page->pathStack().back()->children)
                if (!child.isOther && ticked.size() < 2) ticked.insert(child.path);
            app->stores().disk().setSelected(std::move(ticked));
            // The query is the first three characters of the first child's own name, so the search
            // finds something whichever folder was opened.
            page->search().setText(QString::fromStdString(page->pathStack().back()->children.front().name).left(3));
            settle(200);
            save(*app, "disk/selected-" + tail);
        }
    }

    // Each block opens its own app, so toasts, dialogs and progress from one picture cannot show
    // up in the next.
    void views(const Look& look) {
        const QString suffix = look.language + "-" + look.theme;
        {
            // Declared before the app so that it is destroyed after it, and the update check has a
            // server to talk to for as long as the app lives. Only this block passes its address
            // on, so only this picture can show the banner.
            UpdateServer server;
            auto app = open(look, {1280, 800}, server.origin());
            VLContext& c = app->context();
            addToPage(*app, new HeroState(c, Icon::autoDelete, c.tr("junk.title"), c.tr("junk.subtitle"),
                                          gradientButton(c, c.tr("common.scan"), Icon::sparkle)));
            settle(200);
            save(*app, "views/hero-" + suffix);
        }
        {
            auto app = open(look, {1280, 800});
            VLContext& c = app->context();
            addToPage(*app, emptyResultHero(c, /*stopped=*/true, Icon::copyAll, c.tr("dupes.title"),
                                            c.tr("dupes.subtitle"), gradientButton(c, c.tr("common.scan"), Icon::sparkle)));
            settle(200);
            save(*app, "views/stopped-" + suffix);
        }
        {
            auto app = open(look, {1280, 800});
            addToPage(*app, controls(app->context()));
            settle(200);
            save(*app, "views/controls-" + suffix);
        }
        {
            auto app = open(look, {1280, 800});
            VLContext& c = app->context();
            auto* scanning = new ScanningView(c, c.tr("junk.scanningHint"), [] {});
            // No scan is running here, so the progress is written into the view by hand.
            scanning->setProgress(ScanProgress{"junk", "/Users/sara/Library/Caches/com.example.editor/Cache/data_3", 48'213,
                                               3'412'000'000});
            addToPage(*app, scanning);
            settle(200);
            save(*app, "views/scanning-" + suffix);
        }
        {
            auto app = open(look, {1280, 800});
            VLContext& c = app->context();
            auto* body = new QWidget();
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(10);
            column->addWidget(new ResultBanner(c, 3'200'000'000, 0, [] {}));
            column->addWidget(new ResultBanner(c, 0, 3, [] {}, "/Users/sara/Library/Mail"));
            column->addWidget(ResultBanner::stopped(c, [] {}));
            column->addWidget(new FolderPill(c, "/Users/sara/Downloads", [] {}), 0, Qt::AlignLeading);
            // The test picks names with a dot that start before 'Q'. Of the eight sample names,
            // Holiday, Photos and Podcast pass; Ventura, Thesis, Screen and Ubuntu start too late,
            // and RAW shoot has no dot. The 40 rows therefore show both cases, 15 that pass and 25
            // that do not.
            auto* model = new FileListModel([](const FileItem& f) { return f.name.find('.') != std::string::npos && f.name[0] < 'Q'; }, body);
            model->setItems(sampleFiles());
            auto* list = new FileListView(c.theme(), c.loc(), model, body);
            list->delegate().setReveal([](const FileItem&) {});
            column->addWidget(list, 1);
            auto* bar = new SelectionBar(c, c.tr("common.delete"), [] {}, [] {}, [] {});
            bar->setSelection(4, 9'800'000'000, false);
            addToPage(*app, new PageScaffold(nullptr, body, bar));
            settle(200);
            save(*app, "views/results-" + suffix);

            (void)confirmDelete(c, 9'800'000'000, 4, true);
            // The dialog call returns while the dialog is still open, so its result is dropped and
            // this wait lets it appear before the picture.
            settle(100);
            save(*app, "views/confirm-" + suffix);
            // Answers no, as a person would, so the dialog is gone before the next one opens.
            // findChild() returns a single match, so two open dialogs would make it unclear which
            // one is closed.
            if (auto* dialog = app->findChild<Dialog*>()) dialog->finish(false);
            DeleteResult left;
            left.inTrash = {"a", "b"};
            left.inTrashBytes = 1'200'000;
            (void)showTrashWarning(c, left);
            settle(100);
            save(*app, "views/trash-" + suffix);
            if (auto* dialog = app->findChild<Dialog*>()) dialog->finish(false);
            showToast(c, c.tr("common.freed", {{"size", "3.2 GB"}}));
            settle(100);
            save(*app, "views/toast-" + suffix);
        }
    }


    // Every row of the four screens' state tables, driven through the stores on the canned host, at the
    // window's minimum size (and the dashboard also at its default size).
    void screens(const Look& look, tools::CannedHost& host) {
        // The host outlives this method and is shared by every look and by optimizer(). An answer
        // changed here stays changed, so a block that sets unusual values puts the usual ones
        // back.
        const QString suffix = look.language + "-" + look.theme;
        const QSize small(980, 640);
        // Waits for the state to be drawn before saving. Steps that start a call and then take a
        // shot rely on these 120 ms for the answer to arrive.
        auto shot = [&](VelarinApp& app, const QString& name) {
            settle(120);
            save(app, "screens/" + name + "-" + suffix);
        };
        auto show = [&](VelarinApp& app, AppSection section) {
            app.stores().nav().set(section);
            settle(60);
        };
        {
            auto app = open(look, small);
            shot(*app, "dashboard");
        }
        {
            auto app = open(look, {1280, 800});
            shot(*app, "dashboard-1280");
        }
        {
            // Held before the app opens, because open() already waits long enough for the first
            // answers and the loading state would be over by the time it returned.
            host.hold("systemInfo");
            host.hold("memoryInfo");
            auto app = open(look, small);
            shot(*app, "dashboard-loading");
            // Both calls must be released here: a hold lasts until it is lifted, so the next app
            // would otherwise stay in its loading state.
            host.release("systemInfo");
            host.release("memoryInfo");
            // Lets the late answers be delivered while the app that asked for them still exists.
            settle(50);
        }
        {
            const wire::Value info = tools::cannedSystemInfo(/*fullDisk=*/true);
            host.answer("systemInfo", info);
            host.answer("memoryInfo", tools::cannedMemoryInfo(/*highPressure=*/true));
            auto app = open(look, {1280, 800});
            // Each look starts from new stores and new preferences, so this total is the same in
            // all four looks and does not add up.
            app->stores().settings().recordFreed(7'400'000'000);
            shot(*app, "dashboard-alarm");
            // Back to normal values: optimizer() and the next look ask the same host.
            host.answer("systemInfo", tools::cannedSystemInfo(false));
            host.answer("memoryInfo", tools::cannedMemoryInfo(false));
        }
        {  // junk
            auto app = open(look, small);
            StoreRegistry& stores = app->stores();
            // With confirmation off, clean() below goes straight to the deletion and there is no
            // dialog to answer first.
            stores.settings().setConfirmDeletes(false);
            show(*app, AppSection::junk);
            shot(*app, "junk-idle");
            // The hold must come before the scan. A canned answer returns almost at once, and
            // there would be no running scan to draw.
            host.hold("scanJunk");
            stores.junk().scan();
            settle(30);
            // The canned host sends no progress of its own, so path, count and bytes are set on
            // the view directly. The view exists only during a scan, hence the check.
            if (auto* page = dynamic_cast<JunkPage*>(app->shell()->currentPage()); page && page->scanningView())
                page->scanningView()->setProgress(ScanProgress{"junk", "/Users/sara/Library/Caches/com.apple.Safari/fsCachedData", 18'204, 2'140'000'000});
            shot(*app, "junk-scanning");
            // A message long enough to wrap, with a path longer than a line of the hero.
            host.fail("scanJunk", "The folder /Users/sara/Library/Containers/com.example.photo-editor/Data/Library/Caches/"
                                  "thumbnails could not be read: Operation not permitted");
            // A held call gets whatever the method answers at the time of release. With the
            // failure set just before, the running scan ends in that error. The hold is lifted
            // too, so the next scan() is answered straight away.
            host.release("scanJunk");
            shot(*app, "junk-error");
            host.answer("scanJunk", tools::cannedJunk());
            stores.junk().scan();
            shot(*app, "junk-results");
            app->setFixedSize(1280, 800);  // wide enough for the overview card
            shot(*app, "junk-results-1280");
            app->setFixedSize(small);
            auto* page = dynamic_cast<JunkPage*>(app->shell()->currentPage());
            page->flip("userCache");
            shot(*app, "junk-open");
            // The second flip closes the category again, so the later pictures start from the
            // closed list.
            page->flip("userCache");
            host.hold("deleteItems");
            page->clean();
            shot(*app, "junk-cleaning");
            // A partial success: 1.83 GB freed and one path refused, so the banner has to tell
            // both. It is set before the release because the held deletion takes the answer in
            // force at that moment.
            host.answer("deleteItems", wire::Map{{"freed", 1'830'000'000},
                                                 {"failed", wire::List{"/Library/Caches/com.apple.iconservices.store"}},
                                                 {"error", "/Library/Caches/com.apple.iconservices.store: Permission denied"}});
            host.release("deleteItems");
            shot(*app, "junk-banner");
            host.fail("deleteItems", "The host did not answer");
            // Selects again the path that could not be deleted, so that clean() has something to
            // send. Nothing is held this time, so the failure comes straight back.
            stores.junk().setSelected(OrderedSet{"/Library/Caches/com.apple.iconservices.store"});
            page->clean();
            shot(*app, "junk-delete-error");
            // A scan that worked and found nothing, which the page shows as all clear and not as
            // an error.
            host.answer("scanJunk", wire::Map{{"categories", wire::List{}}, {"total", 0}});
            stores.junk().scan();
            shot(*app, "junk-allclear");
            host.answer("scanJunk", tools::cannedJunk());
        }
        {  // large files
            auto app = open(look, small);
            StoreRegistry& stores = app->stores();
            show(*app, AppSection::large);
            shot(*app, "large-idle");
            auto* page = dynamic_cast<LargeFilesPage*>(app->shell()->currentPage());
            // Held first, so that the scan started on the next line is still running when its
            // picture is taken.
            host.hold("scanLargeFiles");
            page->startScan();
            settle(30);
            if (page->scanningView()) {  // as the store's progress would show it: the count in the orb
                page->scanningView()->setProgress(ScanProgress{"large", "/Users/sara/Movies/Exports", 4'812, 0});
                page->scanningView()->setLabel(fmtCount(4'812, app->context().loc()));
            }
            shot(*app, "large-scanning");
            host.fail("scanLargeFiles", "Operation not permitted");
            host.release("scanLargeFiles");
            shot(*app, "large-error");
            // A missing folder comes back as an ordinary answer with an error code and the path,
            // not as a failed call like the one above. The page tells the two apart, so each needs
            // its own picture.
            host.answer("scanLargeFiles", wire::Map{{"error", "not-found"}, {"path", "/Users/sara/Old Projects"},
                                                    {"message", "No such file or directory"}});
            page->startScan();
            shot(*app, "large-notfound");
            host.answer("scanLargeFiles", wire::Map{{"items", wire::List{}}});
            page->startScan();
            shot(*app, "large-empty");
            host.answer("scanLargeFiles", tools::cannedLarge());
            page->startScan();
            // The ticks below refer to items by path, so the scan's answer has to be in the store
            // first.
            settle(60);
            stores.largeFiles().toggle("/Users/sara/Movies/Holiday 2025.mov");
            stores.largeFiles().toggle("/Users/sara/Pictures/Panorama.psd");
            shot(*app, "large-results");
            {  // the list cut at 400, hidden folders left out, folders not read, a sparse image
                // Edits a separate value through pointers into it, so the next cannedLarge() call
                // gives the untouched list again.
                wire::Value cut = tools::cannedLarge();
                wire::Map& answer = *cut.asMap();
                wire::List& items = *answer["items"].asList();
                // 96 shifted left by 20 is 96 MiB, 100,663,296 bytes on disk, against the item's
                // far larger nominal size. The operand is widened to 64 bits before the shift, so
                // larger figures would not overflow an int.
                if (!items.empty()) items.front().asMap()->insert_or_assign("onDisk", std::int64_t{96} << 20);
                answer.insert_or_assign("matched", std::int64_t{573});
                answer.insert_or_assign("hiddenSkipped", std::int64_t{12});
                answer.insert_or_assign(
                    "unreadable", wire::Map{{"count", 3},
                                            {"paths", wire::List{wire::Map{{"path", "/Users/sara/Library/Mail"}, {"error", "Permission denied"}},
                                                                 wire::Map{{"path", "/Users/sara/Shared/old"}, {"error", "Permission denied"}},
                                                                 wire::Map{{"path", "/Users/sara/.Trash"}, {"error", "Operation not permitted"}}}}});
                host.answer("scanLargeFiles", cut);
                page->startScan();
                settle(60);
                page->unreadableNote().setOpen(true);
                shot(*app, "large-incomplete");
                host.answer("scanLargeFiles", tools::cannedLarge());
                page->startScan();
                settle(60);
                // The new scan has replaced the results and cleared the ticks, so both are set
                // again for deleteSelection() further down. On a tick that was still set, toggle()
                // would remove it.
                stores.largeFiles().toggle("/Users/sara/Movies/Holiday 2025.mov");
                stores.largeFiles().toggle("/Users/sara/Pictures/Panorama.psd");
            }
            // The canned list has no archives, so this filter leaves nothing to show although the
            // scan did find files.
            page->setFilter("archive");
            shot(*app, "large-filtered-none");
            page->setFilter("video");
            shot(*app, "large-filtered");
            // The filter is taken off again so that the deletion starts from the full list.
            page->setFilter("all");
            stores.settings().setConfirmDeletes(false);
            host.hold("deleteItems");
            page->deleteSelection();
            shot(*app, "large-cleaning");
            host.answer("deleteItems", wire::Map{{"freed", 9'300'000'000}});
            host.release("deleteItems");
            shot(*app, "large-banner");
        }
        {  // the disk analyser stopped part way, with folders it could not read
            auto app = open(look, small);
            // Builds one child of the tree as the host would send it: a folder counts 40 files, a
            // file 1, and neither has children to open. The "incomplete" key is added only when
            // true, so for complete entries it is absent, not false.
            auto node = [](const char* name, const std::string& path, std::int64_t size, bool dir, bool incomplete = false) {
                wire::Map n{{"name", name}, {"path", path}, {"size", size}, {"files", dir ? 40 : 1}, {"isDir", dir},
                            {"children", wire::List{}}};
                if (incomplete) n.emplace("incomplete", true);
                return wire::Value(std::move(n));
            };
            const std::string home = "/Users/sara";
            // The figures have to agree with each other: the five children take 41 + 28 + 15 + 7 +
            // 5 = 96 GiB, exactly the size of the root. The unreadable count is 3 with one path
            // listed, since the count may be larger than the list.
            wire::Map tree{{"name", "sara"}, {"path", home}, {"size", std::int64_t{96} << 30}, {"files", 120'000},
                           {"isDir", true}, {"incomplete", true}, {"cancelled", true}, {"scanned", 120'000},
                           {"unreadable", wire::Map{{"count", 3}, {"paths", wire::List{wire::Map{{"path", home + "/Library/Mail"}, {"error", "Permission denied"}}}}}},
                           {"children", wire::List{node("Movies", home + "/Movies", std::int64_t{41} << 30, true),
                                                   node("Library", home + "/Library", std::int64_t{28} << 30, true, true),
                                                   node("Pictures", home + "/Pictures", std::int64_t{15} << 30, true),
                                                   node("Shared", home + "/Shared", std::int64_t{7} << 30, true, true),
                                                   node("Documents", home + "/Documents", std::int64_t{5} << 30, true)}}};
            host.answer("analyzeDisk", wire::Value(std::move(tree)));
            show(*app, AppSection::disk);
            app->stores().disk().analyze(home);
            settle(100);
            if (auto* page = dynamic_cast<DiskAnalyzerPage*>(app->shell()->currentPage()); page && page->unreadableNote())
                page->unreadableNote()->setOpen(true);
            shot(*app, "disk-incomplete");
            host.answer("analyzeDisk", wire::Map{{"error", "not-found"}, {"path", "/Volumes/Backup"}, {"message", "No such file or directory"}});
            app->stores().disk().analyze("/Volumes/Backup");
            settle(100);
            // Going to another section and back makes a new page. Selecting the section that is
            // already current would not be a change of section.
            show(*app, AppSection::large);
            show(*app, AppSection::disk);  // a fresh page: the hero with the error
            shot(*app, "disk-notfound");
            host.answer("analyzeDisk", tools::cannedDiskTree());  // the gallery's later maps are of the home folder
        }
        {  // duplicates
            auto app = open(look, small);
            StoreRegistry& stores = app->stores();
            show(*app, AppSection::duplicates);
            shot(*app, "dupes-idle");
            auto* page = dynamic_cast<DuplicatesPage*>(app->shell()->currentPage());
            // Set before startScan(), as a held method keeps the scan running until its release
            // below.
            host.hold("scanDuplicates");
            page->startScan();
            settle(30);
            if (page->scanningView()) {
                page->scanningView()->setProgress(ScanProgress{"dupes", "/Users/sara/Pictures/2024/IMG_0412.HEIC", 2'318, 0});
                page->scanningView()->setLabel(fmtCount(2'318, app->context().loc()));
            }
            shot(*app, "dupes-scanning");
            host.fail("scanDuplicates", "Permission denied: /Users/sara/Pictures/Photos Library.photoslibrary/resources/derivatives");
            host.release("scanDuplicates");
            shot(*app, "dupes-error");
            host.answer("scanDuplicates", wire::Map{{"groups", wire::List{}}});
            page->startScan();
            shot(*app, "dupes-none");
            host.answer("scanDuplicates", tools::cannedDuplicates());
            page->startScan();
            settle(60);
            stores.duplicates().autoSelect(true);
            shot(*app, "dupes-results");
            // The first folder holds copies from the canned groups; the second holds none, and the
            // page answers that with a toast.
            page->keepCopiesIn("/Users/sara/Documents");
            shot(*app, "dupes-keep-in");
            page->keepCopiesIn("/Users/sara/Music");
            shot(*app, "dupes-keep-in-none");
            settle(3100);  // the toast has gone
            // keepCopiesIn() has changed the selection, so it is set afresh before the next step
            // builds on it.
            stores.duplicates().autoSelect(true);
            stores.duplicates().toggle("/Users/sara/Pictures/Export/IMG_0412.HEIC");  // the copy kept: the group is all selected
            // With every copy in one group ticked, this ends in the keep-one toast and not in a
            // deletion, so the results are still there for the real deletion below.
            page->deleteSelection();
            shot(*app, "dupes-keep-one");
            stores.duplicates().autoSelect(false);
            stores.settings().setConfirmDeletes(false);
            host.hold("deleteItems");
            page->deleteSelection();
            shot(*app, "dupes-cleaning");
            host.answer("deleteItems", wire::Map{{"freed", 412'000'000}});
            host.release("deleteItems");
            settle(3100);  // the keep-one toast has gone
            shot(*app, "dupes-banner");
            wire::Value stopped = tools::cannedDuplicates();
            // Turns the usual result into one from a scan the user stopped: the groups are kept
            // and only the flag is added.
            stopped.asMap()->emplace("cancelled", true);
            host.answer("scanDuplicates", stopped);
            page->startScan();
            settle(60);
            shot(*app, "dupes-stopped");
        }
        {  // uninstaller
            // The application list is held before the app opens, so its first request cannot be
            // answered before the loading picture.
            host.hold("listApps");
            auto app = open(look, small);
            show(*app, AppSection::apps);
            shot(*app, "apps-loading");
            host.fail("listApps", "The applications folder could not be read");
            host.release("listApps");
            shot(*app, "apps-error");
            // The page keeps showing the error after the host recovers; only the scan() below
            // makes it ask again.
            host.answer("listApps", tools::cannedApps());
            auto* page = dynamic_cast<UninstallerPage*>(app->shell()->currentPage());
            app->stores().apps().scan();
            shot(*app, "apps-list");
            page->setQuery("zzz");
            shot(*app, "apps-nothing");
            // The filter must be cleared before an application is looked up by name further down,
            // since only the visible ones are searched.
            page->setQuery("");
            page->setHideSystemApps(false);
            shot(*app, "apps-system");
            host.hold("appLeftovers");
            // Finds the application by name in the visible list, so the press carries the same
            // data as a click on its row. If the name were missing, nothing would be pressed and
            // no panel would open.
            for (const AppInfo& a : page->visibleApps())
                if (a.name == "Blender") page->press(a);
            shot(*app, "apps-detail-loading");
            host.release("appLeftovers");
            shot(*app, "apps-detail");
            app->setFixedSize(1280, 800);
            shot(*app, "apps-detail-1280");
            app->setFixedSize(small);
            if (AppDetail* detail = page->detail()) detail->uninstall();
            shot(*app, "apps-confirm");
            // The dialog is already open, but nothing is sent until it is accepted, so this is
            // still early enough to keep the removal running.
            host.hold("uninstallApp");
            if (auto* dialog = app->findChild<Dialog*>()) dialog->finish(true);
            shot(*app, "apps-uninstalling");
            // A refusal is an ordinary answer with "ok" false and a reason to show, unlike
            // host.fail(), which makes the call itself fail.
            host.answer("uninstallApp", wire::Map{{"ok", false}, {"error", "Blender is running. Quit it, then try again."}});
            host.release("uninstallApp");
            shot(*app, "apps-failed");
            host.answer("uninstallApp", wire::Map{{"ok", true}, {"freed", 1'808'412'000}});
            // The panel is still open after the refusal, so the same application can be tried
            // again. This time nothing is held and the removal ends at once.
            if (AppDetail* detail = page->detail()) detail->uninstall();
            settle(60);
            if (auto* dialog = app->findChild<Dialog*>()) dialog->finish(true);
            shot(*app, "apps-done");
            settle(3100);  // the toasts have gone
            // The panel closed while the host removes: the outcome is told all the same.
            for (const AppInfo& a : page->visibleApps())
                if (a.name == "Slack") page->press(a);
            settle(60);
            host.hold("uninstallApp");
            // Setting an answer does not lift the hold. It only decides what the release below
            // will send.
            host.answer("uninstallApp", wire::Map{{"ok", false}, {"error", "Slack is running. Quit it, then try again."}});
            if (AppDetail* detail = page->detail()) detail->uninstall();
            settle(60);
            if (auto* dialog = app->findChild<Dialog*>()) dialog->finish(true);
            settle(60);
            // Pressing the row that is already selected closes its panel. This has to come before
            // the release, so that the outcome arrives when there is no panel left to show it.
            if (page->selectedApp()) page->press(*page->selectedApp());
            host.release("uninstallApp");
            shot(*app, "apps-closed-reported");
            // The keyboard on the list: its current row ringed.
            if (AppListView* list = page->list()) {
                // The focus reason says the focus came from the Tab key, so the list draws its
                // ring as it would for someone using the keyboard.
                list->setFocus(Qt::TabFocusReason);
                list->setCurrentIndex(list->model()->index(1, 0));
            }
            shot(*app, "apps-keyboard");
        }
    }

    // The optimizer at the window's minimum size (narrow: the panels stacked) and a wide one (side by side):
    // both panels loading, the startup list failing, empty and full, memory released or not, high pressure.
    void optimizer(const Look& look, tools::CannedHost& host) {
        // Takes the shared host over from screens() when both run, and gives back the normal
        // memory and startup answers at the end of each block that replaced them.
        const QString suffix = look.language + "-" + look.theme;
        const QSize small(980, 640);
        auto shot = [&](VelarinApp& app, const QString& name) {
            settle(120);
            save(app, "screens/" + name + "-" + suffix);
        };
        auto show = [&](VelarinApp& app, AppSection section) {
            app.stores().nav().set(section);
            settle(60);
        };
        {
            host.hold("memoryInfo");
            host.hold("listStartupItems");
            auto app = open(look, small);
            show(*app, AppSection::optimize);
            shot(*app, "optimize-loading");
            // The two panels load separately: memory is answered here with its normal values while
            // the startup list goes on to fail, so one picture shows a full panel beside a failed
            // one.
            host.release("memoryInfo");
            host.fail("listStartupItems", "launchctl: Operation not permitted");
            host.release("listStartupItems");
            shot(*app, "optimize-startup-error");
            host.answer("listStartupItems", wire::Map{{"items", wire::List{}}});
            // The host does not announce that its answer changed, so the store has to ask again.
            app->stores().startup().refresh();
            shot(*app, "optimize-startup-none");
            host.answer("listStartupItems", tools::cannedStartupItems());
            app->stores().startup().refresh();
            shot(*app, "optimize");  // narrow: the panels stacked
            app->setFixedSize(1280, 800);
            shot(*app, "optimize-1280");  // wide: side by side
            app->setFixedSize(small);
            auto* page = dynamic_cast<OptimizerPage*>(app->shell()->currentPage());
            host.answer("optimizeMemory", wire::Map{{"ok", true}, {"freed", 1'240'000'000}});
            page->freeMemory();
            settle(60);
            shot(*app, "optimize-freed");
            // The call succeeds but frees 0 bytes, which the page words differently from both a
            // gain and a failure.
            host.answer("optimizeMemory", wire::Map{{"ok", true}, {"freed", 0}});
            page->freeMemory();
            settle(60);
            shot(*app, "optimize-no-change");
            host.answer("memoryInfo", tools::cannedMemoryInfo(/*highPressure=*/true));
            // As with the startup list, the high pressure is not seen until the store asks again.
            app->stores().memory().refresh();
            shot(*app, "optimize-pressure");
            app->setFixedSize(1280, 800);
            shot(*app, "optimize-pressure-1280");
            host.answer("memoryInfo", tools::cannedMemoryInfo(false));
        }
        {
            // Linux: cache comes back on demand, so the page says so; the cache drop asks first, and
            // can be cancelled while it runs.
            wire::Value linuxMemory = tools::cannedMemoryInfo(false);
            (*linuxMemory.asMap())["release"] = "dropCaches";
            (*linuxMemory.asMap())["compressed"] = 0;
            host.answer("memoryInfo", linuxMemory);
            // Builds one startup item. The kind is compared as text, not by pointer, and only
            // "loginItem" is switchable. Of the four below that is Chat alone; syncthing is
            // editable but not switchable, and the other two are neither.
            auto entry = [](const char* id, const char* name, const char* path, const char* kind, bool enabled, bool editable) {
                return wire::Value(wire::Map{{"id", id},           {"name", name},         {"path", path},
                                             {"kind", kind},       {"enabled", enabled},   {"editable", editable},
                                             {"switchable", std::string_view(kind) == "loginItem"}});
            };
            host.answer("listStartupItems",
                        wire::Map{{"items", wire::List{
                            entry("syncthing.service", "syncthing.service", "/usr/lib/systemd/user/syncthing.service", "userAgent", true, true),
                            entry("/etc/xdg/autostart/tracker.desktop", "Tracker", "/usr/libexec/tracker", "globalAgent", true, false),
                            entry("cron.service", "cron.service", "/lib/systemd/system/cron.service", "daemon", true, false),
                            entry("/home/sara/.config/autostart/chat.desktop", "Chat", "/opt/chat/chat", "loginItem", false, true),
                        }}});
            auto app = open(look, small);
            show(*app, AppSection::optimize);
            shot(*app, "optimize-linux");
            app->setFixedSize(1280, 800);
            shot(*app, "optimize-linux-1280");
            auto* page = dynamic_cast<OptimizerPage*>(app->shell()->currentPage());
            page->freeMemory();
            settle(60);
            shot(*app, "optimize-linux-confirm");
            // Accepts every open dialog, so it does not matter which one findChildren() lists
            // first.
            for (Dialog* d : app->findChildren<Dialog*>()) d->finish(true);
            // No event loop runs between the accepted dialog and this line, so a request still
            // waiting in the queue finds the method held when settle() lets it through.
            host.hold("optimizeMemory");
            settle(60);
            shot(*app, "optimize-linux-dropping");
            // Nothing counts as freed, yet 3.4 GB of cache was dropped. The two figures are kept
            // apart, so the page can speak of the cache without claiming freed memory.
            host.answer("optimizeMemory", wire::Map{{"ok", true}, {"freed", 0}, {"cacheDropped", 3'400'000'000}});
            host.release("optimizeMemory");
            settle(60);
            shot(*app, "optimize-linux-dropped");
            host.answer("memoryInfo", tools::cannedMemoryInfo(false));
            host.answer("listStartupItems", tools::cannedStartupItems());
        }
    }

private:
    // Cards, header, chips, buttons and gauges side by side.
    static QWidget* controls(VLContext& c) {
        Theme& theme = c.theme();
        const Localization& loc = c.loc();
        // Made without a parent; the page's layout takes it over when addToPage() adds it.
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(new SectionHeader(theme, c.tr("large.title"), c.tr("large.subtitle"),
                                            new FolderPill(c, "/Users/sara", [] {})));
        auto* chips = new QHBoxLayout();
        chips->setSpacing(8);
        int n = 0;
        for (const char* id : {"all", "video", "image", "archive", "disk", "doc", "other"}) {
            auto* chip = new Chip2(theme, c.tr(QString("large.filters.") + id));
            // The counter goes up with each chip, so only the second one, "video", is selected and
            // the row shows both looks.
            chip->setSelected(n++ == 1);
            chip->setAction([] {});
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        column->addLayout(chips);

        auto* cards = new QHBoxLayout();
        cards->setSpacing(16);
        // Builds a card with a ring and a caption below it. The card is returned so that the
        // caller can add a glow or an action to one gauge and leave the other plain.
        auto gauge = [&](double value, QGradientStops colours, const QString& title) {
            auto* inner = new QWidget();
            auto* v = new QVBoxLayout(inner);
            v->setSpacing(10);
            auto* ring = new RingGauge(theme, 120, 12, colours, inner);
            ring->setValue(value);
            v->addWidget(ring, 0, Qt::AlignHCenter);
            auto* label = new ThemedLabel(title, TextRole::dim, uiFont(10), theme, inner);
            label->setAlignment(Qt::AlignCenter);
            v->addWidget(label);
            auto* card = new GlassCard(theme, inner);
            return card;
        };
        cards->addWidget(gauge(0.79, {{0, vl::mint}, {0.5, vl::accent}, {1, vl::sky}}, c.tr("dashboard.storage")));
        auto* glowing = gauge(0.61, {{0, vl::sky}, {1, vl::violet}}, c.tr("dashboard.memory"));
        glowing->setGlow(true);
        glowing->setAction([] {});
        cards->addWidget(glowing);
        auto* barInner = new QWidget();
        auto* barColumn = new QVBoxLayout(barInner);
        barColumn->setSpacing(12);
        barColumn->addWidget(new ThemedLabel(c.tr("dashboard.storage"), TextRole::text, uiFont(12, QFont::Bold), theme));
        auto* bar = new SegmentBar(theme, 14);
        // The parts add up to 750, the same figure as the 750 GB in the text below. The part of
        // 0.0004 is there on purpose: its true share is far less than a pixel, so the picture
        // shows what the bar does with a sliver.
        bar->setSegments({{420, vl::sky}, {180, vl::accent}, {90, vl::amber}, {0.0004, vl::violet}, {60, vl::danger}});
        barColumn->addWidget(bar);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        auto* ghost = new GhostButton(theme, c.tr("common.rescan"));
        ghost->setAction([] {});
        buttons->addWidget(ghost);
        auto* danger = new GhostButton(theme, c.tr("common.remove"));
        danger->setDanger(true);
        danger->setSmall(true);
        danger->setAction([] {});
        buttons->addWidget(danger);
        auto* busy = new GradientButton(theme, c.tr("common.scanning"), vl::brandGradient({}));
        busy->setAction([] {});
        busy->setBusy(true);
        buttons->addWidget(busy);
        auto* icon = new IconGhostButton(theme, Icon::openInNew, 32);
        icon->setAction([] {});
        buttons->addWidget(icon);
        buttons->addStretch(1);
        barColumn->addLayout(buttons);
        barColumn->addWidget(new ThemedLabel(fmtBytes(750'000'000'000, loc) + " · " + fmtPercent(0.754, loc), TextRole::dim,
                                             uiFont(10), theme));
        cards->addWidget(new GlassCard(theme, barInner), 1);
        column->addLayout(cards);
        auto* row = new FileRow(theme, loc, {"/Users/sara/Movies/Holiday 2025.mov", "Holiday 2025.mov", "mov", 9'300'000'000,
                                             1'765'000'000});
        row->setSelected(true);
        row->setToggle([] {});
        column->addWidget(row);
        // The fields are named because the extension is left out: a folder has none. Given by
        // position, the size would land in the wrong field.
        auto* dense = new FileRow(theme, loc, {.path = "/Users/sara/Library/Caches/old", .name = "old", .size = 120'000'000, .modified = 1'765'000'000, .isDir = true});
        dense->setDense(true);
        dense->setToggle([] {});
        column->addWidget(dense);
        column->addWidget(new ScanErrorText(c));
        // Reaches the error text as the last item of the column, so it must stay right after the
        // line that adds it. With the stretch or another widget added in between, the unchecked
        // cast would act on the wrong item.
        static_cast<ScanErrorText*>(column->itemAt(column->count() - 1)->widget())->setError("Permission denied");
        column->addStretch(1);
        return body;
    }
    // Returns a button without a parent, so the view it is passed to has to take it over. Its
    // action does nothing, as nothing is clicked in these pictures.
    static GradientButton* gradientButton(VLContext& c, const QString& label, Icon icon) {
        auto* button = new GradientButton(c.theme(), label, vl::brandGradient({}));
        button->setBig(true);
        button->setIcon(icon);
        button->setAction([] {});
        return button;
    }
    // Shows `view` alone on a section's page: the section's own parts are hidden and its layout emptied,
    // so that nothing of the section is drawn under or beside the view.
    static void addToPage(VelarinApp& app, QWidget* view) {
        // The section is changed first, because currentPage() on the next line must already be the
        // new page.
        app.stores().nav().set(AppSection::about);  // a section that asks the host for nothing
        QWidget* page = app.shell()->currentPage();
        // Only direct children are hidden; those inside them disappear with them. They are not
        // deleted, as the page still owns them and may refer to them.
        for (QWidget* part : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) part->hide();
        // The page's layout has to be a box layout, since the view is added below with a stretch
        // factor. Emptying it deletes the layout items but not the widgets they held.
        auto* column = static_cast<QBoxLayout*>(page->layout());
        while (QLayoutItem* item = column->takeAt(0)) delete item;
        column->addWidget(view, 1);
        view->show();
    }
    // Gives 40 rows from eight names, enough to fill a list at the window's size. Names and paths
    // repeat every eight rows, so a path does not identify a single row here.
    static std::vector<FileItem> sampleFiles() {
        const char* names[][2] = {{"Holiday 2025.mov", "mov"}, {"Ventura.dmg", "dmg"}, {"Thesis final.pdf", "pdf"},
                                  {"Photos backup.zip", "zip"}, {"Podcast 41.mp3", "mp3"}, {"RAW shoot", ""},
                                  {"Screen recording.mp4", "mp4"}, {"Ubuntu.iso", "iso"}};
        std::vector<FileItem> items;
        std::int64_t size = 9'300'000'000;
        for (int i = 0; i < 40; ++i) {
            const auto& n = names[i % 8];
            // An empty extension marks a folder, which applies to "RAW shoot" alone.
            const bool dir = n[1][0] == '\0';
            // Times are in seconds. Each row is a week older than the one before, as 86,400 is a
            // day, and a folder gets 0 for no time.
            items.push_back({std::string("/Users/sara/Movies/") + n[0], n[0], n[1], size, dir ? 0 : 1'765'000'000 - i * 86'400LL * 7,
                             dir, false});
            // Each size is four fifths of the one before: 9.3 GB, 7.44 GB, 5.952 GB and so on. The
            // list is therefore already in order, largest first, with values of very different
            // lengths.
            size = size * 8 / 10;
        }
        return items;
    }

    QString out_;
    std::unique_ptr<Preferences> prefs_;
    NoUrls urls_;
    // Holds raw pointers to the two members above. It is declared after them, so it is destroyed
    // first.
    PluginRegistry plugins_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Velarin");
    QApplication::setApplicationName("Velarin");
    QCommandLineParser parser;
    parser.addOptions({{"canned", "Answer with fixed values instead of this machine's."},
                       {"out", "Output folder.", "DIR", "build/screenshots"},
                       {"only", "Only 'shell', 'views', 'disk', 'screens' or 'optimize' (the last two canned only).", "PART"},
                       {"grab-screen", "Save the whole screen and quit.", "FILE"}});
    parser.addHelpOption();
    parser.process(application);

    // Finishes before any host or app is set up. The exit code is 1 when there is no screen or the
    // file cannot be written.
    if (parser.isSet("grab-screen")) {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen && screen->grabWindow(0).save(parser.value("grab-screen")) ? 0 : 1;
    }
    const QString out = parser.value("out");
    // Made up front, because save() writes into these folders without creating them.
    for (const char* sub : {"shell", "views", "disk", "screens"}) QDir().mkpath(QDir(out).filePath(sub));

    // The order of these declarations matters. The messenger uses the queue, and whichever host is
    // filled in below works through the messenger, so they must be destroyed in reverse: the host
    // first and the queue last.
    QtMainQueue mainQueue;
    wire::InProcessMessenger messenger(mainQueue);
    // One side or the other is filled in: the canned host, or the operations with the native host.
    // The native host keeps to the operations it was given, so it is declared after them and
    // destroyed before them.
    std::optional<tools::CannedHost> canned;
    std::optional<HostOperations> operations;
    std::optional<VelarinNative> native;
    if (parser.isSet("canned")) {
        canned.emplace(messenger.host());
    } else {
        operations.emplace();
        native.emplace(mainQueue, *operations);
        native->registerWith(messenger.host());
    }
    // Connects the UI's end of the messenger. It must happen before the first app opens, since an
    // app asks the host for values as soon as it starts.
    NativeBridge::attach(messenger.ui());
    // The fonts are loaded before uiFont() is first used, so the application font can be found
    // among them.
    loadFonts();
    QApplication::setFont(uiFont(10));

    Renderer renderer(out);
    // An unknown part matches none of the tests below, so the run draws nothing and still ends
    // normally.
    const QString only = parser.value("only");
    for (const Look& look : {Look{"en", "dark"}, Look{"en", "light"}, Look{"fa", "dark"}, Look{"fa", "light"}}) {
        if (only.isEmpty() || only == "shell")
            for (QSize size : {QSize(1280, 800), QSize(980, 640)}) renderer.shell(look, size);
        if (only.isEmpty() || only == "views") renderer.views(look);
        if (only.isEmpty() || only == "disk") renderer.disk(look);
        // These states need answers that can be changed and held back, so without --canned they
        // are left out without a message.
        if ((only.isEmpty() || only == "screens") && canned) renderer.screens(look, *canned);
        // Also runs for "screens", after that part, so asking for "screens" gives the optimizer's
        // pictures as well, while "optimize" gives them alone.
        if ((only.isEmpty() || only == "screens" || only == "optimize") && canned) renderer.optimizer(look, *canned);
    }
    // Every app has been closed by now, since each lives only inside a Renderer method. The bridge
    // is released while the messenger it points to still exists.
    NativeBridge::detach();
    return 0;
}
