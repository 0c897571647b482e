/*
 * Builds the settings screen as one scrolling column of cards and keeps its controls in step with
 * the settings store. Actions on the toggles, theme pills and size chips write to the store and
 * change no control themselves; the store's change signal then runs sync(), which sets the
 * controls from the stored state. Language goes another way, as a request to the context, and
 * forgetting remembered analyses is an asynchronous call whose outcome appears as a note. Several
 * controls are matched to their values by position, so the constructor and sync() have to list
 * them in the same order.
 */
#include "app/features/settings/settings_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/core/stores/store_registry.h"
#include "app/features/settings/exclusion_list.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/page_parts.h"

namespace velarin::app {
namespace {

// A card headed by an icon in the brand gradient and a dim heading.
QWidget* group(Theme& theme, const QString& heading, Icon icon, QWidget* content) {
    // Created without a parent: adding the heading and content to this layout hands them to
    // `inner`, and the card is given `inner` in turn.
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
    // The heading is drawn by a child label, so the card itself is given the same words as its
    // accessible name.
    card->setAccessibleName(heading);
    return card;
}

// Below 1000 the number is shown in MB, from 1000 on in GB after an integer division: 500 stays
// 500 and 2000 becomes 2. The division drops any remainder, so choices of 1000 or more need to be
// whole thousands.
QString thresholdLabel(int mebibytes, const Localization& loc) {
    const QString number = mebibytes < 1000 ? QString::number(mebibytes) + ' ' + loc.translate("common.mb")
                                            : QString::number(mebibytes / 1000) + ' ' + loc.translate("common.gb");
    // Digits are converted last, once number and unit are one string.
    return localizeDigits(number, loc);
}

}  // namespace

// --- SettingsPage

SettingsPage::SettingsPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    // The actions below keep references to this store and to the context, so both must outlive the
    // page.
    Theme& theme = context.theme();
    SettingsNotifier& settings = context.stores().settings();

    auto* list = new QWidget();
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 8, 16);
    column->setSpacing(14);

    // Lays a set of pills in one row; the stretch at the end keeps them together at the leading
    // edge instead of spreading them over the card.
    auto segments = [](std::vector<Segment*> pills) {
        auto* row = new QWidget();
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        for (Segment* pill : pills) line->addWidget(pill);
        line->addStretch(1);
        return row;
    };
    // English must stay at index 0 and Persian at index 1, because sync() selects them by these
    // positions.
    languages_ = {new Segment(theme, context.tr("settings.english"), std::nullopt, [&context] { context.requestLanguage("en"); }),
                  new Segment(theme, context.tr("settings.persian"), std::nullopt, [&context] { context.requestLanguage("fa"); })};
    languages_[0]->setObjectName(languageChoiceName("en"));
    languages_[1]->setObjectName(languageChoiceName("fa"));
    column->addWidget(group(theme, context.tr("settings.language"), Icon::translate, segments(languages_)));

    // Makes the action for one theme pill. The mode is captured by value, since the parameter is
    // gone by the time the pill is pressed.
    auto mode = [&settings](ThemeMode m) { return [&settings, m] { settings.setThemeMode(m); }; };
    // The order dark, light, system is repeated in the `modes` array of sync(); change both
    // together.
    themes_ = {new Segment(theme, context.tr("settings.dark"), Icon::darkMode, mode(ThemeMode::dark)),
               new Segment(theme, context.tr("settings.light"), Icon::lightMode, mode(ThemeMode::light)),
               new Segment(theme, context.tr("settings.system"), Icon::brightnessAuto, mode(ThemeMode::system))};
    auto* appearance = new QWidget();
    auto* appearanceColumn = new QVBoxLayout(appearance);
    appearanceColumn->setContentsMargins(0, 0, 0, 0);
    appearanceColumn->setSpacing(10);
    appearanceColumn->addWidget(segments(themes_));
    reducedMotion_ = new Toggle(theme, context.tr("settings.reducedMotion"), [&settings](bool on) { settings.setReducedMotion(on); });
    reducedMotion_->setSubtitle(context.tr("settings.reducedMotionHint"));
    appearanceColumn->addWidget(reducedMotion_);
    column->addWidget(group(theme, context.tr("settings.appearance"), Icon::darkMode, appearance));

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
    // One chip per choice, appended in the order of the array, so that chips_[i] belongs to
    // kLargeChoicesMiB[i] when sync() compares them.
    for (int mebibytes : SettingsNotifier::kLargeChoicesMiB) {
        auto* chip = new Chip2(theme, thresholdLabel(mebibytes, context.loc()));
        // Widened to 64 bits before multiplying: 2048 MiB is 2,147,483,648 bytes, one more than a
        // 32-bit int can hold.
        const std::int64_t bytes = static_cast<std::int64_t>(mebibytes) * 1'048'576;
        chip->setAction([&settings, bytes] { settings.setLargeMin(bytes); });
        chips_.push_back(chip);
        chipLine->addWidget(chip);
    }
    chipLine->addStretch(1);
    column->addWidget(group(theme, context.tr("settings.largeMin"), Icon::storageCard, chipRow));

    // Takes the whole context and looks after its own entries; sync() below does not touch it.
    exclusions_ = new ExclusionList(context);
    column->addWidget(group(theme, context.tr("settings.exclusions"), Icon::shield, exclusions_));

    auto* memory = new QWidget();
    auto* memoryColumn = new QVBoxLayout(memory);
    memoryColumn->setContentsMargins(0, 0, 0, 0);
    memoryColumn->setSpacing(6);
    remember_ = new Toggle(theme, context.tr("settings.rememberAnalyses"), [&settings](bool on) { settings.setRememberAnalyses(on); });
    remember_->setSubtitle(context.tr("settings.rememberAnalysesHint"));
    memoryColumn->addWidget(remember_);
    forget_ = new GhostButton(theme, context.tr("settings.forgetRemembered"));
    forget_->setSmall(true);
    forget_->setIcon(Icon::deleteSweep);
    forgetNote_ = new ThemedLabel({}, TextRole::faint, uiFont(9), theme);
    // Hidden until the first answer arrives, so that an empty line takes no room in the card.
    forgetNote_->setVisible(false);
    // The answer comes later, through a continuation tied to the page: it runs on the page's
    // thread and is dropped if the page is destroyed first, which matters because pages are
    // deleted on every change of section. Success and failure both end in a visible note.
    forget_->setAction([this] {
        (void)context_.stores().native().forgetRemembered().then(this, [this](bool done) {
            forgetNote_->setText(context_.tr(done ? "settings.forgotten" : "settings.forgetFailed"));
            forgetNote_->setVisible(true);
        });
    });
    memoryColumn->addWidget(forget_, 0, Qt::AlignLeading);
    memoryColumn->addWidget(forgetNote_);
    column->addWidget(group(theme, context.tr("settings.remembered"), Icon::history, memory));

    auto* freed = new QWidget();
    auto* freedLine = new QHBoxLayout(freed);
    freedLine->setContentsMargins(0, 0, 0, 0);
    total_ = new ThemedLabel({}, TextRole::text, uiFont(20, QFont::Bold), theme);
    total_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    freedLine->addWidget(total_, 1);
    auto* reset = new GhostButton(theme, context.tr("settings.resetStats"));
    reset->setSmall(true);
    reset->setIcon(Icon::restart);
    // The total is not cleared here; its label is rewritten by sync() when the store signals a
    // change.
    reset->setAction([&settings] { settings.resetStats(); });
    freedLine->addWidget(reset);
    column->addWidget(group(theme, context.tr("dashboard.totalFreed"), Icon::sparkle, freed));

    column->addStretch(1);

    auto* scroller = new QScrollArea();
    scroller->setWidget(list);
    // Lets the list take the width of the viewport, so the cards reflow with the window and no
    // horizontal bar is needed.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    themeScrollBars(scroller, theme);
    // Has to come after setWidget(), which switches the fill on; a filled list would cover the
    // background behind the page.
    list->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageScaffold(new SectionHeader(theme, context.tr("settings.title")), scroller));
    // From here on any change in the store refreshes the page. The direct call after it supplies
    // the first values, and must follow the creation of all controls because sync() dereferences
    // them.
    connect(&settings, &Store::changed, this, [this] { sync(); });
    sync();
}

QString SettingsPage::totalFreedText() const { return total_->text(); }

// Refreshes every value whichever setting changed, so a new setting needs only its line here and
// its control above.
void SettingsPage::sync() {
    const Settings& s = context_.stores().settings().state();
    // The language is read from the active localization, not from the store. Anything other than
    // "fa" selects the English pill.
    const bool persian = context_.loc().language() == "fa";
    languages_[0]->setSelected(!persian);
    languages_[1]->setSelected(persian);
    const ThemeMode modes[] = {ThemeMode::dark, ThemeMode::light, ThemeMode::system};
    for (std::size_t i = 0; i < themes_.size(); ++i) themes_[i]->setSelected(s.themeMode == modes[i]);
    toTrash_->setValue(s.toTrash);
    // The hint under the toggle depends on its value: it tells either about the trash or about
    // permanent deletion.
    toTrash_->setSubtitle(context_.tr(s.toTrash ? "settings.toTrashHint" : "settings.permanent"));
    confirm_->setValue(s.confirmDeletes);
    reducedMotion_->setValue(s.reducedMotion);
    remember_->setValue(s.rememberAnalyses);
    // An exact comparison, so the byte count must be computed as in the constructor. A stored
    // threshold that equals none of the choices leaves all chips unselected.
    for (std::size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setSelected(s.largeMinBytes == static_cast<std::int64_t>(SettingsNotifier::kLargeChoicesMiB[i]) * 1'048'576);
    total_->setText(fmtBytes(s.totalFreed, context_.loc()));
}

}  // namespace velarin::app
