/*
 * Shows a junk report as a column of category cards beside an overview with a ring gauge, a
 * segment bar and a legend. JunkResults shares ownership of the report and builds one tile per
 * category in report order, so the same index finds a category, its tile, its colour and its
 * selected count. Presses leave through the JunkActions callbacks, and the new state comes back
 * through setExpanded and selectionChanged; a tile does not open itself. Its file list is built on
 * first opening and kept from then on. A small selection change repaints single rows, a large one
 * refreshes whole lists.
 */
#include "app/features/junk/junk_results.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <map>

#include "app/core/format/format.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/check_box.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/file_row.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"
#include "app/views/ui/screen_parts.h"

namespace velarin::app {
namespace {

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

constexpr int kHeaderHeight = 68;
constexpr int kPad = 16;
constexpr int kFiguresWidth = 118;

}  // namespace

// The map is built once, on the first call. An id without an entry gets the folder icon, so an
// unfamiliar category can still be drawn.
Icon junkCategoryIcon(const std::string& id) {
    static const std::map<std::string, Icon, std::less<>> kIcons = {
        {"userCache", Icon::cached},         {"userLogs", Icon::receiptLong}, {"systemCache", Icon::settingsSuggest},
        {"temp", Icon::hourglass},           {"trash", Icon::deleteSweep},    {"developer", Icon::code},
        {"browsers", Icon::globe},           {"crashReports", Icon::bugReport}, {"savedState", Icon::window},
        {"mail", Icon::attachEmail},         {"iosBackups", Icon::phone},     {"localization", Icon::translate},
    };
    const auto it = kIcons.find(id);
    return it == kIcons.end() ? Icon::folder : it->second;
}

// --- CategoryHeader

CategoryHeader::CategoryHeader(VLContext& context, const JunkCategory& category, int index, QWidget* parent)
    : QAbstractButton(parent), context_(context), icon_(junkCategoryIcon(category.id)), colour_(vl::categoryColour(index)) {
    const Localization& loc = context.loc();
    const QString id = QString::fromStdString(category.id);
    // The texts are translated and formatted once here, so painting has only to elide and draw
    // them.
    title_ = context.tr(QString("junk.cat") + "." + id);
    hint_ = trPlatform("junk.catHint", id, loc);
    size_ = fmtBytes(category.size, loc);
    count_ = trCount("common.items", static_cast<std::int64_t>(category.items.size()), loc);
    setFixedHeight(kHeaderHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    installAccessibility();
    // The texts are painted by hand, so a screen reader learns of them only through this name and
    // description.
    setAccessibleName(title_);
    setAccessibleDescription(hint_ + " · " + size_ + " · " + count_);
    // As a button of its own inside the header, the box takes its own clicks, so ticking a
    // category does not also open or close it.
    box_ = new TriStateBox(context.theme(), title_, this);
    QObject::connect(&context.theme(), &Theme::changed, this, [this] { update(); });
}

void CategoryHeader::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    // The bits set here say which states changed, not what they are now. Both are set because
    // expanded and collapsed always flip together; accessibleStates gives the current values.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    notifyAccessibleState(this, changed);
    update();
}

QAccessible::State CategoryHeader::accessibleStates() const {
    QAccessible::State s;
    s.expandable = true;
    s.expanded = expanded_;
    s.collapsed = !expanded_;
    return s;
}

bool CategoryHeader::accessiblePress() {
    // Going through click() emits the same clicked signal as the mouse and keyboard, so the tile
    // needs one handler for all of them.
    click();
    return true;
}

void CategoryHeader::resizeEvent(QResizeEvent*) {
    // The place is worked out left to right and then mirrored. In a header 600 wide with a box 24
    // wide, x is 16, or 600 - 16 - 24 = 560 in a right-to-left layout.
    const QRect at(kPad, (height() - box_->height()) / 2, box_->width(), box_->height());
    box_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), at));
}

void CategoryHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = context_.vl();
    const Qt::LayoutDirection dir = layoutDirection();
    const bool rtl = dir == Qt::RightToLeft;
    // The tile, chevron, figures and texts are all measured left to right and pass through here,
    // so the sums below need no right-to-left variant.
    auto visual = [&](const QRectF& r) { return QRectF(QStyle::visualRect(dir, rect(), r.toRect())); };
    // Focus takes precedence: a focused header under the mouse gets the outline and not the hover
    // tint.
    if (hasFocus()) {
        p.setPen(QPen(vl::accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 14, 14);
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(vl.text, 0.03));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }
    const double h = height();
    // The 24 here is the room kept for the check box: the icon tile starts at 16 + 24 + 12 = 52
    // and, being 38 high in a 68 pixel header, 15 from the top.
    const QRectF tile = visual(QRectF(kPad + 24 + 12, (h - 38) / 2, 38, 38));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(colour_, 0.15));
    p.drawRoundedRect(tile, 11, 11);
    paintIcon(p, tile, icon_, 21, colour_);

    const QRectF chevron = visual(QRectF(width() - kPad - 24, 0, 24, h));
    p.save();
    // A painter rotates about its origin, so the origin is moved to the chevron's centre first.
    // Without the save and restore, the texts drawn afterwards would be moved and turned too.
    p.translate(chevron.center());
    if (expanded_) p.rotate(180);
    paintIcon(p, QRectF(-12, -12, 24, 24), Icon::expandMore, 22, vl.textDim);
    p.restore();

    // The figures are placed from the right edge and the texts get what is left. At a width of 600
    // the figures start at 600 - 16 - 24 - 10 - 118 = 432 and the texts at 104, which leaves 432 -
    // 12 - 104 = 316 for them. Below a width of 284 that would turn negative, hence the lower
    // bound of zero.
    const double figuresLeft = width() - kPad - 24 - 10 - kFiguresWidth;
    const QRectF figures = visual(QRectF(figuresLeft, 0, kFiguresWidth, h));
    const double textLeft = kPad + 24 + 12 + 38 + 14;
    const QRectF texts = visual(QRectF(textLeft, 0, std::max(0.0, figuresLeft - 12 - textLeft), h));

    // Qt swaps left and right itself in a right-to-left layout unless AlignAbsolute is set. The
    // side is already chosen here, and a second swap would undo it.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const QFont titleFont = uiFont(10.5, QFont::Bold);
    const QFont smallFont = uiFont(8.5);
    const double titleH = QFontMetricsF(titleFont).height();
    const double smallH = QFontMetricsF(smallFont).height();
    // Centres both lines and the 2 pixel gap between them as one block: heights of 18 and 14 give
    // (68 - 18 - 14 - 2) / 2 = 17.
    const double top = (h - titleH - smallH - 2) / 2;

    // The font must be set before the text is elided, because p.fontMetrics() measures with the
    // painter's current font. The same holds for the small font below.
    p.setFont(titleFont);
    p.setPen(vl.text);
    p.drawText(QRectF(texts.left(), top, texts.width(), titleH), start | Qt::AlignVCenter,
               p.fontMetrics().elidedText(title_, Qt::ElideRight, static_cast<int>(texts.width())));
    p.drawText(QRectF(figures.left(), top, figures.width(), titleH), end | Qt::AlignVCenter, size_);
    p.setFont(smallFont);
    p.setPen(vl.textFaint);
    p.drawText(QRectF(texts.left(), top + titleH + 2, texts.width(), smallH), start | Qt::AlignVCenter,
               p.fontMetrics().elidedText(hint_, Qt::ElideRight, static_cast<int>(texts.width())));
    p.setPen(vl.textDim);
    p.drawText(QRectF(figures.left(), top + titleH + 2, figures.width(), smallH), end | Qt::AlignVCenter, count_);
}

// --- CategoryTile

CategoryTile::CategoryTile(VLContext& context, const JunkCategory& category, int index, const JunkActions& actions,
                           std::function<bool(const std::string&)> isSelected, QWidget* parent)
    : QWidget(parent), context_(context), category_(category), index_(index), actions_(actions),
      isSelected_(std::move(isSelected)) {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new CategoryHeader(context, category_, index, content);
    column->addWidget(header_);
    listBox_ = new QWidget(content);
    auto* listColumn = new QVBoxLayout(listBox_);
    listColumn->setContentsMargins(8, 6, 8, 8);
    listBox_->hide();
    column->addWidget(listBox_);
    card_ = new GlassCard(context.theme(), content, 0, 18, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);

    // A click, Space, Enter or a screen reader's press opens or closes the category; the page decides
    // and answers with setExpanded.
    QObject::connect(header_, &QAbstractButton::clicked, this, [this] { actions_.flip(category_.id); });
    // The box hands over the whole category; the state that matches the resulting selection
    // arrives through setSelectedCount.
    QObject::connect(&header_->checkBox(), &QAbstractButton::clicked, this, [this] { actions_.toggleCategory(category_); });
}

void CategoryTile::setSelectedCount(std::size_t count) {
    const std::size_t all = category_.items.size();
    // Of 5 items, 0 selected is unchecked, 5 is checked and 1 to 4 is partial. Zero is tested
    // first, so a category without items shows as unchecked although its count equals its size.
    header_->checkBox().setCheckState(count == 0 ? Qt::Unchecked : count == all ? Qt::Checked : Qt::PartiallyChecked);
}

Qt::CheckState CategoryTile::checkState() const { return header_->checkBox().checkState(); }

void CategoryTile::setExpanded(bool expanded) {
    // JunkResults calls this on every tile at each change, so tiles that keep their state must
    // leave here; otherwise they would slide again.
    if (expanded == expanded_) return;
    expanded_ = expanded;
    header_->setExpanded(expanded);
    card_->setBorder(expanded ? std::optional(withAlpha(vl::categoryColour(index_), 0.4)) : std::nullopt);
    if (expanded && !list_) {
        // Built on first opening: a closed category of 20,000 items costs nothing.
        model_ = new FileListModel([this](const FileItem& f) { return isSelected_(f.path); }, listBox_);
        model_->setItems(category_.items);
        list_ = new FileListView(context_.theme(), context_.loc(), model_, listBox_);
        list_->setAccessibleName(header_->accessibleName());
        list_->delegate().setDense(true);
        list_->delegate().setToggle([this](const FileItem& f) { actions_.toggle(f.path); });
        list_->delegate().setReveal([this](const FileItem& f) { actions_.reveal(f.path); });
        // Room for at most ten rows, less when kListMaxHeight is smaller: 3 items get three row
        // heights plus 2 pixels, 20,000 items get ten at most. The minimum is taken before the
        // height is multiplied out, which keeps the product small.
        const int rows = static_cast<int>(std::min<std::size_t>(category_.items.size(), 10));
        list_->setFixedHeight(std::min(kListMaxHeight, rows * fileRowHeight(true) + 2));
        listBox_->layout()->addWidget(list_);
        // Made on first opening, the list would come last in the Tab order; it belongs right after its header.
        QWidget::setTabOrder(&header_->checkBox(), list_);
    }
    // A closed tile ignores selection changes, so a list that is opened again may show old ticks
    // until this refresh.
    if (expanded && list_) model_->selectionChanged();
    slideList(expanded);
}

void CategoryTile::slideList(bool open) {
    // Two animations must not drive the same maximum height. A slide stopped early does not emit
    // finished, so its handler cannot hide a list that has just been opened again.
    if (sliding_) sliding_->stop();
    const int full = listBox_->sizeHint().height();
    if (stillFrames() || context_.theme().reducedMotion() || !isVisible()) {
        // The limit is lifted even though nothing slides now, because a slide stopped above may
        // have left the box at some height in between.
        listBox_->setMaximumHeight(QWIDGETSIZE_MAX);
        listBox_->setVisible(open);
        return;
    }
    // The list unrolls below its header and rolls back up; the page's layout follows each step.
    auto* animation = new QVariantAnimation(listBox_);
    animation->setDuration(kSlideMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Closing starts from the height shown now: a list of 300 closed when 120 of it has unrolled
    // rolls back from 120 and does not jump to 300 first. Opening starts from 0.
    animation->setStartValue(open ? 0 : std::min(full, listBox_->height()));
    animation->setEndValue(open ? full : 0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, listBox_,
                     [box = listBox_](const QVariant& height) { box->setMaximumHeight(height.toInt()); });
    // Hiding waits for the end so the roll can be seen. The box is hidden before its limit is
    // lifted, so a closed list does not get its full height back while still showing, and later
    // layouts are not held to the old limit.
    QObject::connect(animation, &QVariantAnimation::finished, listBox_, [box = listBox_, open] {
        box->setVisible(open);
        box->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    // The first value is applied before the box is shown, so an opening list does not flash at
    // full height.
    listBox_->setMaximumHeight(animation->startValue().toInt());
    listBox_->show();
    sliding_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CategoryTile::selectionChanged() {
    if (expanded_ && model_) model_->selectionChanged();
}

void CategoryTile::itemChanged(std::size_t item) {
    // The bounds test comes before the cast and the index, so an item beyond the model's rows is
    // ignored. While the tile is closed nothing is repainted; setExpanded catches up on opening.
    if (!expanded_ || !model_ || item >= static_cast<std::size_t>(model_->rowCount())) return;
    const QModelIndex at = model_->index(static_cast<int>(item));
    // Announces a single row, so the view need not refresh the others.
    Q_EMIT model_->dataChanged(at, at);
}

// --- JunkOverview

JunkOverview::JunkOverview(VLContext& context, const JunkReport& report, QWidget* parent)
    : QWidget(parent), context_(context), total_(report.total) {
    Theme& theme = context.theme();
    const Localization& loc = context.loc();
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* ringBox = new QWidget(content);
    auto* stack = new QGridLayout(ringBox);
    stack->setContentsMargins(0, 0, 0, 0);
    gauge_ = new RingGauge(theme, 168, 14, {{0, vl::mint}, {0.5, vl::accent}, {1, vl::sky}}, ringBox);
    stack->addWidget(gauge_, 0, 0, Qt::AlignCenter);
    auto* centre = new QWidget(ringBox);
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 0, 0, 0);
    centreColumn->setSpacing(0);
    selected_ = new ThemedLabel({}, TextRole::text, uiFont(14, QFont::Bold), theme, centre);
    selected_->setAlignment(Qt::AlignCenter);
    auto* of = new ThemedLabel(context.tr("common.of") + " " + fmtBytes(report.total, loc), TextRole::dim, uiFont(9), theme, centre);
    of->setAlignment(Qt::AlignCenter);
    centreColumn->addWidget(selected_);
    centreColumn->addWidget(of);
    // This is the gauge's own grid cell, so the two labels lie in the middle of the ring. Being
    // created after the gauge, they are stacked above it.
    stack->addWidget(centre, 0, 0, Qt::AlignCenter);
    column->addWidget(ringBox);

    auto* bar = new SegmentBar(theme, 10, content);
    // Segments, legend swatches and tiles all take their colour from the category's index, so the
    // order of the report must be the same in all three.
    std::vector<SegmentBar::Segment> segments;
    for (std::size_t i = 0; i < report.categories.size(); ++i)
        segments.push_back({static_cast<double>(report.categories[i].size), vl::categoryColour(static_cast<int>(i))});
    bar->setSegments(std::move(segments));
    column->addWidget(bar);

    auto* legend = new QGridLayout();
    legend->setHorizontalSpacing(8);
    legend->setVerticalSpacing(6);
    for (std::size_t i = 0; i < report.categories.size(); ++i) {
        const JunkCategory& category = report.categories[i];
        const int row = static_cast<int>(i);
        auto* swatch = new QWidget(content);
        swatch->setFixedSize(10, 10);
        swatch->setStyleSheet(QString("background: %1; border-radius: 3px;").arg(vl::categoryColour(row).name()));
        legend->addWidget(swatch, row, 0, Qt::AlignVCenter);
        legend->addWidget(new ElidedLabel(context.tr(QString("junk.cat") + "." + QString::fromStdString(category.id)), TextRole::dim,
                                          uiFont(9), theme, content),
                          row, 1);
        auto* size = new ThemedLabel(fmtBytes(category.size, loc), TextRole::text, uiFont(9, QFont::Medium), theme, content);
        size->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        legend->addWidget(size, row, 2);
    }
    // The name column takes the spare width, which keeps the sizes in line at the trailing edge.
    legend->setColumnStretch(1, 1);
    column->addLayout(legend);
    column->addStretch(1);

    auto* card = new GlassCard(theme, content, 20, 18, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    setFixedWidth(kWidth);
    // Must come after the label and the gauge are built, as it writes to both. It stands until the
    // first selection update.
    setSelectedBytes(0);
}

void JunkOverview::setSelectedBytes(std::int64_t bytes) {
    selected_->setText(fmtBytes(bytes, context_.loc()));
    // 250 of 1,000 bytes gives 0.25. A total of zero gives 0 and avoids the division.
    const double value = total_ > 0 ? static_cast<double>(bytes) / static_cast<double>(total_) : 0.0;
    // A repeated update with the same target leaves the gauge alone, unless it still shows 0; then
    // the value is set again.
    if (value != gauge_->targetValue() || gauge_->shownValue() == 0) gauge_->setValue(value);
}

// --- JunkResults

JunkResults::JunkResults(VLContext& context, std::shared_ptr<const JunkReport> report, const JunkActions& actions,
                         std::function<bool(const std::string&)> isSelected, QWidget* parent)
    : QWidget(parent), report_(std::move(report)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    // Reads through report_, because the parameter was moved from and is now empty. Holding the
    // shared pointer keeps the report alive while the results are shown, even if the store takes a
    // new one.
    overview_ = new JunkOverview(context, *report_, this);
    row->addWidget(overview_, 0, Qt::AlignTop);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside, which it scrolls into view
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    themeScrollBars(scroll, context.theme());
    auto* list = new QWidget();
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    for (std::size_t i = 0; i < report_->categories.size(); ++i) {
        auto* tile = new CategoryTile(context, report_->categories[i], static_cast<int>(i), actions, isSelected, list);
        tiles_.push_back(tile);
        column->addWidget(tile);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // the scroll area turned it on
    row->addWidget(scroll, 1);
    // Decides by the width at construction; resizeEvent repeats the test against this widget's
    // whole width, so the cards get the overview's room when it is narrow.
    overview_->setVisible(width() >= kOverviewMinWidth);
}

// isVisible would also be false while a parent is hidden; isHidden tells what was decided for the
// overview itself.
bool JunkResults::overviewShown() const { return !overview_->isHidden(); }

void JunkResults::resizeEvent(QResizeEvent*) { overview_->setVisible(width() >= kOverviewMinWidth); }

void JunkResults::setExpanded(const std::string& id) {
    // Each tile is told whether it is the open one, so one pass closes the old category and opens
    // the new. An id that matches no category closes them all.
    for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setExpanded(report_->categories[i].id == id);
}

void JunkResults::selectionChanged(const JunkNotifier& junk) {
    constexpr std::size_t kRowsChangedOneByOne = 64;  // more are repainted as one
    // Counts go to every tile, open or not, because a closed category still shows its check box.
    for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setSelectedCount(junk.selectedIn(i));
    const SelectionChange& change = junk.selectionChange();
    // 40 added and 30 removed paths make 70, more than 64, so the tiles refresh their lists as a
    // whole; 40 and 20 make 60 and go row by row.
    if (change.whole || change.added.size() + change.removed.size() > kRowsChangedOneByOne) {
        for (CategoryTile* tile : tiles_) tile->selectionChanged();
    } else {
        // Removed paths are repainted as well as added ones, since their rows have to lose the
        // tick. A path that cannot be located, or whose category has no tile, is skipped.
        for (const auto* paths : {&change.added, &change.removed})
            for (std::string_view path : *paths)
                if (const auto at = junk.locate(path); at && at->category < tiles_.size()) tiles_[at->category]->itemChanged(at->item);
    }
    overview_->setSelectedBytes(junk.selectedBytes());
}

}  // namespace velarin::app
