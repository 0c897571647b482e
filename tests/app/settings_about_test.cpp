/*
 * Drives the settings and about pages with simulated keys and clicks, then checks what the widgets
 * show against what reached the stores, preferences, language handler, clipboard and URL recorder.
 * Every test gets a fresh fixture that joins a fake host, test plugins, stores and theme into one
 * context, starting in English. Tests build a page, let events run, act, and compare, letting
 * events run again where the result may arrive through the event loop. Most expected labels come
 * from the context's own translations, so rewording a translation does not break them.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include "app/core/format/format.h"
#include "app/features/about/about_page.h"
#include "app/features/settings/exclusion_list.h"
#include "app/features/settings/settings_page.h"
#include "app/views/ui/controls.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"

using namespace velarin::app;

namespace {

// Member order matters: each member is built from those above it, as theme is from stores and
// context is from both. Destruction runs in reverse, so frame, with any page parented to it, goes
// while the context and stores are still alive.
class Pages : public ::testing::Test {
protected:
    Pages() {
        NativeBridge::attach(host.ui());
        frame.resize(1000, 760);
        frame.show();
        context.setOverlayHost(&frame);
        // Only records the request. The localization stays as it was, so pressing a language
        // segment does not retranslate the page under test.
        context.setLanguageHandler([this](const QString& language) { languages.push_back(language); });
        settle();
    }
    ~Pages() override { NativeBridge::detach(); }
    void settle() {
        // Handling one event can post another, hence several passes. The 5 ms is a ceiling per
        // pass, not a wait, so work on a longer timer may still be pending afterwards.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool shows(const QWidget& page, const QString& text) {
        // The whole text must match, and hidden labels count too, since the search goes by object
        // tree and not by visibility.
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (label->text() == text) return true;
        return false;
    }

    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
    StoreRegistry stores{plugins.preferences};
    Theme theme{stores.settings()};
    VLContext context{stores, theme, Localization::load("en"), plugins.registry};
    QWidget frame;
    std::vector<QString> languages;
};

// The exclusion list by keyboard: type, Enter adds; a pattern the host would refuse stays in the field
// with the reason; each entry has a remove button a screen reader names; the built-in skips are listed
// and cannot be removed; a picked folder is added as its path.
TEST_F(Pages, ExclusionsAreAddedAndRemovedByKeyboardBesideTheBuiltInSkips) {
    // With no parent the page is its own window, which the focus check at the end relies on.
    SettingsPage page(context);
    page.resize(900, 1400);
    page.show();
    settle();
    ExclusionList& list = page.exclusions();
    QLineEdit& field = list.field();
    EXPECT_EQ(field.accessibleName(), context.tr("settings.exclusionField"));
    EXPECT_TRUE(list.entryNames().contains(".git"));
    EXPECT_TRUE(list.entryNames().contains(context.tr("settings.skipRule.hidden")));
    EXPECT_TRUE(shows(page, context.tr("settings.noExclusions")));

    field.setFocus();
    // A slash without a leading root is the refused case; "*.iso" and an absolute path are both
    // accepted below.
    QTest::keyClicks(&field, "a/b");
    QTest::keyClick(&field, Qt::Key_Return);
    settle();
    EXPECT_EQ(list.problem(), context.tr("settings.exclusionRelative"));
    EXPECT_EQ(field.text(), "a/b");  // kept, to be corrected
    EXPECT_TRUE(stores.settings().state().exclusions.empty());

    field.clear();
    QTest::keyClicks(&field, "*.iso");
    EXPECT_EQ(list.problem(), "");  // typing again clears the reason
    QTest::keyClick(&field, Qt::Key_Return);
    settle();
    EXPECT_EQ(stores.settings().state().exclusions, (std::vector<std::string>{"*.iso"}));
    EXPECT_EQ(field.text(), "");
    // The user's own entries are listed ahead of the built-in skips.
    EXPECT_EQ(list.entryNames().front(), "*.iso");
    EXPECT_EQ(plugins.preferences.values["exclusions"].toByteArray(), QByteArray("*.iso"));

    // The answer has to be in place before the click, because it stands in for the folder the user
    // would pick.
    host.answers["pickFolder"] = wire::Value("/home/sara/VMs");
    list.addFolderButton().click();
    settle();
    EXPECT_EQ(stores.settings().state().exclusions, (std::vector<std::string>{"*.iso", "/home/sara/VMs"}));

    IconGhostButton* remove = list.removeButton("*.iso");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->accessibleLabel(), context.tr("settings.removeExclusion", {{"pattern", "*.iso"}}));
    EXPECT_EQ(list.removeButton(".git"), nullptr);  // built in: nothing removes it
    remove->setFocus();
    QTest::keyClick(remove, Qt::Key_Space);
    settle();
    EXPECT_EQ(stores.settings().state().exclusions, (std::vector<std::string>{"/home/sara/VMs"}));
    // The keyboard stays in the list, on the entry that took the removed one's place.
    ASSERT_NE(list.removeButton("/home/sara/VMs"), nullptr);
    // Asks the window for its focus widget instead of the application, so the result does not
    // depend on the window being active.
    EXPECT_EQ(list.window()->focusWidget(), list.removeButton("/home/sara/VMs"));
}

TEST_F(Pages, SettingsApplyAtOnceByMouseAndByKey) {
    SettingsNotifier& settings = stores.settings();
    // Set before the page is built, so the page has to open with no chip selected.
    settings.setLargeMin(123);  // matches no choice
    auto* page = new SettingsPage(context, &frame);
    page->resize(frame.size());
    page->show();
    settle();

    for (const Chip2* chip : page->thresholdChips()) EXPECT_FALSE(chip->isSelected());
    Toggle& toTrash = page->toTrashToggle();
    EXPECT_FALSE(toTrash.isChecked());
    EXPECT_EQ(toTrash.subtitle(), context.tr("settings.permanent"));
    QTest::mouseClick(&toTrash, Qt::LeftButton);
    settle();
    EXPECT_TRUE(settings.state().toTrash);
    EXPECT_TRUE(toTrash.isChecked());
    EXPECT_EQ(toTrash.subtitle(), context.tr("settings.toTrashHint"));

    page->confirmToggle().setFocus();
    QTest::keyClick(&page->confirmToggle(), Qt::Key_Space);
    settle();
    EXPECT_FALSE(settings.state().confirmDeletes);

    QTest::mouseClick(&page->reducedMotionToggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(settings.state().reducedMotion);

    // The fifth chip means 1000 * 1,048,576 = 1,048,576,000 bytes.
    QTest::mouseClick(page->thresholdChips()[4], Qt::LeftButton);
    settle();
    EXPECT_EQ(settings.state().largeMinBytes, 1000LL * 1'048'576);
    EXPECT_TRUE(page->thresholdChips()[4]->isSelected());

    // The later checks index into this list: 0 and 1 are the languages, and 3 is the light theme,
    // which takes the selection from 2. A segment added ahead of these shifts the numbers.
    const auto segments = page->findChildren<Segment*>();
    ASSERT_EQ(segments.size(), 5);
    EXPECT_TRUE(segments[0]->isSelected());  // English
    QTest::mouseClick(segments[0], Qt::LeftButton);  // pressing the selected one still asks, and changes nothing
    QTest::mouseClick(segments[1], Qt::LeftButton);
    EXPECT_EQ(languages, (std::vector<QString>{"en", "fa"}));
    QTest::mouseClick(segments[3], Qt::LeftButton);  // light
    settle();
    EXPECT_EQ(settings.state().themeMode, ThemeMode::light);
    EXPECT_TRUE(segments[3]->isSelected());
    EXPECT_FALSE(segments[2]->isSelected());

    // The page is already open, so its total has to follow the store both when bytes are added and
    // when the statistics are reset.
    settings.recordFreed(5'000'000);
    settle();
    EXPECT_EQ(page->totalFreedText(), fmtBytes(5'000'000, context.loc()));
    settings.resetStats();
    settle();
    EXPECT_EQ(page->totalFreedText(), fmtBytes(0, context.loc()));
}

// Settings reads no folders: the note about folders that could not be read belongs to a scan's results.
TEST_F(Pages, SettingsSaysNothingOfFoldersThatCouldNotBeRead) {
    auto* page = new SettingsPage(context, &frame);
    page->resize(frame.size());
    page->show();
    settle();
    for (const QLabel* label : page->findChildren<QLabel*>())
        EXPECT_NE(label->text(), platformPermissionHint(context.loc()));
}

TEST_F(Pages, AboutOpensTheMailLinkAndCopiesWithoutOpeningIt) {
    const DeveloperCard& developer = DeveloperCard::ofBuild();
    EXPECT_EQ(mailLink("a@b.c").toString(), "mailto:a@b.c?subject=Velarin");
    auto* page = new AboutPage(context, &frame);
    page->resize(frame.size());
    page->show();
    settle();
    EXPECT_TRUE(shows(*page, context.tr("app.version", {{"version", "1.0.0"}})));

    const auto rows = page->findChildren<LinkRow*>();
    ASSERT_EQ(rows.size(), 2);
    const auto copies = page->findChildren<IconGhostButton*>();
    ASSERT_EQ(copies.size(), 1);
    // Copying comes first, while no URL has been opened, so a click that also triggered a link row
    // would show up in the recorder.
    QTest::mouseClick(copies[0], Qt::LeftButton);
    settle();
    EXPECT_TRUE(plugins.urls.opened.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), developer.contact);

    rows[0]->setFocus();
    QTest::keyClick(rows[0], Qt::Key_Space);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    // Stops the test before the indexing below if an opening is missing. The order follows the
    // presses: mail by key, then website by mouse.
    ASSERT_EQ(plugins.urls.opened.size(), 2);
    EXPECT_EQ(plugins.urls.opened[0], mailLink(developer.contact));
    EXPECT_EQ(plugins.urls.opened[1], QUrl(developer.website));
}

// The licences of what the program is built with travel with it, in both languages.
TEST_F(Pages, AboutNamesTheLicencesOfWhatItIsBuiltWith) {
    for (const char* language : {"en", "fa"}) {
        // Must precede building the page, which is expected to come up in this language.
        context.setLocalization(Localization::load(language));
        auto* page = new AboutPage(context, &frame);
        page->show();
        settle();
        // The heading is stored in capitals; Persian letters have no case, so there the text stays
        // the same.
        EXPECT_TRUE(shows(*page, context.tr("about.licences").toUpper())) << language;
        for (const char* licence : {"Vazirmatn \u2014 SIL Open Font License 1.1 (OFL-1.1)",
                                    "Material Symbols \u2014 Apache License 2.0 (Apache-2.0)",
                                    "CLI11 \u2014 BSD 3-Clause License (BSD-3-Clause)"})
            EXPECT_TRUE(shows(*page, QString::fromUtf8(licence))) << language << " " << licence;
        delete page;
    }
}

TEST_F(Pages, AboutInPersianLeadsWithThePersianNameAndPersianDigits) {
    context.setLocalization(Localization::load("fa"));
    auto* page = new AboutPage(context, &frame);
    page->show();
    settle();
    const DeveloperCard& developer = DeveloperCard::ofBuild();
    QStringList names;
    for (const QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == developer.persianName || label->text() == developer.latinName) names << label->text();
    // Comparing the whole list requires each name exactly once, Persian first. The order is that
    // of the child objects, not of positions on screen.
    EXPECT_EQ(names, (QStringList{developer.persianName, developer.latinName}));
    // The same version as in the English test, 1.0.0, with its digits replaced and its dots kept.
    EXPECT_TRUE(shows(*page, context.tr("app.version", {{"version", QString::fromUtf8("۱.۰.۰")}})));
}

}  // namespace
