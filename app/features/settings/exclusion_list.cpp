/*
 * Shows the patterns and folders a user has excluded from scans, above a list of locked built-in
 * skips, and lets the user add and remove their own. The settings store holds the real list: the
 * add and remove handlers change the store and leave the rows alone, and the store's change signal
 * then runs the sync that redraws them. The sync keeps a copy of what it last drew, so a change to
 * some other setting costs one comparison. Patterns stay raw byte strings throughout and become
 * display text just for the labels and tooltips.
 */
#include "app/features/settings/exclusion_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <iterator>

#include "app/core/format/format.h"
#include "app/core/native/native_bridge.h"
#include "app/core/stores/store_registry.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/labels.h"
#include "protocol/built_in_skips.h"

namespace velarin::app {
namespace {

using protocol::BuiltInSkip;

// The skips that hold on this platform, in the table's order.
std::vector<std::size_t> shownSkips() {
    // Returns positions in the whole table rather than copies, so a row can look up both its text
    // and its scans. An entry left out leaves a gap: if entry 1 is skipped, the result runs 0, 2,
    // 3.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < std::size(protocol::kBuiltInSkips); ++i) {
#if !defined(__APPLE__)
        if (protocol::kBuiltInSkips[i].macOnly) continue;
#endif
        out.push_back(i);
    }
    return out;
}

// Turns a bit set into a readable list. The order comes from the array below, not from the bit
// values: large and junk together give the large name, the separator, then the junk name. With no
// known bit set the result is empty, and entryRow then adds no note.
QString scansText(unsigned scans, const Localization& loc) {
    QStringList names;
    const std::pair<unsigned, const char*> all[] = {{protocol::skip::large, "settings.skipScans.large"},
                                                    {protocol::skip::dupes, "settings.skipScans.dupes"},
                                                    {protocol::skip::disk, "settings.skipScans.disk"},
                                                    {protocol::skip::junk, "settings.skipScans.junk"}};
    for (const auto& [bit, key] : all)
        if ((scans & bit) != 0) names << loc.translate(QString::fromLatin1(key));
    return names.join(loc.translate("common.listSeparator"));
}

// For display only: bytes that are not valid UTF-8 become replacement characters, so two different
// patterns can look alike here and the text must not be turned back into a pattern.
QString patternText(const std::string& pattern) {
    // A name that is not UTF-8 still shows; its bytes stay what is stored and sent.
    return QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
}

// One entry: an icon, the pattern read left to right, a dim note, and at the end what acts on it.
QWidget* entryRow(Theme& theme, Icon icon, const QString& text, const QString& note, QWidget* trailing) {
    // The row and its parts start without a parent. Adding them to a layout that sits on a widget
    // gives them their owner, so the caller must place the returned row in one.
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new IconView(icon, 16, theme.vl().textDim));
    auto* label = new ThemedLabel(text, TextRole::text, uiFont(10), theme);
    label->setTextDirection(Qt::LeftToRight);  // a path or a pattern, not a sentence
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(label, 1);
    if (!note.isEmpty()) line->addWidget(new ThemedLabel(note, TextRole::faint, uiFont(9), theme));
    if (trailing) line->addWidget(trailing);
    return row;
}

}  // namespace

// The index is a position in the whole table, as shownSkips gives it, and is not range-checked.
QString ExclusionList::builtInText(std::size_t index, const Localization& loc) {
    const BuiltInSkip& skip = protocol::kBuiltInSkips[index];
    const QString pattern = QString::fromLatin1(skip.pattern.data(), static_cast<qsizetype>(skip.pattern.size()));
    if (skip.kind != BuiltInSkip::Kind::rule) return pattern;
    // Each rule's text by its whole key, so that every key the code uses is spelled out.
    const std::pair<const char*, const char*> rules[] = {{"hidden", "settings.skipRule.hidden"},
                                                         {"packages", "settings.skipRule.packages"},
                                                         {"pseudoFileSystems", "settings.skipRule.pseudoFileSystems"}};
    for (const auto& [name, key] : rules)
        if (pattern == QLatin1String(name)) return loc.translate(QString::fromLatin1(key));
    // A rule name with no entry above shows as it is written in the table, so a new rule still
    // gets a row before it has a translation.
    return pattern;
}

ExclusionList::ExclusionList(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    Theme& theme = context.theme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* hint = new ThemedLabel(context.tr("settings.exclusionsHint"), TextRole::dim, uiFont(9.5), theme);
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* entry = new QHBoxLayout();
    entry->setSpacing(8);
    field_ = new QLineEdit();
    field_->setObjectName("exclusionField");
    field_->setPlaceholderText(context.tr("settings.exclusionField"));
    field_->setAccessibleName(context.tr("settings.exclusionField"));
    field_->setFixedHeight(34);
    field_->setFont(uiFont(10));
    // Patterns and paths read left to right in either language.
    field_->setLayoutDirection(Qt::LeftToRight);
    // The colours are written into the style sheet as fixed values, so this has to run again at
    // each theme change. The placeholder's colour goes through the palette, as the style sheet
    // does not set it.
    auto restyle = [this, &theme] {
        const VLColors& vl = theme.vl();
        field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 17px;"
                                             " padding: 0 12px; }"
                                             "QLineEdit:focus { border: 1.5px solid %4; }")
                                  .arg(vl.glass.name(QColor::HexArgb), vl.text.name(QColor::HexArgb),
                                       vl.border.name(QColor::HexArgb), vl::accent.name()));
        QPalette palette = field_->palette();
        palette.setColor(QPalette::PlaceholderText, vl.textFaint);
        field_->setPalette(palette);
    };
    restyle();
    connect(&theme, &Theme::changed, field_, restyle);
    connect(field_, &QLineEdit::returnPressed, this, [this] { addTyped(); });
    // This signal comes from the user's typing, not from changes made in code, so a refusal stays
    // on show until the text is edited.
    connect(field_, &QLineEdit::textEdited, this, [this] { showProblem({}); });
    entry->addWidget(field_, 1);
    add_ = new GhostButton(theme, context.tr("settings.addPattern"));
    add_->setSmall(true);
    add_->setAction([this] { addTyped(); });
    entry->addWidget(add_);
    addFolder_ = new GhostButton(theme, context.tr("settings.addFolder"));
    addFolder_->setSmall(true);
    addFolder_->setIcon(Icon::folder);
    addFolder_->setAction([this] { addFolder(); });
    entry->addWidget(addFolder_);
    column->addLayout(entry);

    problem_ = new ThemedLabel({}, TextRole::fixed, uiFont(9.5), theme);
    problem_->setFixedColour(vl::danger);
    problem_->setWordWrap(true);
    problem_->hide();
    column->addWidget(problem_);

    // The user's entries get a container of their own, so sync can empty that column without
    // touching the built-in rows below it.
    own_ = new QWidget();
    ownColumn_ = new QVBoxLayout(own_);
    ownColumn_->setContentsMargins(0, 0, 0, 0);
    ownColumn_->setSpacing(6);
    column->addWidget(own_);

    // The built-in skips never change: built once, with a lock and no remove button.
    auto* fixedHeading = new ThemedLabel(context.tr("settings.builtIn"), TextRole::dim, uiFont(9.5, QFont::DemiBold), theme);
    column->addWidget(fixedHeading);
    for (std::size_t i : shownSkips()) {
        const QString note = scansText(protocol::kBuiltInSkips[i].scans, context.loc());
        QWidget* row = entryRow(theme, Icon::lock, builtInText(i, context.loc()), note, nullptr);
        // entryNames finds the built-in rows by this name, so the two must change together.
        row->setObjectName("builtInSkip");
        column->addWidget(row);
    }

    connect(&context.stores().settings(), &Store::changed, this, [this] { sync(); });
    sync();
}

// Asks whether the label itself was hidden, not whether it is on screen: an error still counts
// while the page around it is not shown.
QString ExclusionList::problem() const { return problem_->isHidden() ? QString() : problem_->text(); }

QStringList ExclusionList::entryNames() const {
    QStringList names;
    for (const std::string& pattern : shown_) names << patternText(pattern);
    // The pattern's label is added to the row before the note's, so the first label found is the
    // pattern.
    for (QWidget* row : findChildren<QWidget*>("builtInSkip"))
        if (auto* label = row->findChild<ThemedLabel*>()) names << label->text();
    return names;
}

// Matches on the stored bytes, not on the text shown, and gives null for a pattern that is not
// listed. The next rebuild deletes the button, so the pointer should not be kept.
IconGhostButton* ExclusionList::removeButton(const std::string& pattern) const {
    for (const auto& [p, button] : removes_)
        if (p == pattern) return button;
    return nullptr;
}

// An empty key clears the message and hides the label, so it takes no room in the column.
void ExclusionList::showProblem(const QString& key) {
    problem_->setText(key.isEmpty() ? QString() : context_.tr(key));
    problem_->setVisible(!key.isEmpty());
}

void ExclusionList::addTyped() {
    const QByteArray typed = field_->text().trimmed().toUtf8();
    if (std::optional<QString> refused = context_.stores().settings().addExclusion(typed.toStdString())) {
        showProblem(*refused);  // the field keeps the text, to be corrected
        return;
    }
    // Needed although the field is cleared next: clearing it in code does not send the signal that
    // hides the message.
    showProblem({});
    field_->clear();
}

void ExclusionList::addFolder() {
    if (!NativeBridge::attached()) return;
    // The picker answers later, when this widget may be gone, so the callback checks a guarded
    // pointer before using it.
    QPointer<ExclusionList> self(this);
    (void)context_.pickFolder().then(this, [self](const std::optional<std::string>& picked) {
        // A cancelled or empty pick changes nothing, and a message already showing stays.
        if (!self || !picked || picked->empty()) return;
        if (std::optional<QString> refused = self->context_.stores().settings().addExclusion(*picked))
            self->showProblem(*refused);
        else
            self->showProblem({});
    });
}

void ExclusionList::sync() {
    const std::vector<std::string>& patterns = context_.stores().settings().state().exclusions;
    // The flag matters for the first run: an empty list equals the initially empty copy, and
    // without the flag the line saying there are no exclusions would not be drawn.
    if (built_ && patterns == shown_) return;
    built_ = true;
    // Where the keyboard was, so that removing one entry leaves it on the next one rather than nowhere.
    int focusedAt = -1;
    // Must come before the buttons are cleared, since the position is found by comparing them with
    // the window's focused widget.
    for (std::size_t i = 0; i < removes_.size(); ++i)
        if (removes_[i].second == window()->focusWidget()) focusedAt = static_cast<int>(i);
    shown_ = patterns;
    removes_.clear();
    while (QLayoutItem* item = ownColumn_->takeAt(0)) {
        // Deletion is deferred because this can run from inside the click of a remove button in
        // one of these rows. The layout item does not own its widget, so each is freed separately.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    Theme& theme = context_.theme();
    if (patterns.empty()) {
        ownColumn_->addWidget(new ThemedLabel(context_.tr("settings.noExclusions"), TextRole::faint, uiFont(9.5), theme));
        // No remove button is left to take the focus, so it goes to the input field.
        if (focusedAt >= 0) field_->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (const std::string& pattern : patterns) {
        auto* remove = new IconGhostButton(theme, Icon::close, 26);
        const QString text = patternText(pattern);
        remove->setToolTip(context_.tr("settings.removeExclusion", {{"pattern", text}}));
        // The pattern is captured by value: the loop variable refers into the store's list, which
        // this very call changes.
        remove->setAction([this, pattern] { context_.stores().settings().removeExclusion(pattern); });
        removes_.emplace_back(pattern, remove);
        const Icon icon = pattern.starts_with('/') ? Icon::folder : Icon::tune;
        ownColumn_->addWidget(entryRow(theme, icon, text, {}, remove));
    }
    // The same position now holds the next entry, and the limit covers removal of the last one:
    // with three entries, removing position 2 leaves two, and the focus goes to position 1. The
    // early return for an empty list keeps the size minus one from wrapping round.
    if (focusedAt >= 0) removes_[std::min<std::size_t>(static_cast<std::size_t>(focusedAt), removes_.size() - 1)]
                            .second->setFocus(Qt::OtherFocusReason);
}

}  // namespace velarin::app
