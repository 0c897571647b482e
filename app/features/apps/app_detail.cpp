/*
 * Shows one application with its leftover files and hands the chosen ones to the uninstall
 * callback. The constructor builds the panel, then asks the native bridge for leftovers; loaded()
 * takes the answer, preselects files and redraws. leftovers_ is unset while the search runs and an
 * empty list when nothing was found, a difference that both the list and uninstall() rely on.
 * toggle(), showUninstall() and setError() change the shared state and let syncFoot() bring the
 * button and messages in line with it.
 */
#include "app/features/apps/app_detail.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/core/stores/store_registry.h"
#include "app/features/apps/app_icon.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/screen_parts.h"

namespace velarin::app {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

AppDetail::AppDetail(VLContext& context, AppInfo app, const QImage& icon, QWidget* parent)
    : QWidget(parent), context_(context), app_(std::move(app)) {
    // The picture to show arrives separately as `icon`, so the field is emptied before app_ is
    // copied for the leftover request.
    app_.icon.reset();
    Theme& theme = context.theme();
    const Localization& loc = context.loc();
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    head->addWidget(new AppIcon(icon, qs(app_.name), 52), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(2);
    auto* name = new ThemedLabel(qs(app_.name), TextRole::text, uiFont(12.5, QFont::Bold), theme);
    name->setWordWrap(true);
    name->setMaxLines(2);
    words->addWidget(name);
    const QString size = fmtBytes(app_.size, loc);
    // Without a version the size stands alone, with no separator before it.
    const QString facts = app_.version.empty() ? size : localizeDigits(qs(app_.version), loc) + factSeparator(loc) + size;
    words->addWidget(new ThemedLabel(facts, TextRole::dim, uiFont(9), theme));
    head->addLayout(words, 1);
    // It stays pressable during an uninstall: the store keeps the outcome and the page reports it.
    closeButton_ = new IconGhostButton(theme, Icon::close, 34);
    closeButton_->setToolTip(context.tr("common.close"));
    // The callback is looked up at the press, so it may be set after construction or not at all.
    closeButton_->setAction([this] {
        if (close_) close_();
    });
    head->addWidget(closeButton_, 0, Qt::AlignTop);
    column->addLayout(head);

    // A package that shows no application has no file to show: its name and what removing it runs.
    const QString where = app_.packageOnly ? qs(app_.removeCommand)
                                           : qs(app_.path.empty() ? app_.bundleId : app_.path);
    auto* place = new QHBoxLayout();
    place->setSpacing(6);
    auto* whereLabel = new ThemedLabel(where, TextRole::faint, uiFont(8.5), theme);
    // A path reads left to right in both languages, from the side the line starts on.
    whereLabel->setLayoutDirection(Qt::LeftToRight);
    whereLabel->setAlignment(Qt::AlignAbsolute | (loc.isRtl() ? Qt::AlignRight : Qt::AlignLeft));
    whereLabel->setWordWrap(true);
    whereLabel->setMaxLines(2);
    whereLabel->setAccessibleName(where);
    place->addWidget(whereLabel, 1);
    // The button needs a real path: a line that shows the bundle id or a removal command has
    // nothing to reveal.
    if (!app_.path.empty() && !app_.packageOnly) {
        auto* reveal = new IconGhostButton(theme, Icon::openInNew, 28);
        reveal->setToolTip(context.tr("a11y.reveal"));
        NativeBridge& native = context.stores().native();
        reveal->setAction([&native, path = app_.path] { (void)native.reveal(path); });
        place->addWidget(reveal, 0, Qt::AlignTop);
    }
    column->addLayout(place);

    column->addWidget(hairline(theme));
    column->addWidget(new ThemedLabel(context.tr("apps.leftovers"), TextRole::text, uiFont(10.5, QFont::Bold), theme));
    auto* hint = new ThemedLabel(context.tr("apps.leftoversHint"), TextRole::faint, uiFont(8.5), theme);
    hint->setWordWrap(true);
    column->addWidget(hint);

    // The leftovers have a container of their own, so that syncLeftovers() can empty it without
    // touching the heading and hint above.
    auto* leftovers = new QWidget();
    leftoverColumn_ = new QVBoxLayout(leftovers);
    leftoverColumn_->setContentsMargins(0, 0, 0, 0);
    leftoverColumn_->setSpacing(2);
    column->addWidget(leftovers);
    column->addStretch(1);

    auto* scroller = new QScrollArea();
    scroller->setWidget(content);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFocusPolicy(Qt::NoFocus);  // the keyboard goes to the rows, which scroll themselves into view
    themeScrollBars(scroller, theme);
    // Has to follow setWidget(), which turns background filling on.
    content->setAutoFillBackground(false);

    // The foot lies outside the scroller, so the button and its messages stay in view however long
    // the list is.
    auto* foot = new QVBoxLayout();
    foot->setSpacing(8);
    errorLabel_ = new ThemedLabel({}, TextRole::fixed, uiFont(9), theme);
    errorLabel_->setFixedColour(vl::danger);
    errorLabel_->setWordWrap(true);
    errorLabel_->setMaxLines(3);
    errorLabel_->hide();
    foot->addWidget(errorLabel_);
    running_ = new ThemedLabel(context.tr("apps.runningUninstaller"), TextRole::dim, uiFont(9), theme);
    running_->setWordWrap(true);
    running_->hide();
    foot->addWidget(running_);
    button_ = new GradientButton(theme, {}, vl::destructiveGradient({}));
    button_->setIcon(Icon::deleteForever);
    foot->addWidget(button_);

    auto* inside = new QWidget();
    auto* stack = new QVBoxLayout(inside);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(scroller, 1);
    stack->addLayout(foot);
    auto* card = new GlassCard(theme, inside, 18);
    card->setAccessibleName(qs(app_.name));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    // Both need the widgets made above. Run before the request, they show the spinner and a button
    // labelled with the application's size alone.
    syncLeftovers();
    syncFoot();

    AppInfo asked = app_;
    // The pointer turns null when the panel is destroyed, so an answer that comes late is dropped.
    QPointer<AppDetail> self(this);
    context.stores().native()
        .appLeftovers(asked)
        .then(this, [self](const std::vector<FileItem>& found) {
            if (self) self->loaded(found);
        })
        .onFailed(this, [self](const std::exception&) {
            // What could not be looked at is not offered: only the application goes.
            if (self) self->loaded({});
        });
}

// The choice is filled in before syncLeftovers(), which reads it to mark the rows, and before
// syncFoot(), which adds up its sizes. After a failed search the list is empty but set, so
// uninstall() no longer waits.
void AppDetail::loaded(std::vector<FileItem> found) {
    // A weak name match may belong to another application: the user opts in.
    for (const FileItem& item : found)
        if (!item.weak) chosen_.insert(item.path);
    leftovers_ = std::move(found);
    syncLeftovers();
    syncFoot();
    // An uninstall pressed during the search starts now, with the preselected files. The flag is
    // cleared first, so one press leads to one attempt, and uninstall() repeats its own checks in
    // case another removal has begun meanwhile.
    if (std::exchange(waiting_, false)) uninstall();
}

void AppDetail::toggle(const std::string& path) {
    if (busy_) return;
    // erase() returns 0 when the path was not chosen, and only then is it added.
    if (!chosen_.erase(path)) chosen_.insert(path);
    // The rows are updated in place: this runs inside a row's own press, and a rebuild would
    // delete that row while it is still handling it.
    for (FileRow* row : leftoverRows_) row->setSelected(chosen_.contains(row->item().path));
    syncFoot();
}

// Turns the chosen paths back into their full items, in the order of chosen_. Until the search has
// answered the result is empty, so chosenBytes() is 0.
std::vector<FileItem> AppDetail::chosenLeftovers() const {
    std::vector<FileItem> chosen;
    if (!leftovers_) return chosen;
    for (std::string_view path : chosen_)
        for (const FileItem& item : *leftovers_)
            if (item.path == path) chosen.push_back(item);
    return chosen;
}

std::int64_t AppDetail::chosenBytes() const {
    std::int64_t extra = 0;
    for (const FileItem& item : chosenLeftovers()) extra += item.size;
    return extra;
}

void AppDetail::uninstall() {
    // The system's own applications are shown, never removed from here.
    if (app_.isApple || busy_ || blocked_) return;
    // The list is not known yet: the press is remembered and loaded() carries it out.
    if (!leftovers_) {
        waiting_ = true;
        return;
    }
    if (uninstall_) uninstall_(chosenLeftovers());
}

// Tells this application's own removal from that of another: the first shows the busy state, the
// second only takes the button's action away.
void AppDetail::showUninstall(const UninstallState& state) {
    const bool busy = state.runs(app_);
    const bool blocked = state.isBusy() && !busy;
    // Compared before busy_ is overwritten, so the error is cleared only when an attempt begins,
    // not at each later notice of the same one.
    if (busy && !busy_) error_.reset();  // a new attempt: the last one's words go
    busy_ = busy;
    blocked_ = blocked;
    syncFoot();
}

void AppDetail::setError(std::optional<QString> text) {
    error_ = std::move(text);
    syncFoot();
}

// Rebuilds the list from nothing for one of three cases: still searching, nothing found, or one
// row for each item.
void AppDetail::syncLeftovers() {
    while (QLayoutItem* item = leftoverColumn_->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    // These pointers refer to the rows just deleted, and toggle() walks this list.
    leftoverRows_.clear();
    Theme& theme = context_.theme();
    if (!leftovers_) {
        auto* row = new QWidget();
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new Spinner(theme));
        line->addWidget(new ThemedLabel(context_.tr("apps.loadingLeftovers"), TextRole::dim, uiFont(9.5), theme), 1);
        leftoverColumn_->addWidget(row);
        return;
    }
    if (leftovers_->empty()) {
        leftoverColumn_->addWidget(new ThemedLabel(context_.tr("apps.noLeftovers"), TextRole::faint, uiFont(9.5), theme));
        return;
    }
    NativeBridge& native = context_.stores().native();
    for (const FileItem& item : *leftovers_) {
        // The name already says where it is ("~/…"): the second line repeats it in place of a path. Cut in
        // the middle, so that leftovers under the same folder still read apart by their own names.
        auto* row = new FileRow(theme, context_.loc(), item);
        row->setDense(true);
        row->setElideMode(Qt::ElideMiddle);
        row->setSubtitle(qs(item.name));
        row->setSelected(chosen_.contains(item.path));
        // The path is copied because the loop's `item` is only a reference into leftovers_.
        row->setToggle([this, path = item.path] { toggle(path); });
        row->setReveal([&native, path = item.path] { (void)native.reveal(path); });
        leftoverRows_.push_back(row);
        leftoverColumn_->addWidget(row);
    }
}

void AppDetail::syncFoot() {
    const Localization& loc = context_.loc();
    // The label counts what would be freed: an application of 1000 bytes with chosen leftovers of
    // 300 and 200 shows the size of 1500.
    button_->setLabel(context_.tr("apps.uninstall") + factSeparator(loc) + fmtBytes(app_.size + chosenBytes(), loc));
    button_->setBusy(busy_);
    // An empty action leaves the press without effect. While this application's own removal runs
    // the action stays set, and uninstall() turns the press away through busy_.
    if (app_.isApple || blocked_) button_->setAction({});
    else button_->setAction([this] { uninstall(); });
    running_->setVisible(busy_);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
}

}  // namespace velarin::app
