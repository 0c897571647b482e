#include "app/features/settings/settings_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/core/stores/store_registry.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"

namespace velarin::app {
namespace {

// Space for the focus ring around pills and switches.
void paintFocusRing(QPainter& p, const QRectF& box, double radius) {
    p.setPen(QPen(vl::accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
}

// A card headed by an icon in the brand gradient and a dim heading.
QWidget* group(Theme& theme, const QString& heading, Icon icon, QWidget* content) {
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(new IconView(icon, 18, std::nullopt));
    head->addWidget(new ThemedLabel(heading, TextRole::dim, uiFont(10, QFont::DemiBold), theme), 1);
    column->addLayout(head);
    column->addWidget(content);
    auto* card = new GlassCard(theme, inner);
    card->setAccessibleName(heading);
    return card;
}

QString thresholdLabel(int mebibytes, const Localization& loc) {
    const QString number = mebibytes < 1000 ? QString::number(mebibytes) + ' ' + loc.translate("common.mb")
                                            : QString::number(mebibytes / 1000) + ' ' + loc.translate("common.gb");
    return localizeDigits(number, loc);
}

}  // namespace

// --- Segment

Segment::Segment(Theme& theme, const QString& label, std::optional<Icon> icon, std::function<void()> action,
                 QWidget* parent)
    : QAbstractButton(parent), theme_(theme), icon_(icon) {
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(uiFont(10, QFont::DemiBold));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    connect(&theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Segment::setSelected(bool selected) { setChecked(selected); }

QSize Segment::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {textWidth + 36 + (icon_ ? 24 : 0), 38};
}

void Segment::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = pill.height() / 2;
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(vl::brandGradient(pill));
    } else {
        p.setPen(QPen(vl.border, 1));
        p.setBrush(vl.glass);
    }
    p.drawRoundedRect(pill, radius, radius);
    if (hasFocus()) paintFocusRing(p, QRectF(rect()), radius);
    const QColor ink = isChecked() ? vl::ink : vl.text;
    const QColor iconInk = isChecked() ? vl::ink : vl.textDim;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const double contentWidth = textWidth + (icon_ ? 24 : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = (width() - contentWidth) / 2;
    if (icon_) {
        const QRectF box(rtl ? x + contentWidth - 18 : x, (height() - 18) / 2.0, 18, 18);
        paintIcon(p, box, *icon_, 18, iconInk);
        if (!rtl) x += 24;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignCenter, text());
}

// --- Toggle

Toggle::Toggle(Theme& theme, const QString& title, std::function<void(bool)> changed, QWidget* parent)
    : QAbstractButton(parent), theme_(theme) {
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this, changed = std::move(changed)] {
        if (changed) changed(!isChecked());
    });
    connect(&theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Toggle::setValue(bool on) { setChecked(on); }

void Toggle::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    setAccessibleDescription(subtitle);
    updateGeometry();
    update();
}

QSize Toggle::sizeHint() const { return {320, subtitle_.isEmpty() ? 36 : 50}; }

void Toggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSizeF track(40, 22);
    const QRectF knobTrack(rtl ? 2 : width() - track.width() - 2, (height() - track.height()) / 2, track.width(), track.height());
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QBrush(vl::brandGradient(knobTrack)) : QBrush(vl.border));
    p.drawRoundedRect(knobTrack, track.height() / 2, track.height() / 2);
    // The knob sits at the end that means "on", which is the reading end.
    const bool knobAtRight = isChecked() != rtl;
    const QRectF knob(knobAtRight ? knobTrack.right() - 19 : knobTrack.left() + 3, knobTrack.top() + 3, 16, 16);
    p.setBrush(isChecked() ? vl::ink : vl.text);
    p.drawEllipse(knob);
    if (hasFocus()) paintFocusRing(p, knobTrack.adjusted(-3, -3, 3, 3), track.height() / 2 + 3);

    const QRectF words(rtl ? knobTrack.right() + 14 : 0, 0, width() - track.width() - 16, height());
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QFont titleFont = uiFont(10.5, QFont::Medium);
    const QFont subtitleFont = uiFont(9);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = subtitle_.isEmpty() ? 0 : QFontMetricsF(subtitleFont).height() + 2;
    double y = (height() - titleHeight - subtitleHeight) / 2;
    p.setPen(vl.text);
    p.setFont(titleFont);
    p.drawText(QRectF(words.left(), y, words.width(), titleHeight), start | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, words.width()));
    if (!subtitle_.isEmpty()) {
        y += titleHeight + 2;
        p.setPen(vl.textFaint);
        p.setFont(subtitleFont);
        p.drawText(QRectF(words.left(), y, words.width(), subtitleHeight), start | Qt::AlignVCenter,
                   QFontMetricsF(subtitleFont).elidedText(subtitle_, Qt::ElideRight, words.width()));
    }
}

// --- SettingsPage

SettingsPage::SettingsPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    Theme& theme = context.theme();
    SettingsNotifier& settings = context.stores().settings();

    auto* list = new QWidget();
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 8, 16);
    column->setSpacing(14);

    auto segments = [](std::vector<Segment*> pills) {
        auto* row = new QWidget();
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        for (Segment* pill : pills) line->addWidget(pill);
        line->addStretch(1);
        return row;
    };
    languages_ = {new Segment(theme, context.tr("settings.english"), std::nullopt, [&context] { context.requestLanguage("en"); }),
                  new Segment(theme, context.tr("settings.persian"), std::nullopt, [&context] { context.requestLanguage("fa"); })};
    column->addWidget(group(theme, context.tr("settings.language"), Icon::translate, segments(languages_)));

    auto mode = [&settings](ThemeMode m) { return [&settings, m] { settings.setThemeMode(m); }; };
    themes_ = {new Segment(theme, context.tr("settings.dark"), Icon::darkMode, mode(ThemeMode::dark)),
               new Segment(theme, context.tr("settings.light"), Icon::lightMode, mode(ThemeMode::light)),
               new Segment(theme, context.tr("settings.system"), Icon::brightnessAuto, mode(ThemeMode::system))};
    column->addWidget(group(theme, context.tr("settings.appearance"), Icon::darkMode, segments(themes_)));

    auto* toggles = new QWidget();
    auto* toggleColumn = new QVBoxLayout(toggles);
    toggleColumn->setContentsMargins(0, 0, 0, 0);
    toggleColumn->setSpacing(6);
    toTrash_ = new Toggle(theme, context.tr("settings.toTrash"), [&settings](bool on) { settings.setToTrash(on); });
    confirm_ = new Toggle(theme, context.tr("settings.confirmDeletes"), [&settings](bool on) { settings.setConfirmDeletes(on); });
    toggleColumn->addWidget(toTrash_);
    toggleColumn->addWidget(confirm_);
    column->addWidget(group(theme, context.tr("settings.deletion"), Icon::cleaning, toggles));

    auto* chipRow = new QWidget();
    auto* chipLine = new QHBoxLayout(chipRow);
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->setSpacing(8);
    for (int mebibytes : SettingsNotifier::kLargeChoicesMiB) {
        auto* chip = new Chip2(theme, thresholdLabel(mebibytes, context.loc()));
        const std::int64_t bytes = static_cast<std::int64_t>(mebibytes) * 1'048'576;
        chip->setAction([&settings, bytes] { settings.setLargeMin(bytes); });
        chips_.push_back(chip);
        chipLine->addWidget(chip);
    }
    chipLine->addStretch(1);
    column->addWidget(group(theme, context.tr("settings.largeMin"), Icon::storageCard, chipRow));

    auto* freed = new QWidget();
    auto* freedLine = new QHBoxLayout(freed);
    freedLine->setContentsMargins(0, 0, 0, 0);
    total_ = new ThemedLabel({}, TextRole::text, uiFont(20, QFont::Bold), theme);
    total_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    freedLine->addWidget(total_, 1);
    auto* reset = new GhostButton(theme, context.tr("settings.resetStats"));
    reset->setSmall(true);
    reset->setIcon(Icon::restart);
    reset->setAction([&settings] { settings.resetStats(); });
    freedLine->addWidget(reset);
    column->addWidget(group(theme, context.tr("dashboard.totalFreed"), Icon::sparkle, freed));

    auto* hint = new ThemedLabel(platformPermissionHint(context.loc()), TextRole::faint, uiFont(9), theme);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);

    auto* scroller = new QScrollArea();
    scroller->setWidget(list);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    themeScrollBars(scroller, theme);
    list->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageScaffold(new SectionHeader(theme, context.tr("settings.title")), scroller));
    connect(&settings, &Store::changed, this, [this] { sync(); });
    sync();
}

QString SettingsPage::totalFreedText() const { return total_->text(); }

void SettingsPage::sync() {
    const Settings& s = context_.stores().settings().state();
    const bool persian = context_.loc().language() == "fa";
    languages_[0]->setSelected(!persian);
    languages_[1]->setSelected(persian);
    const ThemeMode modes[] = {ThemeMode::dark, ThemeMode::light, ThemeMode::system};
    for (std::size_t i = 0; i < themes_.size(); ++i) themes_[i]->setSelected(s.themeMode == modes[i]);
    toTrash_->setValue(s.toTrash);
    toTrash_->setSubtitle(context_.tr(s.toTrash ? "settings.toTrashHint" : "settings.permanent"));
    confirm_->setValue(s.confirmDeletes);
    for (std::size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setSelected(s.largeMinBytes == static_cast<std::int64_t>(SettingsNotifier::kLargeChoicesMiB[i]) * 1'048'576);
    total_->setText(fmtBytes(s.totalFreed, context_.loc()));
}

}  // namespace velarin::app
