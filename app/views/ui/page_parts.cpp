/*
 * Builds the widgets that pages are put together from: the banner telling how a delete or a scan
 * ended, the bar acting on a selection, the page's column and the pill naming a folder. The banner
 * fixes its tone and message first and then lays itself out once from them. The selection bar
 * keeps its callbacks and hands them to its buttons or takes them away whenever the count or the
 * busy state is set. The pill derives its width from its label and paints itself, mirrored for
 * right-to-left layouts.
 */
#include "app/views/ui/page_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include "app/core/format/format.h"
#include "app/views/ui/labels.h"

namespace velarin::app {
namespace {

// Takes the colour by value, so a shared palette colour passed in keeps its own opacity; `alpha`
// runs from 0 to 1.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// Whether the host's failure text says an item was refused for want of rights: it gives the system's
// own words for the error, as this process would spell them.
bool refusedForRights(const QString& detail) {
    // The test is a plain, case-sensitive search, so "/data/x: Permission denied" matches EACCES
    // where strerror spells it that way. A host that words its errors in another language than
    // this process does not match.
    for (int error : {EACCES, EPERM})
        if (detail.contains(QString::fromLocal8Bit(std::strerror(error)))) return true;
    return false;
}

}  // namespace

// A caller must allow for an empty result: the banner then shows its hint without a button.
std::optional<QUrl> privacyPaneUrl() {
#ifdef Q_OS_MACOS
    return QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
#else
    // Linux desktops have no pane that grants a program access to every file.
    return std::nullopt;
#endif
}

// --- ResultBanner

ResultBanner::ResultBanner(VLContext& context, Tone tone, QWidget* parent)
    : QWidget(parent), context_(context), tone_(tone) {}

// Only a delete that freed nothing and had failures is bad. With freed 0 and failed 3 the banner
// is red and gives the failures alone; with freed 2048 and failed 3 it is good and joins both
// texts; with both at 0 it still gives the freed text, for zero bytes.
ResultBanner::ResultBanner(VLContext& context, std::int64_t freed, std::int64_t failed, std::function<void()> close,
                           const QString& detail, QWidget* parent)
    : ResultBanner(context, failed >= 1 && freed == 0 ? Tone::bad : Tone::good, parent) {
    const Localization& loc = context.loc();
    const QString freedText = context.tr("common.freed", {{"size", fmtBytes(freed, loc)}});
    const QString failedText = trCount("common.failedCount", failed, loc);
    message_ = failed < 1 ? freedText : freed < 1 ? failedText : freedText + factSeparator(loc) + failedText;

    Theme& theme = context.theme();
    auto* column = new QVBoxLayout();
    if (failed > 0) {
        // The hint about rights heads only failures it may explain: a refusal for want of rights, or one
        // the host gave no reason for. A copy that changed or a full disk is said in the host's words alone.
        const bool rights = detail.isEmpty() || refusedForRights(detail);
        // At least one line is always added: an empty `detail` makes `rights` true, and a `detail`
        // that is not empty is a line itself.
        QStringList lines;
        if (rights) lines << platformPermissionHint(loc);
        if (!detail.isEmpty()) lines << (loc.isRtl() ? isolated(detail) : detail);
        hint_ = lines.join('\n');
        auto* hint = new ThemedLabel(hint_, TextRole::dim, uiFont(9.5), theme, this);
        hint->setMaxLines(4);
        column->addWidget(hint);
        // The pane is asked for only when rights may be the cause. Without a pane `privacy_` stays
        // null, which is what hasPrivacyButton reports.
        if (const std::optional<QUrl> pane = rights ? privacyPaneUrl() : std::nullopt) {
            auto* button = new GhostButton(theme, context.tr("common.openPrivacy"), this);
            button->setSmall(true);
            button->setIcon(Icon::privacy);
            // The URL is copied because `pane` ends with this block, while the context is held by
            // reference and must outlive the button.
            button->setAction([&context, url = *pane] { context.openUrl(url); });
            privacy_ = button;
            column->addWidget(button, 0, Qt::AlignLeading);
        }
    }
    // Comes last because layOut reads `message_` and puts it above whatever the column already
    // holds, here the hint and the button.
    layOut(column, std::move(close));
}

// The private constructor sets only the tone, so the message has to be filled in before layOut
// copies it into a label.
ResultBanner* ResultBanner::stopped(VLContext& context, std::function<void()> close, QWidget* parent) {
    auto* banner = new ResultBanner(context, Tone::stopped, parent);
    banner->message_ = context.tr("common.stopped");
    banner->layOut(new QVBoxLayout(), std::move(close));
    return banner;
}

// Shares the stopped tone, so isStopped is true for this banner too. Removing 3 items and leaving
// 2 with nothing freed gives the counts alone; the size is added only when it is above zero.
ResultBanner* ResultBanner::deleteCancelled(VLContext& context, std::int64_t freed, std::int64_t removed, std::int64_t left,
                                           std::function<void()> close, QWidget* parent) {
    auto* banner = new ResultBanner(context, Tone::stopped, parent);
    const Localization& loc = context.loc();
    banner->message_ = context.tr("common.deleteCancelled", {{"removed", fmtCount(removed, loc)}, {"left", fmtCount(left, loc)}});
    if (freed > 0) banner->message_ += factSeparator(loc) + context.tr("common.freed", {{"size", fmtBytes(freed, loc)}});
    banner->layOut(new QVBoxLayout(), std::move(close));
    return banner;
}

// Must run exactly once per banner, after `tone_` and `message_` are final: it installs the
// widget's layout, and a QWidget takes only one. It also takes over `column`, which has no parent
// until it is added to the row.
void ResultBanner::layOut(QVBoxLayout* column, std::function<void()> close) {
    Theme& theme = context_.theme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 10, 12);
    row->setSpacing(12);
    const Icon icon = tone_ == Tone::bad ? Icon::lock : tone_ == Tone::stopped ? Icon::stop : Icon::sparkle;
    const QColor colour = tone_ == Tone::bad ? vl::danger : tone_ == Tone::stopped ? vl::amber : vl::mint;
    row->addWidget(new IconView(icon, 22, colour, this), 0, Qt::AlignTop);
    column->setSpacing(6);
    column->insertWidget(0, new ThemedLabel(message_, TextRole::text, uiFont(10.5, QFont::Bold), theme, this));
    row->addLayout(column, 1);
    if (close) {
        auto* dismiss = new IconGhostButton(theme, Icon::close, 30, this);
        dismiss->setAccessibleName(context_.tr("common.close"));
        dismiss->setAction(std::move(close));
        row->addWidget(dismiss, 0, Qt::AlignTop);
    }
    // With `this` as the receiver the connection ends when the banner is destroyed, so the lambda
    // cannot run on a dead widget.
    QObject::connect(&theme, &Theme::changed, this, [this] { update(); });
}

void ResultBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tone_ == Tone::bad ? vl::danger : tone_ == Tone::stopped ? vl::amber : vl::accent;
    p.setPen(QPen(withAlpha(tint, 0.35), 1));
    p.setBrush(withAlpha(tint, 0.10));
    // The half-pixel inset keeps the one-pixel outline inside the widget: at a width of 200 the
    // path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// --- SelectionBar

SelectionBar::SelectionBar(VLContext& context, const QString& actionLabel, std::function<void()> action,
                           std::function<void()> deselectAll, std::function<void()> selectAll, QWidget* parent)
    : QWidget(parent), context_(context), action_(std::move(action)), deselectAll_(std::move(deselectAll)) {
    Theme& theme = context.theme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 10, 10);
    row->setSpacing(10);
    summary_ = new ThemedLabel({}, TextRole::text, uiFont(10.5, QFont::Medium), theme, this);
    // In a narrow window the summary takes two lines rather than push the buttons over each other.
    summary_->setWordWrap(true);
    row->addWidget(summary_, 1);
    // Unlike the other callbacks this one is not kept in a member: selecting all makes sense with
    // nothing selected, so setSelection never takes it away.
    if (selectAll) {
        auto* all = new GhostButton(theme, context.tr("common.selectAll"), this);
        all->setSmall(true);
        all->setAction(std::move(selectAll));
        row->addWidget(all);
    }
    auto* none = new GhostButton(theme, context.tr("common.deselectAll"), this);
    none->setSmall(true);
    row->addWidget(none);
    none_ = none;
    button_ = new GradientButton(theme, actionLabel, vl::brandGradient({}), this);
    button_->setIcon(Icon::cleaning);
    row->addWidget(button_);
    QObject::connect(&theme, &Theme::changed, this, [this] { update(); });
    // Needs `summary_`, `none_` and `button_` to be set, as it uses all three; it gives the new
    // bar its empty state.
    setSelection(0, 0, false);
}

// The count and the busy flag are remembered so that an action added later starts in the right
// state. With count 3 and busy true, the main button and "Deselect all" keep their callbacks while
// the added actions lose theirs; with count 0 they all lose them.
void SelectionBar::setSelection(std::int64_t count, std::int64_t bytes, bool busy) {
    const Localization& loc = context_.loc();
    summary_->setText(context_.tr("common.selected", {{"count", fmtCount(count, loc)}, {"size", fmtBytes(bytes, loc)}}));
    count_ = count;
    busy_ = busy;
    // Nothing selected: the buttons stay, dimmed and inert.
    button_->setAction(count > 0 ? action_ : std::function<void()>());
    button_->setBusy(busy);
    none_->setAction(count > 0 ? deselectAll_ : std::function<void()>());
    // Each button gets a copy, so `more_` still holds the callback when the selection comes back.
    for (auto& [button, act] : more_) button->setAction(count > 0 && !busy ? act : std::function<void()>());
}

void SelectionBar::addSelectionAction(Pressable* button, std::function<void()> action) {
    // The cast relies on the constructor having installed a QHBoxLayout. The main button's index
    // is looked up on each call, so added buttons stand before it in the order they were added.
    auto* row = static_cast<QBoxLayout*>(layout());
    row->insertWidget(row->indexOf(button_), button);
    more_.emplace_back(button, std::move(action));
    // Reads the callback back from `more_` because `action` has been moved from by now.
    button->setAction(count_ > 0 && !busy_ ? more_.back().second : std::function<void()>());
}

QString SelectionBar::summary() const { return summary_->text(); }

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // This local hides the namespace of the same name only for plain uses: a name before `::` is
    // looked up among namespaces and types, so `vl::ink` below still means the constant.
    const VLColors& vl = context_.vl();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A frosted look: the surface, almost opaque, so the rows beneath only tint it.
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(vl::ink, context_.isDark() ? 0.35 : 0.08));
    // The shadow is painted first and 3 pixels lower, so that the box drawn next lies over it.
    p.drawRoundedRect(box.translated(0, 3), 18, 18);
    p.setPen(QPen(vl.border, 1));
    p.setBrush(withAlpha(vl.surface, 0.94));
    p.drawRoundedRect(box, 18, 18);
}

// --- PageScaffold

PageScaffold::PageScaffold(QWidget* header, QWidget* body, SelectionBar* bar, QWidget* parent) : QWidget(parent) {
    // Null parts are skipped. The body alone has a stretch, so it takes the spare height, and a
    // widget appended to this layout later lands at the bottom.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (header) column->addWidget(header);
    if (body) column->addWidget(body, 1);
    if (bar) column->addWidget(bar);
}

// --- FolderPill

FolderPill::FolderPill(VLContext& context, const QString& path, std::function<void()> tap, QWidget* parent)
    : Pressable(context.theme(), parent), context_(context) {
    setAction(std::move(tap));
    setPath(path);
}

// The tooltip keeps the full path, since the label may be shortened; refresh then fits the width
// to the new label.
void FolderPill::setPath(const QString& path) {
    path_ = path;
    setToolTip(path);
    refresh();
}

void FolderPill::setEnabledFlag(bool enabled) {
    enabled_ = enabled;
    refresh();
}

QString FolderPill::label() const { return path_.isEmpty() ? context_.tr("common.chooseFolder") : shortPath(path_, 40); }

void FolderPill::refresh() {
    setFixedHeight(34);
    // Must measure with the font paintEvent uses. Of the 76 extra pixels, 70 are the text's side
    // margins and 1 the outline's inset: a text of 100 gives a width of 176 and leaves 105 for it.
    // At the cap of 360 there are 289 left, and a longer label is elided.
    const int text = QFontMetrics(uiFont(9.5, QFont::Medium)).horizontalAdvance(label());
    setFixedWidth(std::min(360, text + 76));
    Pressable::refresh();
}

void FolderPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    p.setOpacity(enabled_ ? 1.0 : 0.55);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(vl.border, 1));
    p.setBrush(isActive() && underMouse() ? withAlpha(vl.text, 0.08) : vl.glass);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icons swap sides with the layout direction, and the text's margins must follow. Left to
    // right, the folder spans 10 to 34 from the left edge and the text starts at 38; the chevron
    // starts 30 from the right edge and the text stops at 32.
    const QRectF folder(rtl ? box.right() - 34 : box.left() + 10, box.top(), 24, box.height());
    const QRectF chevron(rtl ? box.left() + 8 : box.right() - 30, box.top(), 22, box.height());
    paintIcon(p, folder, Icon::folder, 18, vl::amber);
    paintIcon(p, chevron, Icon::unfoldMore, 16, vl.textDim);
    const QRectF text = rtl ? box.adjusted(32, 0, -38, 0) : box.adjusted(38, 0, -32, 0);
    p.setFont(uiFont(9.5, QFont::Medium));
    p.setPen(vl.text);
    // The metrics come from the painter, so its font has to be set before this.
    const QString shown = p.fontMetrics().elidedText(label(), Qt::ElideRight, static_cast<int>(text.width()));
    // The side is already chosen for the direction here, so drawText below gets AlignAbsolute;
    // without it Qt would swap left and right once more in a right-to-left layout.
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    if (path_.isEmpty())
        p.drawText(text, static_cast<int>(align | Qt::AlignAbsolute), shown);
    else
        drawLeftToRight(p, text, align, shown);  // a path reads left to right in both languages
}

}  // namespace velarin::app
