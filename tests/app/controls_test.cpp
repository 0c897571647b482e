#include <gtest/gtest.h>

#include <QApplication>
#include <QPainterPath>
#include <QTest>

#include "app/views/ui/controls.h"
#include "app/core/format/localization.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/search_field.h"
#include "tests/fakes/memory_preferences.h"

using namespace velarin::app;

namespace {

TEST(FileKinds, CategoriesAndIconsByExtension) {
    struct Case {
        const char* ext;
        const char* category;
        Icon icon;
    };
    const Case cases[] = {
        {"mp4", "video", Icon::movie},   {"wmv", "video", Icon::plainFile},  {"jpg", "image", Icon::image},
        {"JPG", "other", Icon::plainFile}, {"tiff", "image", Icon::plainFile}, {"bz2", "archive", Icon::plainFile},
        {"qcow2", "disk", Icon::plainFile}, {"iso", "disk", Icon::disc},    {"pages", "doc", Icon::plainFile},
        {"pdf", "doc", Icon::document},  {"mp3", "other", Icon::musicNote}, {"", "other", Icon::plainFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extCategory(c.ext), c.category) << c.ext;
        EXPECT_EQ(iconForExt(c.ext), c.icon) << c.ext;
    }
}

TEST(Icons, EveryIconIsOneGlyphOfTheBundledFont) {
    // A name the font has no ligature for would come out as its letters: a wide run of text.
    for (int i = 0; i <= static_cast<int>(Icon::last_); ++i) {
        const QString name = glyphName(static_cast<Icon>(i));
        QPainterPath path;
        path.addText(0, 0, symbolFont(48), name);
        const QRectF box = path.boundingRect();
        EXPECT_GT(box.width(), 10) << name.toStdString();
        EXPECT_LE(box.width(), 60) << name.toStdString();
    }
}

TEST(SegmentShares, EveryPositiveSegmentKeepsAtLeastOnePart) {
    EXPECT_EQ(segmentShares({1e-6, 1.0}), (std::vector<int>{1, 1000}));
    EXPECT_EQ(segmentShares({1, 0, 3}), (std::vector<int>{250, 750}));
    EXPECT_TRUE(segmentShares({0, 0}).empty());
}

class Widgets : public ::testing::Test {
protected:
    velarin::testing::MemoryPreferences prefs;
    SettingsNotifier settings{prefs};
    Theme theme{settings};
};

TEST_F(Widgets, ThemeChangesFollowTheSettingsThroughAShortTransition) {
    QTest::qWait(10);  // the settings load on the next turn
    settings.setThemeMode(ThemeMode::dark);
    QTest::qWait(Theme::kTransitionMs + 100);
    ASSERT_EQ(theme.vl(), VLColors::dark());
    settings.setThemeMode(ThemeMode::light);
    EXPECT_FALSE(theme.isDark());
    QTest::qWait(Theme::kTransitionMs / 2);
    EXPECT_NE(theme.vl(), VLColors::dark());  // on its way
    EXPECT_NE(theme.vl(), VLColors::light());
    QTest::qWait(Theme::kTransitionMs);
    EXPECT_EQ(theme.vl(), VLColors::light());
    EXPECT_EQ(VLColors::light().glass.alpha(), 179);  // white at 70 %
    EXPECT_EQ(VLColors::lerp(VLColors::dark(), VLColors::light(), 1.0), VLColors::light());
}

TEST_F(Widgets, RingGaugeClampsItsValue) {
    RingGauge gauge(theme, 120, 10, {{0, vl::mint}, {1, vl::sky}});
    gauge.setValue(1.7);
    EXPECT_EQ(gauge.targetValue(), 1.0);
    gauge.setValue(-0.2);
    EXPECT_EQ(gauge.targetValue(), 0.0);
    QTest::qWait(RingGauge::kAnimationMs + 100);
    EXPECT_EQ(gauge.shownValue(), 0.0);
}

TEST_F(Widgets, GradientButtonIgnoresClicksWithoutActionOrWhileBusy) {
    int clicks = 0;
    GradientButton button(theme, "Scan", vl::brandGradient(QRectF(0, 0, 1, 1)));
    button.resize(160, 40);
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setAction([&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setBusy(true);
    EXPECT_FALSE(button.isActive());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.grab().isNull());  // paints with the spinner
}

TEST_F(Widgets, GhostButtonsAndChipsReactOnlyWithAnAction) {
    int presses = 0;
    GhostButton ghost(theme, "Close");
    ghost.resize(120, 38);
    QTest::mouseClick(&ghost, Qt::LeftButton);
    ghost.setAction([&] { ++presses; });
    ghost.setDanger(true);
    QTest::mouseClick(&ghost, Qt::LeftButton);

    Chip2 chip(theme, "100 MB");
    chip.setAction([&] { ++presses; });
    QTest::mouseClick(&chip, Qt::LeftButton);
    chip.setSelected(true);
    EXPECT_TRUE(chip.isSelected());

    IconGhostButton icon(theme, Icon::close, 32);
    QTest::mouseClick(&icon, Qt::LeftButton);
    icon.setAction([&] { ++presses; });
    QTest::mouseClick(&icon, Qt::LeftButton);
    EXPECT_EQ(presses, 3);
    for (QWidget* w : std::initializer_list<QWidget*>{&ghost, &chip, &icon}) EXPECT_FALSE(w->grab().isNull());
}

// The ring's sweep: every colour keeps its share and the first closes the circle. A stop at 1 used to
// share its place with the repeated first colour, so a two-colour gauge showed one colour only.
TEST_F(Widgets, RingGaugeSweepShowsEveryColour) {
    struct Case {
        const char* name;
        QGradientStops colours;
        QGradientStops expected;
    };
    const Case cases[] = {
        {"brand", {{0, vl::mint}, {0.5, vl::accent}, {1, vl::sky}}, {{0, vl::mint}, {1 / 3.0, vl::accent}, {2 / 3.0, vl::sky}, {1, vl::mint}}},
        {"two", {{0, vl::sky}, {1, vl::violet}}, {{0, vl::sky}, {0.5, vl::violet}, {1, vl::sky}}},
    };
    for (const Case& c : cases) EXPECT_EQ(RingGauge::sweepStops(c.colours), c.expected) << c.name;

    // As painted: the bottom of a full sky → violet ring is violet, not sky.
    RingGauge gauge(theme, 120, 12, {{0, vl::sky}, {1, vl::violet}});
    gauge.setValue(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gauge.shownValue() == 1.0; }));
    const QImage shot = gauge.grab().toImage();
    const QColor bottom = shot.pixelColor(60, 120 - 6);
    EXPECT_LT(std::abs(bottom.red() - vl::violet.red()), 40) << bottom.name().toStdString();
    EXPECT_GT(bottom.red(), vl::sky.red() + 60);
}

TEST_F(Widgets, RingGaugeReplaysNothingForTheValueItShows) {
    RingGauge gauge(theme, 120, 10, {{0, vl::mint}, {1, vl::sky}});
    gauge.setValue(0.5);
    QTest::qWait(RingGauge::kAnimationMs / 3);
    EXPECT_GT(gauge.shownValue(), 0.0);  // the first value grows from 0
    EXPECT_LT(gauge.shownValue(), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gauge.shownValue() == 0.5; }));
    gauge.setValue(0.5);  // the dashboard's refresh every 4 seconds, memory unchanged
    QTest::qWait(50);
    EXPECT_EQ(gauge.shownValue(), 0.5);
    gauge.setValue(0.8);  // a new figure moves on from the one shown
    QTest::qWait(50);
    EXPECT_GE(gauge.shownValue(), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gauge.shownValue() == 0.8; }));
}

// A label cut after a few lines starts where the language starts a line: on the right in Persian.
TEST_F(Widgets, ALineLimitedLabelKeepsTheReadingSide) {
    auto inkSide = [&](Qt::LayoutDirection direction, Qt::Alignment alignment) {
        ThemedLabel label("کوتاه", TextRole::fixed, uiFont(10), theme);
        label.setFixedColour(Qt::black);
        label.setLayoutDirection(direction);
        if (alignment) label.setAlignment(alignment);
        label.setMaxLines(3);
        label.resize(400, 60);
        QImage shot(label.size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        label.render(&shot);
        int left = 0, right = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 128) (x < shot.width() / 2 ? left : right)++;
        return right > left ? "right" : "left";
    };
    EXPECT_STREQ(inkSide(Qt::RightToLeft, {}), "right");
    EXPECT_STREQ(inkSide(Qt::LeftToRight, {}), "left");
    EXPECT_STREQ(inkSide(Qt::RightToLeft, Qt::AlignLeft | Qt::AlignAbsolute), "left");  // pinned on purpose
}

// A line of names only ("Debian 12 · x86_64", isolated in a Persian frame) has no letter that tells its
// side: given the frame's direction it starts on the reading side, as the line above it does.
TEST_F(Widgets, ANamesOnlyLineTakesTheDirectionItIsGiven) {
    auto inkSide = [&](std::optional<Qt::LayoutDirection> direction) {
        ThemedLabel label(isolated("Debian 12") + QString::fromUtf8("، ") + isolated("x86_64"), TextRole::fixed, uiFont(10), theme);
        label.setFixedColour(Qt::black);
        label.setLayoutDirection(Qt::RightToLeft);
        label.setWordWrap(true);
        if (direction) label.setTextDirection(*direction);
        label.resize(400, 30);
        QImage shot(label.size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        label.render(&shot);
        int left = 0, right = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 128) (x < shot.width() / 2 ? left : right)++;
        return right > left ? "right" : "left";
    };
    EXPECT_STREQ(inkSide(Qt::RightToLeft), "right");
    EXPECT_STREQ(inkSide(std::nullopt), "left");  // what QLabel does on its own
}

// The magnifier sits at the start of the field; the text starts after it, in both directions.
TEST_F(Widgets, TheSearchFieldsTextStartsClearOfTheMagnifier) {
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget frame;
        frame.setLayoutDirection(direction);
        SearchField field(theme, "Search", "Clear", &frame);
        field.resize(300, 34);
        field.setText(direction == Qt::RightToLeft ? QString::fromUtf8("سلام") : QString("Hello"));
        field.setCursorPosition(0);
        frame.show();
        QApplication::processEvents();
        const QRect caret = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The magnifier covers 10 … 26 px from the start side.
        if (direction == Qt::LeftToRight) EXPECT_GE(caret.center().x(), 26) << caret.x();
        else EXPECT_LE(caret.center().x(), field.width() - 26) << caret.x() << " of " << field.width();
    }
}

}  // namespace
