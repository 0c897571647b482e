#include "app/features/apps/uninstaller_page.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/core/format/format.h"
#include "app/core/stores/store_registry.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"
#include "app/views/ui/page_parts.h"
#include "app/views/ui/scan_views.h"
#include "app/views/ui/search_field.h"
#include "app/views/ui/screen_parts.h"
#include "app/views/ui/slot_view.h"

namespace velarin::app {
namespace {

constexpr int kPanelGap = 16;
constexpr int kPanelMs = 240;
constexpr int kSearchWidth = 300;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The panel's width moves between `from` and `to`; without motion it jumps. `finished` runs at the end.
void animateWidth(QWidget* panel, int from, int to, const Theme& theme, std::function<void()> finished = {}) {
    if (stillFrames() || theme.reducedMotion() || !panel->isVisible()) {
        panel->setFixedWidth(to);
        if (finished) finished();
        return;
    }
    auto* animation = new QVariantAnimation(panel);
    animation->setDuration(kPanelMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, panel,
                     [panel](const QVariant& width) { panel->setFixedWidth(width.toInt()); });
    if (finished) QObject::connect(animation, &QVariantAnimation::finished, panel, std::move(finished));
    panel->setFixedWidth(from);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The leftovers' request and the uninstall send the app as the host knows it; the icon stays here.
AppInfo withoutIcon(AppInfo app) {
    app.icon.reset();
    return app;
}

}  // namespace

QString appInitial(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = clusters.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

bool appShown(const AppInfo& app, const QString& query, bool hideSystem) {
    if (hideSystem && app.isApple) return false;
    return query.isEmpty() || qs(app.name).toLower().contains(query.toLower());
}

bool sameApp(const AppInfo& a, const AppInfo& b) { return a.path == b.path && a.bundleId == b.bundleId; }

// --- AppIcon

AppIcon::AppIcon(const AppInfo& app, int edge, QWidget* parent)
    : QWidget(parent), image_(decode(app)), name_(qs(app.name)) {
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QImage AppIcon::decode(const AppInfo& app) {
    if (!app.icon || app.icon->empty()) return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(app.icon->data()), static_cast<int>(app.icon->size()), "PNG");
}

void AppIcon::paint(QPainter& p, const QRectF& square, const QImage& image, const QString& name) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double edge = square.width();
    QPainterPath clip;
    clip.addRoundedRect(square, 0.22 * edge, 0.22 * edge);
    if (!image.isNull()) {
        p.setClipPath(clip);
        p.drawImage(square, image);
    } else {
        p.fillPath(clip, vl::brandGradient(square));
        QFont font = uiFont(9, QFont::ExtraBold);
        font.setPixelSize(std::max(1, static_cast<int>(0.45 * edge)));
        p.setFont(font);
        p.setPen(vl::ink);
        p.drawText(square, Qt::AlignCenter, appInitial(name));
    }
    p.restore();
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), image_, name_);
}

// --- AppRow

AppRow::AppRow(VLContext& context, AppInfo app, QWidget* parent)
    : Pressable(context.theme(), parent), context_(context), app_(std::move(app)), icon_(AppIcon::decode(app_)) {
    app_.icon.reset();  // decoded once; the bytes need not stay
    setCheckable(true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void AppRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    setChecked(selected);
    update();
}

QString AppRow::accessibleLabel() const {
    QStringList parts{qs(app_.name)};
    if (app_.isApple) parts << context_.tr("apps.systemApp");
    if (!app_.version.empty()) parts << localizeDigits(qs(app_.version), context_.loc());
    parts << fmtBytes(app_.size, context_.loc());
    return parts.join(", ");
}

QPainterPath AppRow::focusShape() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    return path;
}

void AppRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    const Localization& loc = context_.loc();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_ || underMouse()) {
        QColor fill = selected_ ? vl::accent : vl.text;
        fill.setAlphaF(selected_ ? 0.10f : 0.04f);
        QColor edge = vl::accent;
        edge.setAlphaF(selected_ ? 0.40f : 0.0f);
        p.setPen(selected_ ? QPen(edge, 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 12, 12);
    }
    // Laid out left to right, then mirrored for right to left.
    const double w = width(), h = height();
    auto at = [&](double x, double y, double width, double height) {
        return QRectF(rtl ? w - x - width : x, y, width, height);
    };
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    constexpr double pad = 12, iconEdge = 36, chevron = 18;
    AppIcon::paint(p, at(pad, (h - iconEdge) / 2, iconEdge, iconEdge), icon_, qs(app_.name));
    // The symbol font turns the chevron round by itself in a right-to-left row.
    paintIcon(p, at(w - pad - chevron, (h - chevron) / 2, chevron, chevron), Icon::chevronRight, chevron, vl.textFaint);
    const QString size = fmtBytes(app_.size, loc);
    const QFont sizeFont = uiFont(9.5, QFont::DemiBold);
    const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size) + 2;
    p.setFont(sizeFont);
    p.setPen(vl.textDim);
    drawLeftToRight(p, at(w - pad - chevron - 8 - sizeWidth, 0, sizeWidth, h), end | Qt::AlignVCenter, size);

    const double textX = pad + iconEdge + 12;
    const double textWidth = std::max(0.0, w - textX - pad - chevron - 20 - sizeWidth);
    QString second;
    if (!app_.version.empty()) second = localizeDigits(qs(app_.version), loc);
    if (!app_.bundleId.empty()) second += (second.isEmpty() ? "" : " · ") + qs(app_.bundleId);

    // The name comes first: the badge takes what the name leaves, down to a fit of its own text, and
    // stays off a row too narrow for both (a screen reader still hears it).
    const QFont nameFont = uiFont(10.5, QFont::DemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    const QFont badgeFont = uiFont(7.5, QFont::DemiBold);
    const QString badge = app_.isApple ? context_.tr("apps.systemApp") : QString();
    const double badgeNeeds = badge.isEmpty() ? 0 : QFontMetricsF(badgeFont).horizontalAdvance(badge) + 14;
    const double nameNeeds = nameMetrics.horizontalAdvance(qs(app_.name)) + 1;
    const bool withBadge = badgeNeeds > 0 && textWidth - std::min(nameNeeds, textWidth * 0.6) - 8 >= badgeNeeds;
    const double nameRoom = withBadge ? std::min(nameNeeds, textWidth - badgeNeeds - 8) : textWidth;
    const QString name = nameMetrics.elidedText(qs(app_.name), Qt::ElideRight, nameRoom);
    const double nameWidth = std::min(nameRoom, nameMetrics.horizontalAdvance(name) + 1);
    const double firstY = second.isEmpty() ? (h - nameMetrics.height()) / 2 : h / 2 - nameMetrics.height() - 1;
    p.setFont(nameFont);
    p.setPen(vl.text);
    p.drawText(at(textX, firstY, nameWidth, nameMetrics.height()), start | Qt::AlignVCenter, name);
    if (withBadge) {
        const QRectF pill = at(textX + nameWidth + 8, firstY + (nameMetrics.height() - 18) / 2, badgeNeeds, 18);
        QColor tint = vl::amber;
        tint.setAlphaF(0.16f);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(pill, 9, 9);
        p.setFont(badgeFont);
        p.setPen(vl::amber);
        p.drawText(pill, Qt::AlignCenter, badge);
    }
    if (!second.isEmpty()) {
        const QFont small = uiFont(8.5);
        p.setFont(small);
        p.setPen(vl.textFaint);
        drawLeftToRight(p, at(textX, h / 2 + 1, textWidth, QFontMetricsF(small).height()), start | Qt::AlignTop,
                        QFontMetricsF(small).elidedText(second, Qt::ElideRight, textWidth));
    }
}

// --- AppDetail

AppDetail::AppDetail(VLContext& context, AppInfo app, std::function<void()> close, std::function<void()> done,
                     QWidget* parent)
    : QWidget(parent), context_(context), app_(std::move(app)), close_(std::move(close)), done_(std::move(done)) {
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
    head->addWidget(new AppIcon(app_, 52), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(2);
    auto* name = new ThemedLabel(qs(app_.name), TextRole::text, uiFont(12.5, QFont::Bold), theme);
    name->setWordWrap(true);
    name->setMaxLines(2);
    words->addWidget(name);
    const QString size = fmtBytes(app_.size, loc);
    const QString facts = app_.version.empty() ? size : localizeDigits(qs(app_.version), loc) + factSeparator(loc) + size;
    words->addWidget(new ThemedLabel(facts, TextRole::dim, uiFont(9), theme));
    head->addLayout(words, 1);
    auto* closeButton = new IconGhostButton(theme, Icon::close, 34);
    closeButton->setToolTip(context.tr("common.close"));
    closeButton->setAction([this] {
        if (close_) close_();
    });
    head->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(head);

    const QString where = qs(app_.path.empty() ? app_.bundleId : app_.path);
    auto* place = new QHBoxLayout();
    place->setSpacing(6);
    auto* whereLabel = new ThemedLabel(where, TextRole::faint, uiFont(8.5), theme);
    // A path reads left to right in both languages, from the side the line starts on.
    whereLabel->setLayoutDirection(Qt::LeftToRight);
    whereLabel->setAlignment(Qt::AlignAbsolute | (context.loc().isRtl() ? Qt::AlignRight : Qt::AlignLeft));
    whereLabel->setWordWrap(true);
    whereLabel->setMaxLines(2);
    whereLabel->setAccessibleName(where);
    place->addWidget(whereLabel, 1);
    if (!app_.path.empty()) {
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
    content->setAutoFillBackground(false);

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

    syncLeftovers();
    syncFoot();

    QPointer<AppDetail> self(this);
    context.stores().native()
        .appLeftovers(withoutIcon(app_))
        .then(this, [self](const std::vector<FileItem>& found) {
            if (!self || self->dismissed_) return;
            self->leftovers_ = found;
            // A weak name match may belong to another application: the user opts in.
            for (const FileItem& item : found)
                if (!item.weak) self->chosen_.insert(item.path);
            self->syncLeftovers();
            self->syncFoot();
        })
        .onFailed(this, [self](const std::exception&) {
            if (!self || self->dismissed_) return;
            self->leftovers_ = std::vector<FileItem>{};
            self->syncLeftovers();
            self->syncFoot();
        });
}

void AppDetail::toggle(const std::string& path) {
    if (busy_) return;
    if (!chosen_.erase(path)) chosen_.insert(path);
    for (FileRow* row : leftoverRows_) row->setSelected(chosen_.contains(row->item().path));
    syncFoot();
}

std::int64_t AppDetail::chosenBytes() const {
    std::int64_t extra = 0;
    if (leftovers_)
        for (const FileItem& item : *leftovers_)
            if (chosen_.contains(item.path)) extra += item.size;
    return extra;
}

void AppDetail::syncLeftovers() {
    while (QLayoutItem* item = leftoverColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    leftoverRows_.clear();
    Theme& theme = context_.theme();
    if (!leftovers_) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        row->addWidget(new Spinner(theme));
        row->addWidget(new ThemedLabel(context_.tr("apps.loadingLeftovers"), TextRole::dim, uiFont(9.5), theme), 1);
        auto* loading = new QWidget();
        loading->setLayout(row);
        leftoverColumn_->addWidget(loading);
        return;
    }
    if (leftovers_->empty()) {
        leftoverColumn_->addWidget(new ThemedLabel(context_.tr("apps.noLeftovers"), TextRole::faint, uiFont(9.5), theme));
        return;
    }
    NativeBridge& native = context_.stores().native();
    for (const FileItem& item : *leftovers_) {
        // The name already says where it is ("~/…"): the second line repeats it in place of a path.
        auto* row = new FileRow(theme, context_.loc(), item);
        row->setDense(true);
        row->setSubtitle(qs(item.name));
        row->setSelected(chosen_.contains(item.path));
        row->setToggle([this, path = item.path] { toggle(path); });
        row->setReveal([&native, path = item.path] { (void)native.reveal(path); });
        leftoverRows_.push_back(row);
        leftoverColumn_->addWidget(row);
    }
}

void AppDetail::syncFoot() {
    const Localization& loc = context_.loc();
    button_->setLabel(context_.tr("apps.uninstall") + factSeparator(loc) + fmtBytes(app_.size + chosenBytes(), loc));
    button_->setBusy(busy_);
    // The system's own applications are shown, never removed from here.
    if (app_.isApple) button_->setAction({});
    else button_->setAction([this] { uninstall(); });
    running_->setVisible(busy_);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
}

void AppDetail::uninstall() {
    if (busy_ || app_.isApple) return;
    const std::int64_t total = app_.size + chosenBytes();
    std::vector<FileItem> chosen;
    if (leftovers_)
        for (const std::string& path : chosen_)
            for (const FileItem& item : *leftovers_)
                if (item.path == path) chosen.push_back(item);
    const auto n = static_cast<std::int64_t>(chosen.size());
    const Localization& loc = context_.loc();
    VLContext& context = context_;
    const bool toTrash = context.stores().settings().state().toTrash;
    QPointer<AppDetail> self(this);
    // Always asked, whatever the setting for deletes says: an application is more than a file.
    (void)confirmDelete(context, total, n + 1, toTrash, context.tr("apps.uninstallConfirm", {{"name", qs(app_.name)}}),
                        trCount("apps.uninstallConfirmBody", n, loc, {{"size", fmtBytes(total, loc)}}))
        .then(this, [self, &context, chosen, toTrash](bool yes) {
            if (!yes || !self || self->dismissed_) return;
            self->busy_ = true;
            self->error_.reset();
            self->syncFoot();
            const AppInfo app = self->app_;
            context.stores().native()
                .uninstallApp(withoutIcon(app), chosen, toTrash)
                .then(self.data(), [self, &context, app](const DeleteResult& result) {
                    if (!self || self->dismissed_) return;  // closed meanwhile: the outcome has no place on screen
                    const bool appGone = result.ok && std::ranges::find(result.failed, app.path) == result.failed.end();
                    if (appGone) {
                        StoreRegistry& stores = context.stores();
                        stores.settings().recordFreed(result.freed);
                        stores.apps().removeApp(app);
                        stores.systemInfo().markStale();
                        showToast(context, context.tr("apps.done", {{"name", qs(app.name)}}));
                        if (!result.failed.empty())
                            showToast(context, trCount("common.failedCount", static_cast<std::int64_t>(result.failed.size()), context.loc()),
                                      true);
                        if (!result.inTrash.empty()) (void)showTrashWarning(context, result);
                        self->busy_ = false;
                        if (self->done_) self->done_();  // closes the panel
                        return;
                    }
                    self->error_ = result.error.empty()
                                       ? trCount("common.failedCount", static_cast<std::int64_t>(result.failed.size()), context.loc())
                                       : qs(result.error);
                    self->busy_ = false;
                    self->syncFoot();
                })
                .onFailed(self.data(), [self](const std::exception& failure) {
                    if (!self || self->dismissed_) return;
                    self->error_ = QString::fromUtf8(failure.what());
                    self->busy_ = false;
                    self->syncFoot();
                });
        });
}

// --- UninstallerPage

UninstallerPage::UninstallerPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    Theme& theme = context.theme();
    auto* head = new QWidget();
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(12);
    header_ = new SlotView(head);
    headColumn->addWidget(header_);

    tools_ = new QWidget(head);
    auto* toolRow = new QHBoxLayout(tools_);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(10);
    search_ = new SearchField(theme, context.tr("common.searchHint"), context.tr("a11y.clearSearch"), tools_);
    search_->setFixedWidth(kSearchWidth);
    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    toolRow->addWidget(search_);
    hideChip_ = named(new Chip2(theme, context.tr("apps.hideApple"), tools_), context.tr("apps.hideApple"));
    hideChip_->setIcon(Icon::shield);
    hideChip_->setSelected(hideSystem_);
    hideChip_->setAction([this] { setHideSystemApps(!hideSystem_); });
    toolRow->addWidget(hideChip_);
    toolRow->addStretch(1);
    headColumn->addWidget(tools_);

    body_ = new SlotView();
    auto* scaffold = new PageScaffold(head, body_, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    AppsNotifier& apps = context.stores().apps();
    QObject::connect(&apps, &Store::changed, this, [this] { sync(); });
    sync();
    // The first visit lists at once, after the first frame; later visits reuse the list.
    QTimer::singleShot(0, this, [&apps] {
        const auto& s = apps.state();
        if (!s.result && !s.isBusy()) apps.scan();
    });
}

HeroState* UninstallerPage::hero() const { return dynamic_cast<HeroState*>(body_->view()); }
ScanningView* UninstallerPage::scanningView() const { return dynamic_cast<ScanningView*>(body_->view()); }
QString UninstallerPage::scanError() const { return heroError_ ? heroError_->text() : QString(); }
bool UninstallerPage::searchShown() const { return !tools_->isHidden(); }
bool UninstallerPage::nothingFoundShown() const { return nothingFound_ && !nothingFound_->isHidden(); }

std::vector<AppRow*> UninstallerPage::shownRows() const {
    std::vector<AppRow*> shown;
    for (AppRow* row : rows_)
        if (!row->isHidden()) shown.push_back(row);
    return shown;
}

std::vector<AppInfo> UninstallerPage::visibleApps() const {
    std::vector<AppInfo> visible;
    const auto& s = context_.stores().apps().state();
    if (!s.result) return visible;
    for (const AppInfo& app : *s.result)
        if (appShown(app, query_, hideSystem_)) visible.push_back(app);
    return visible;
}

void UninstallerPage::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    if (search_->text() != query) search_->setText(query);
    sync();
}

void UninstallerPage::setHideSystemApps(bool hide) {
    hideSystem_ = hide;
    hideChip_->setSelected(hide);
    sync();
}

void UninstallerPage::press(const AppInfo& app) {
    if (selected_ && sameApp(*selected_, app)) {
        selected_.reset();
        closeDetail();
    } else {
        selected_ = app;
        openDetail();
    }
    for (AppRow* row : rows_) row->setSelected(selected_ && sameApp(row->app(), *selected_));
}

void UninstallerPage::sync() {
    const auto& s = context_.stores().apps().state();
    const bool hasResults = s.result.has_value() && s.status != ScanStatus::scanning;
    syncHeader(hasResults);
    tools_->setVisible(hasResults);
    syncBody();
}

void UninstallerPage::syncHeader(bool hasResults) {
    const Localization& loc = context_.loc();
    QString subtitle = context_.tr("apps.subtitle");
    if (hasResults) {
        std::int64_t bytes = 0;
        const std::vector<AppInfo> visible = visibleApps();
        for (const AppInfo& app : visible) bytes += app.size;
        subtitle = trCount("apps.count", static_cast<std::int64_t>(visible.size()), loc, {{"size", fmtBytes(bytes, loc)}});
    }
    if (header_->view() && subtitle == subtitle_ && hasResults == headerHasRescan_) return;
    subtitle_ = subtitle;
    headerHasRescan_ = hasResults;
    AppsNotifier& apps = context_.stores().apps();
    QWidget* rescan = hasResults ? rescanButton(context_, [&apps] { apps.scan(); }) : nullptr;
    header_->set(new SectionHeader(context_.theme(), context_.tr("apps.title"), subtitle, rescan));
}

void UninstallerPage::syncBody() {
    AppsNotifier& apps = context_.stores().apps();
    const auto& s = apps.state();
    const Body kind = s.status == ScanStatus::scanning ? Body::scanning : !s.result ? Body::hero : Body::list;
    if (kind == Body::scanning) {
        // The running count moves in place.
        if (auto* view = scanningView(); view && bodyKind_ == kind) {
            view->setProgress(s.progress);
            view->setLabel(s.progress ? std::optional(fmtCount(s.progress->count, context_.loc())) : std::nullopt);
            return;
        }
    }
    if (kind == Body::hero && bodyKind_ == kind && heroError_) {
        heroError_->setError(s.status == ScanStatus::error && s.error ? std::optional(qs(*s.error)) : std::nullopt);
        return;
    }
    if (kind == Body::list && bodyKind_ == kind && listed_ == s.result) {
        filterRows();
        return;
    }
    bodyKind_ = kind;
    heroError_ = nullptr;
    rows_.clear();
    nothingFound_ = nullptr;
    listed_.reset();
    if (kind != Body::list) {
        // The panel goes with the list; it comes back with the next listing if its app is still there.
        dropPanel();
        split_ = nullptr;
    }
    switch (kind) {
    case Body::none: break;
    case Body::scanning: {
        auto* view = new ScanningView(context_, context_.tr("common.loading"), {},
                                      s.progress ? std::optional(fmtCount(s.progress->count, context_.loc())) : std::nullopt);
        view->setProgress(s.progress);
        body_->set(view);
        break;
    }
    case Body::hero: {
        heroError_ = new ScanErrorText(context_);
        heroError_->setError(s.status == ScanStatus::error && s.error ? std::optional(qs(*s.error)) : std::nullopt);
        body_->set(new HeroState(context_, Icon::apps, context_.tr("apps.title"), context_.tr("apps.subtitle"),
                                 scanButton(context_, [&apps] { apps.scan(); }), heroError_));
        break;
    }
    case Body::list: buildList(); break;
    }
}

void UninstallerPage::buildList() {
    Theme& theme = context_.theme();
    const auto& s = context_.stores().apps().state();
    listed_ = s.result;

    auto* rowsBox = new QWidget();
    auto* rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(2);
    for (const AppInfo& app : *s.result) {
        auto* row = new AppRow(context_, app);
        row->setAction([this, row] { press(row->app()); });
        rows_.push_back(row);
        rowsColumn->addWidget(row);
    }
    auto* none = new ThemedLabel(context_.tr("common.nothingFound"), TextRole::faint, uiFont(10), theme);
    none->setAlignment(Qt::AlignCenter);
    none->setMinimumHeight(80);
    nothingFound_ = none;
    rowsColumn->addWidget(none);
    rowsColumn->addStretch(1);
    auto* card = new GlassCard(theme, rowsBox, 8);
    card->setAccessibleName(context_.tr("apps.title"));

    auto* split = new QWidget();
    auto* line = new QHBoxLayout(split);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(scrollingBody(card, theme), 1);
    // A new listing keeps the open panel while its application is still there (the leftovers it loaded,
    // the user's choice); an application gone from the list takes its panel along.
    const bool keep = selected_ && std::ranges::any_of(*s.result, [this](const AppInfo& a) { return sameApp(a, *selected_); });
    if (!keep) {
        selected_.reset();
        dropPanel();
    }
    QWidget* kept = panel_;
    if (kept) kept->setParent(nullptr);
    split_ = line;
    body_->set(split);
    if (kept) {
        split_->addWidget(kept);
        kept->show();
    }
    for (AppRow* row : rows_) row->setSelected(selected_ && sameApp(row->app(), *selected_));
    filterRows();
    if (selected_ && !panel_) openDetail();
}

void UninstallerPage::filterRows() {
    bool any = false;
    for (AppRow* row : rows_) {
        const bool shown = appShown(row->app(), query_, hideSystem_);
        row->setVisible(shown);
        any = any || shown;
    }
    if (nothingFound_) nothingFound_->setVisible(!any);
}

void UninstallerPage::dropPanel() {
    if (detail_) detail_->dismiss();
    detail_ = nullptr;
    if (panel_) {
        panel_->hide();
        panel_->deleteLater();
    }
    panel_ = nullptr;
}

void UninstallerPage::openDetail() {
    if (!split_ || !selected_) return;
    const bool appearing = panel_ == nullptr;
    dropPanel();
    // The gap on the panel's leading side, the list's side of it.
    auto* holder = new QWidget();
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addSpacing(kPanelGap);
    QPointer<UninstallerPage> self(this);
    auto clear = [self] {
        if (self && self->selected_) self->press(*self->selected_);
    };
    detail_ = new AppDetail(context_, *selected_, clear, clear);
    line->addWidget(detail_);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    holder->setFixedWidth(appearing ? 0 : AppDetail::kWidth + kPanelGap);
    panel_ = holder;
    split_->addWidget(holder);
    holder->show();
    if (appearing) animateWidth(holder, 0, AppDetail::kWidth + kPanelGap, context_.theme());
}

void UninstallerPage::closeDetail() {
    if (!panel_) return;
    detail_->dismiss();
    detail_ = nullptr;
    QPointer<QWidget> closing(std::exchange(panel_, nullptr));
    animateWidth(closing, closing->width(), 0, context_.theme(), [closing] {
        if (closing) closing->deleteLater();
    });
}

}  // namespace velarin::app
