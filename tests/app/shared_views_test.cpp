/*
 * Drives the shared widgets as a user would, with synthetic clicks, keys and hover events, and
 * checks the answers, texts and geometry that come out. The fixture joins a fake host, a
 * preferences store, a theme and the English texts in one context, and a dialog opened through
 * that context is found again as a child of the frame. Dialog tests keep one order: open, look up,
 * close, await the reply, then let the event loop turn before the next lookup. Where the language
 * matters, a second context or Localization is built for Persian beside the fixture's English one.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <set>

#include "app/core/format/format.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_views.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"

using namespace velarin::app;
using velarin::testing::await;

namespace {

// A frame-sized host with the real translations, the view context dialogs and toasts cover.
class Views : public ::testing::Test {
protected:
    // The members are built before this body runs, so the stores, theme and context are
    // constructed while no bridge is attached yet.
    Views() {
        NativeBridge::attach(host.ui());
        frame.resize(1000, 700);
        frame.show();
        context.setOverlayHost(&frame);
    }
    // A destructor's body runs before the members go, so the bridge is detached while the host it
    // points to is still alive.
    ~Views() override { NativeBridge::detach(); }
    // Null when no dialog is open. With two under the frame it would return just one of them, so a
    // test that opens several in a row has to let the closed one be deleted first.
    Dialog* dialog() { return frame.findChild<Dialog*>(); }

    // The order of declaration matters: the stores need the plugins' preferences, the theme needs
    // the stores, and the context needs all three. Destruction runs backwards, so the frame goes
    // first and takes its remaining child widgets with it while the context still exists.
    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
    StoreRegistry stores{plugins.preferences};
    Theme theme{stores.settings()};
    VLContext context{stores, theme, Localization::load("en"), plugins.registry};
    QWidget frame;
};

TEST_F(Views, ConfirmDeleteAnswersYesOnlyThroughTheDeleteButton) {
    enum class Close { outsideClick, escape, cancel, remove };
    // Four ways to close, and a single one may answer yes; any other exit has to count as a
    // refusal, because the answer decides whether files are removed.
    const std::pair<Close, bool> cases[] = {
        {Close::outsideClick, false}, {Close::escape, false}, {Close::cancel, false}, {Close::remove, true}};
    for (const auto& [how, answer] : cases) {
        // The call returns at once with a pending future instead of blocking until the user
        // decides, which is why the test can go on to click in the dialog.
        QFuture<bool> reply = confirmDelete(context, 2'500'000, 3, true);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_FALSE(reply.isFinished());
        switch (how) {
        // The dialog widget itself receives this click near its corner, away from the card, and
        // that is what counts as outside.
        case Close::outsideClick: QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(5, 5)); break;
        case Close::escape: QTest::keyClick(dialog(), Qt::Key_Escape); break;
        // The buttons are told apart by class, not by text: the ghost button cancels and the
        // gradient button deletes. findChild takes the first match, so a second button of either
        // class in the dialog could make this ambiguous.
        case Close::cancel: QTest::mouseClick(dialog()->findChild<GhostButton*>(), Qt::LeftButton); break;
        case Close::remove: QTest::mouseClick(dialog()->findChild<GradientButton*>(), Qt::LeftButton); break;
        }
        EXPECT_EQ(await(reply), answer) << static_cast<int>(how);
        QTest::qWait(1);  // the closed dialog is deleted on the next turn
        EXPECT_EQ(dialog(), nullptr);
    }
}

// A dialog's text is read without scrolling when it fits the window: its box takes the height of its lines
// at the card's width (the longest of the confirmations, in both languages).
TEST_F(Views, ADialogTextGetsTheHeightOfItsLines) {
    for (const char* language : {"en", "fa"}) {
        // A context gets its language when it is built, so each pass makes its own and points it
        // at the same frame.
        VLContext c{stores, theme, Localization::load(language), plugins.registry};
        c.setOverlayHost(&frame);
        auto* shown = new Dialog(c, /*dismissible=*/true);
        shown->setTitle(c.tr("optimize.dropCachesTitle"));
        shown->setText(c.tr("optimize.dropCachesText"));
        shown->open();
        // The scroll range is settled only once the pending layout events have run; read earlier,
        // it could be zero for the wrong reason.
        QCoreApplication::processEvents();
        auto* content = shown->findChild<QScrollArea*>("dialogContent");
        ASSERT_NE(content, nullptr);
        // The bar's maximum is how far the content can be scrolled, so zero means the whole text
        // is in view.
        EXPECT_EQ(content->verticalScrollBar()->maximum(), 0) << language << ": the last sentence is out of sight";
        // Closing and then waiting one turn lets the dialog be deleted before its context c leaves
        // the scope.
        shown->finish(false);
        QTest::qWait(1);
    }
}

TEST_F(Views, ConfirmDeleteSaysHowManyAndHowMuch) {
    // Sizes use decimal units: 2'500'000 bytes read as 2.5 MB, where units of 1024 would give 2.4.
    QFuture<bool> reply = confirmDelete(context, 2'500'000, 1234, false);
    QStringList texts;
    // All labels are collected and searched by text, so the test does not depend on the order or
    // the nesting of the lines.
    for (auto* label : dialog()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(trCount("common.deleteConfirmTitle", 1'234, context.loc()))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(context.tr("common.deleteConfirmPermanent", {{"size", "2.5 MB"}})));
    // Closing by code resolves the future too; without it the await below would have nothing to
    // wait for.
    dialog()->finish(false);
    await(reply);
}

// What goes is named, the first three then how many more, above where it goes; in Persian the plural
// and the separator are the language's own, and each name keeps its own direction.
TEST_F(Views, ConfirmDeleteNamesTheFirstItemsAndWhereTheyGo) {
    // U+2068 opens a first-strong isolate and U+2069 closes it. A name between them is laid out by
    // its own letters and cannot reorder the Persian or English text around it.
    const QString isolate = QString(QChar(0x2068)), pop = QString(QChar(0x2069));
    auto named = [&](QStringList names) {
        for (QString& n : names) n = isolate + n + pop;
        return names;
    };
    // Declared before the table because the cases keep pointers to their Localization.
    const Localization fa = Localization::load("fa");
    struct Case {
        QStringList names;
        std::int64_t count;
        const Localization* loc;
        QString says;
    };
    // The remainder is the count less the names shown, not less the names passed: four names with
    // a count of 1000 show three, and 1000 - 3 leaves 997. Two names with a count of 5 leave 3.
    // Without names the text is empty, whatever the count.
    const Case cases[] = {
        {{"a.iso"}, 1, &context.loc(), named({"a.iso"}).join("")},
        {{"a", "b", "c"}, 3, &context.loc(), named({"a", "b", "c"}).join(", ")},
        {{"a", "b", "c"}, 4, &context.loc(), named({"a", "b", "c"}).join(", ") + " and 1 more"},
        {{"a", "b", "c", "d"}, 1000, &context.loc(), named({"a", "b", "c"}).join(", ") + " and 997 more"},
        {{"a", "b"}, 5, &fa, named({"a", "b"}).join("، ") + ' ' + trCount("common.andMore", 3, fa)},
        {{}, 5, &context.loc(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(namedItems(c.names, c.count, *c.loc), c.says) << c.count;
    // One name out of 4 leaves 3, which has to appear as U+06F3, the Persian three.
    EXPECT_TRUE(namedItems({"a"}, 4, fa).contains(QChar(0x06F3))) << "Persian digits: and ۳ more";

    // The names are the last components of the selection's first paths, in the user's order.
    const std::vector<std::string> chosen = {"/home/u/z.bin", "/home/u/dir/", "/a.txt", "/home/u/more"};
    // The trailing slash of "/home/u/dir/" does not produce an empty name, and the fourth path is
    // dropped because three names are the limit.
    EXPECT_EQ(firstNames(chosen), (QStringList{"z.bin", "dir", "a.txt"}));

    for (const bool toTrash : {false, true}) {
        // The two nullopt arguments leave the title and the body to the dialog. Five items with
        // three names give "and 2 more", and the body's wording follows toTrash.
        QFuture<bool> reply = confirmDelete(context, 2'500'000, 5, toTrash, std::nullopt, std::nullopt, firstNames(chosen));
        QStringList texts;
        for (auto* label : dialog()->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(named({"z.bin", "dir", "a.txt"}).join(", ") + " and 2 more")) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(context.tr(toTrash ? "common.deleteConfirmTrash" : "common.deleteConfirmPermanent",
                                              {{"size", "2.5 MB"}})));
        dialog()->finish(false);
        await(reply);
        QTest::qWait(1);
    }
    // A page's own body (an uninstall) still says where things go, in a line of its own.
    QFuture<bool> reply = confirmDelete(context, 10, 2, true, QString("Uninstall X?"), QString("2 items"), {"X", "x.conf"});
    QStringList texts;
    for (auto* label : dialog()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("2 items"));
    // The custom body replaces the usual sentence with the size in it, so the destination comes
    // from a separate text. Both of the 2 items are named, hence no "and more" after them.
    EXPECT_TRUE(texts.contains(context.tr("common.whereTrash")));
    EXPECT_TRUE(texts.contains(named({"X", "x.conf"}).join(", ")));
    dialog()->finish(false);
    await(reply);
}

TEST_F(Views, TrashWarningOnlyWhenSomethingStayedInTheTrash) {
    DeleteResult result;
    result.inTrashBytes = 500;  // bytes alone do not count
    // With an empty inTrash list there is nothing to tell, so the future is already finished and
    // no dialog is opened.
    EXPECT_TRUE(showTrashWarning(context, result).isFinished());
    EXPECT_EQ(dialog(), nullptr);

    result.inTrash = {"/home/u/.local/share/Trash/files/a"};
    QFuture<void> closed = showTrashWarning(context, result);
    ASSERT_NE(dialog(), nullptr);
    QTest::mouseClick(dialog()->findChild<GradientButton*>(), Qt::LeftButton);  // open the Trash
    // This waits for the dialog alone. The requests to the host may still be under way afterwards,
    // so the check that follows polls for the last call instead of reading it once.
    await(closed);
    // The home folder first, then the Trash folder in the file manager.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.calls.empty() && host.calls.back().method == "openPath"; }));
}

TEST_F(Views, ToastsWaitTheirTurn) {
    // Started before the first toast, so the measured time can only be longer than the toast's own
    // time on screen, and the lower bound below holds on a slow machine.
    QElapsedTimer shown;
    shown.start();
    showToast(context, "first");
    showToast(context, "second", /*error=*/true);
    EXPECT_EQ(context.toasts().current(), "first");
    // The toast on screen is not counted as waiting. The loop below gives up after twice the
    // display time, so a stuck queue fails the test instead of hanging it.
    EXPECT_EQ(context.toasts().waiting(), 1u);
    while (context.toasts().current() == "first" && shown.elapsed() < 2 * ToastQueue::kShownMs) QTest::qWait(20);
    EXPECT_GE(shown.elapsed(), ToastQueue::kShownMs);  // the first one had its time
    EXPECT_EQ(context.toasts().current(), "second");
    EXPECT_EQ(context.toasts().waiting(), 0u);
}

TEST_F(Views, AToastIsANotificationNamedByItsMessage) {
    // A screen reader speaks a notification as it shows: a refusal is heard, not only seen.
    showToast(context, "Keep at least one copy", /*error=*/true);
    QStringList notifications;
    // The toast is found by its accessible role, as a screen reader would find it, and not by its
    // class. Comparing the whole list also proves that there is no second notification.
    for (QWidget* w : frame.findChildren<QWidget*>()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (iface && iface->role() == QAccessible::Notification && w->isVisible())
            notifications << iface->text(QAccessible::Name);
    }
    EXPECT_EQ(notifications, QStringList{"Keep at least one copy"});
}

TEST_F(Views, ResultBannerVariants) {
    struct Case {
        std::int64_t freed, failed;
        QString detail;
        bool bad;
        QString message;
        bool rightsHint;  // the hint about rights heads the failure text
    };
    const QString freed1 = context.tr("common.freed", {{"size", "1 B"}});
    const QString failed3 = trCount("common.failedCount", 3, context.loc());
    // strerror supplies the reason, so the text carries the system's own wording. Both EACCES and
    // EPERM have to bring up the hint about rights, whereas a changed file must not.
    const QString denied = QString("“/x” could not be removed: ") + std::strerror(EACCES);
    const QString notPermitted = QString("“/x” could not be removed: ") + std::strerror(EPERM);
    const QString changed = "“/x” changed since it was found; it was left alone.";
    // A banner is bad when something failed and nothing was freed: 0 freed with 3 failed is bad, 1
    // freed with 3 failed is not, and its message then joins both facts with a middle dot.
    const Case cases[] = {
        {0, 3, denied, true, failed3, true},
        {1, 3, notPermitted, false, freed1 + " · " + failed3, true},
        {0, 3, {}, true, failed3, true},  // no reason given: rights are the likeliest
        // Failures for other reasons say only why.
        {0, 1, changed, true, trCount("common.failedCount", 1, context.loc()), false},
        {1, 0, changed, false, freed1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        ResultBanner banner(context, c.freed, c.failed, [] {}, c.detail);
        EXPECT_EQ(banner.isBad(), c.bad) << c.freed << "/" << c.failed;
        EXPECT_EQ(banner.message(), c.message);
        // The hint is rebuilt line by line, rights first and then the detail. A detail without
        // failures is dropped: the last case, 1 freed and 0 failed, passes one and still expects
        // an empty hint.
        QStringList expected;
        if (c.rightsHint) expected << platformPermissionHint(context.loc());
        if (c.failed > 0 && !c.detail.isEmpty()) expected << c.detail;
        EXPECT_EQ(banner.hint(), expected.join('\n'));
        // Linux has no privacy pane to send the user to.
        EXPECT_EQ(banner.hasPrivacyButton(), c.rightsHint && privacyPaneUrl().has_value());
    }
}

TEST_F(Views, AStoppedScanSaysSoAndNeverLooksClean) {
    // The factory hands back a bare pointer and no parent is given, so the test owns the banner;
    // the same goes for the heroes below.
    std::unique_ptr<ResultBanner> banner(ResultBanner::stopped(context));
    EXPECT_TRUE(banner->isStopped());
    EXPECT_FALSE(banner->isBad());
    EXPECT_EQ(banner->message(), context.tr("common.stopped"));
    EXPECT_TRUE(banner->hint().isEmpty());
    EXPECT_EQ(banner->findChild<IconGhostButton*>(), nullptr);  // no close action, no close button
    ResultBanner freed(context, 1, 0, [] {});
    EXPECT_FALSE(freed.isStopped());

    const QString clean = "Nothing found", cleanHint = "Your disk is tidy.";
    // Both calls pass the same clean texts and differ only in the flag. When it is set, the
    // stopped texts have to win, since a scan cut short cannot claim that nothing was found.
    std::unique_ptr<HeroState> ranOut(emptyResultHero(context, false, Icon::sparkle, clean, cleanHint, nullptr));
    EXPECT_EQ(ranOut->title(), clean);
    EXPECT_EQ(ranOut->subtitle(), cleanHint);
    std::unique_ptr<HeroState> stopped(emptyResultHero(context, true, Icon::sparkle, clean, cleanHint, nullptr));
    EXPECT_EQ(stopped->title(), context.tr("common.stoppedTitle"));
    EXPECT_EQ(stopped->subtitle(), context.tr("common.stoppedEmpty"));
}

TEST_F(Views, SelectionBarIsInertWithNothingSelected) {
    // Counts the clicks that get through. Three are sent, with nothing selected, with two items
    // selected and while cleaning, and just the second may arrive.
    int deletes = 0;
    SelectionBar bar(context, "Delete", [&] { ++deletes; }, [] {});
    bar.resize(700, 60);
    bar.setSelection(0, 0, false);
    QTest::mouseClick(&bar.actionButton(), Qt::LeftButton);
    EXPECT_FALSE(bar.actionButton().isActive());
    bar.setSelection(2, 2048, false);
    // In decimal units 2048 bytes are 2.048 KB, shown with one digit as 2.0 KB.
    EXPECT_EQ(bar.summary(), context.tr("common.selected", {{"count", "2"}, {"size", "2.0 KB"}}));
    QTest::mouseClick(&bar.actionButton(), Qt::LeftButton);
    bar.setSelection(2, 2048, true);  // cleaning: busy and inert
    QTest::mouseClick(&bar.actionButton(), Qt::LeftButton);
    EXPECT_EQ(deletes, 1);
}

TEST_F(Views, ScanViewsWithoutProgressOrError) {
    ScanningView scanning(context, "Scanning junk");
    // Before the first progress the numbers stay blank instead of showing zero, and the line for
    // the path holds a general scanning text.
    EXPECT_EQ(scanning.centreText(), "");
    EXPECT_EQ(scanning.itemsText(), "");
    EXPECT_EQ(scanning.pathText(), context.tr("common.scanning"));
    scanning.setProgress(ScanProgress{"junk", "/home/u/.cache/x", 1500, 2'000'000});
    EXPECT_EQ(scanning.centreText(), "2.0 MB");
    EXPECT_EQ(scanning.itemsText(), trCount("common.items", 1'500, context.loc()));
    EXPECT_EQ(scanning.pathText(), "/home/u/.cache/x");
    // A label set by hand takes the place of the byte total in the centre.
    scanning.setLabel("42");
    EXPECT_EQ(scanning.centreText(), "42");

    ScanErrorText error(context);
    EXPECT_TRUE(error.isHidden());
    // A null string counts as no error, so callers can pass their error field on without checking
    // it first.
    error.setError(QString());
    EXPECT_TRUE(error.isHidden());
    error.setError("denied");
    EXPECT_EQ(error.text(), context.tr("common.error") + ": denied");
}

// A scan's error is read whole in the smallest window: every line of it gets its room, and a path longer
// than a line wraps inside the hero instead of widening it.
TEST_F(Views, AScanErrorIsShownWholeInANarrowHero) {
    // About 190 characters without a single space, so wrapping between words alone could not break
    // it.
    const QString path = "/home/me/" + QString("very-long-folder-name/").repeated(8) + "cache";
    for (const char* language : {"en", "fa"}) {
        VLContext c{stores, theme, Localization::load(language), plugins.registry};
        auto* error = new ScanErrorText(c);
        error->setError("The folder " + path + " could not be read: Permission denied");
        HeroState hero(c, Icon::autoDelete, "Junk", "Caches", nullptr, error);
        hero.resize(600, 600);
        hero.show();
        // The geometry below is valid only after the layout has run.
        QCoreApplication::processEvents();
        const auto* label = error->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        // Half of the hero's 600 pixels: the minimum width must not grow with the longest unbroken
        // piece of text.
        EXPECT_LE(error->minimumSizeHint().width(), 300) << language << ": a long path does not widen the page";
        EXPECT_LE(error->geometry().right(), hero.width()) << language;
        const int lineHeight = label->fontMetrics().lineSpacing();
        // heightForWidth is the height the wrapped text needs at the label's real width; anything
        // less would cut lines off. The check after it asks for at least three lines, so the text
        // cannot pass by staying on one.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << language;
        EXPECT_GE(label->heightForWidth(label->width()), 3 * lineHeight) << language << ": the path wraps";
        EXPECT_TRUE(error->text().contains(path)) << language;
    }
}

TEST_F(Views, TheOrbAnimatesOnlyWhileActiveAndShown) {
    ScanOrb orb(theme, 200, true);
    // Active from the start but not shown yet, so no animation may run.
    EXPECT_FALSE(orb.isAnimating());
    orb.show();
    orb.activateWindow();  // only an active window animates
    // Activation is up to the window system and arrives later, hence the wait; without an active
    // window the next check would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&orb));
    EXPECT_TRUE(orb.isAnimating());
    orb.setActive(false);
    EXPECT_FALSE(orb.isAnimating());
}

TEST_F(Views, FolderPillWithoutAPathOrWhileDisabled) {
    int taps = 0;
    FolderPill pill(context, "", [&] { ++taps; });
    EXPECT_EQ(pill.label(), context.tr("common.chooseFolder"));
    EXPECT_EQ(pill.toolTip(), "");
    pill.setPath("/home/someone/a/rather/long/folder/name/that/goes/on/and/on");
    EXPECT_EQ(pill.toolTip(), "/home/someone/a/rather/long/folder/name/that/goes/on/and/on");
    // The path has 59 characters and the pill shows 40, so the tooltip is where the full path can
    // still be read.
    EXPECT_EQ(pill.label().size(), 40);
    pill.setEnabledFlag(false);
    // The first click falls on the disabled pill and the second on the enabled one, so a single
    // tap is expected.
    QTest::mouseClick(&pill, Qt::LeftButton);
    pill.setEnabledFlag(true);
    QTest::mouseClick(&pill, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(FileRowGeometry, DateColumnAndMirroring) {
    FileItem file{.path = "/a/b.mp4", .name = "b.mp4", .ext = "mp4", .size = 10, .modified = 1'700'000'000};
    FileItem undated = file;
    // A modification time of zero stands for no date, and the column is then left empty. A dense
    // row drops it even when the file has one.
    undated.modified = 0;
    const QRect row(0, 0, 800, 56);
    EXPECT_FALSE(FileRowGeometry::of(row, {file}, false).date.isEmpty());
    EXPECT_TRUE(FileRowGeometry::of(row, {undated}, false).date.isEmpty());
    EXPECT_TRUE(FileRowGeometry::of(row, {file, false, false, /*dense=*/true}, false).date.isEmpty());
    const FileRowGeometry ltr = FileRowGeometry::of(row, {file}, false);
    const FileRowGeometry rtl = FileRowGeometry::of(row, {file}, true);
    EXPECT_LT(ltr.checkbox.left(), ltr.size.left());
    EXPECT_GT(rtl.checkbox.left(), rtl.size.left());
    // Mirroring happens within the row's width of 800: a checkbox that starts at x in a
    // left-to-right row ends at 800 - x in a right-to-left one.
    EXPECT_EQ(rtl.checkbox.right(), 800 - ltr.checkbox.left());
}

TEST_F(Views, FileListOfTenThousandRowsBuildsNoWidgetPerRow) {
    std::vector<FileItem> items;
    for (int i = 0; i < 10'000; ++i)
        items.push_back({"/data/f" + std::to_string(i) + ".iso", "f" + std::to_string(i) + ".iso", "iso", i, 0});
    std::set<std::string> selected{"/data/f1.iso"};
    // The model keeps no selection of its own; it asks this predicate, which reads the set by
    // reference, so the set has to outlive the model.
    FileListModel model([&](const FileItem& f) { return selected.contains(f.path); });
    model.setItems(items);
    FileListView view(theme, context.loc(), &model);
    std::vector<std::string> toggled;
    view.delegate().setToggle([&](const FileItem& f) { toggled.push_back(f.path); });
    view.resize(800, 600);
    view.show();
    QTest::qWait(10);
    // Ten thousand rows with fewer than 20 widgets in all: the rows are painted by the delegate,
    // and the few widgets belong to the view itself.
    EXPECT_LT(view.findChildren<QWidget*>().size(), 20);
    EXPECT_TRUE(model.index(1).data(FileListModel::kSelectedRole).toBool());
    // The last row has to be scrolled into view first, or its rectangle would lie outside the
    // viewport and the click would miss it. visualRect is in viewport coordinates, so the click
    // goes to the viewport and not to the view.
    view.scrollToBottom();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(9'999)).center());
    EXPECT_EQ(toggled, std::vector<std::string>{"/data/f9999.iso"});
}

TEST_F(Views, FileRowTogglesOnAnyClickAndRevealsOnlyWhenAsked) {
    int toggles = 0;
    FileRow row(theme, context.loc(), {"/a/b", "b", "", 1, 0, true, false});
    row.resize(700, fileRowHeight(false));
    row.setToggle([&] { ++toggles; });
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(toggles, 1);
    // Sent straight to the row, so the test does not depend on where the real pointer is. The same
    // event is sent again after setReveal, which leaves the reveal action as the only difference
    // between the two checks.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(row.revealShown());  // no reveal action
    row.setReveal([] {});
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.revealShown());
}

}  // namespace
