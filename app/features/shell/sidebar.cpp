/*
 * Draws the navigation column: the logo header, a scrolling list of entries, the system disk's
 * footer and, below a divider, settings and about. Opening an entry by mouse, key or screen reader
 * writes its section to the navigation store, whose change signal makes the entries run sync() and
 * repaint. The selection itself lives in that store; an entry keeps only the state it last showed,
 * to notice when it gains or loses the selection. The disk footer follows the system information
 * store in the same way and hides while there is no disk to show.
 */
#include "app/features/shell/sidebar.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/core/format/format.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/window_drag_area.h"
#include "app/views/ui/accessibility.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"

namespace velarin::app {
namespace {

struct SectionInfo {
    AppSection section;
    Icon icon;
};

// Only a lookup from section to icon. The order on screen is set by the Sidebar constructor, not
// here.
const SectionInfo kSections[] = {
    {AppSection::dashboard, Icon::dashboard}, {AppSection::junk, Icon::autoDelete},  {AppSection::large, Icon::storageCard},
    {AppSection::duplicates, Icon::copyAll},  {AppSection::apps, Icon::apps},        {AppSection::optimize, Icon::bolt},
    {AppSection::disk, Icon::pieChart},       {AppSection::settings, Icon::tune},    {AppSection::about, Icon::info},
};

// A section missing from the table gets the dashboard icon, so add new sections above.
Icon iconOf(AppSection section) {
    for (const SectionInfo& s : kSections)
        if (s.section == section) return s.icon;
    return Icon::dashboard;
}
// One sidebar entry: a tab of the section list. Tab reaches each entry, Up and Down move between them,
// Space or Enter opens the section.
class NavItem : public QWidget, public AccessibleControl {
public:
    NavItem(AppSection section, Theme& theme, StoreRegistry& stores, const Localization& loc, QWidget* parent)
        : QWidget(parent), section_(section), theme_(theme), stores_(stores), loc_(loc) {
        installAccessibility();
        // Tall enough for the label however large the fonts are.
        setFixedHeight(std::max(38, QFontMetrics(uiFont(10.5, QFont::Bold)).height() + 16));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the entry when the pointer enters or leaves, which the underMouse()
        // test in paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
        // Tab can focus the entry but a click does not.
        setFocusPolicy(Qt::TabFocus);
        // The translation key serves as the name, so it stays the same in every language.
        setObjectName(sectionLabelKey(section));
        // The dot grows by about two pixels a second, antialiased: 10 frames a second look continuous and
        // cost a sixth of what the animation framework's 60 would.
        pulse_.setInterval(100);
        QObject::connect(&pulse_, &QTimer::timeout, this, [this] {
            // Must be the same centre paintEvent() uses for the dot. The 12-pixel square holds the
            // dot at its largest, a radius of 4.2, with room for the smoothed edge.
            const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - 16;
            update(QRect(x - 6, height() / 2 - 6, 12, 12));
        });
        QObject::connect(&stores_.nav(), &Store::changed, this, [this] { sync(); });
        QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
        // A change in whether motion is allowed has to start or stop the pulse, even though the
        // selection stays the same.
        watchMotion(this, theme_, [this] { sync(); });
        sync();
    }

    AppSection section() const { return section_; }
    bool isPulsing() const { return pulse_.isActive(); }

    QAccessible::Role accessibleRole() const override { return QAccessible::PageTab; }
    QString accessibleLabel() const override { return loc_.translate(sectionLabelKey(section_)); }
    QAccessible::State accessibleStates() const override {
        QAccessible::State s;
        s.selectable = true;
        // Read from the store at each query, so a screen reader gets the current selection even
        // before sync() has run.
        s.selected = selected();
        return s;
    }
    bool accessiblePress() override {
        stores_.nav().set(section_);
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VLColors& vl = theme_.vl();
        // Inset by half a pixel so that the one-pixel outline falls on whole pixels and stays
        // sharp.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = selected();
        if (on) {
            QColor tint = vl::accent;
            tint.setAlphaF(0.12);
            p.setBrush(tint);
            p.setPen(QPen(vl::accent, 1));
            p.drawRoundedRect(box, 11, 11);
        } else if (underMouse()) {
            p.setBrush(vl.glass);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(box, 11, 11);
        }
        if (showsFocusRing(this)) {
            QPainterPath ring;
            ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
            paintFocusRing(p, ring);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Painted by hand, so mirroring is by hand too: in an entry 200 pixels wide the icon box
        // spans 8 to 40, or 160 to 192 from right to left.
        const QRectF iconBox = rtl ? QRectF(width() - 40, 0, 32, height()) : QRectF(8, 0, 32, height());
        paintIcon(p, iconBox, iconOf(section_), 20, on ? QBrush(vl::brandGradient(iconBox)) : QBrush(vl.textDim));

        // Leaves 46 pixels on the icon's side and 28 on the dot's. The dot's room is kept on
        // unselected entries as well, so the space for the label does not change with the
        // selection.
        QRectF label = rect().adjusted(rtl ? 28 : 46, 0, rtl ? -46 : -28, 0);
        p.setFont(uiFont(10.5, on ? QFont::Bold : QFont::Medium));
        p.setPen(on ? vl.text : vl.textDim);
        const QString text = p.fontMetrics().elidedText(loc_.translate(sectionLabelKey(section_)), Qt::ElideRight,
                                                        static_cast<int>(label.width()));
        // AlignAbsolute keeps Qt from mirroring an alignment that has already been chosen for the
        // direction.
        p.drawText(label, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);

        if (on) {
            // The radius runs from 2.8 to 4.2 pixels, and is 3.5 at rest.
            const double r = 3.5 * pulseScale();
            const QPointF c(rtl ? 16 : width() - 16, height() / 2.0);
            const QRectF dot(c.x() - r, c.y() - r, 2 * r, 2 * r);
            p.setPen(Qt::NoPen);
            p.setBrush(vl::brandGradient(dot));
            p.drawEllipse(dot);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the entry, so a press can be cancelled by dragging off
        // it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) stores_.nav().set(section_);
    }
    void focusInEvent(QFocusEvent* event) override {
        // Tab and the arrow keys can land on an entry that is scrolled out of view in a short
        // window.
        scrollIntoView(this);
        QWidget::focusInEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The keypad flag is ignored because the keypad's Enter carries it, and on macOS the arrow
        // keys do too; otherwise the tests for no modifier would fail.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
            stores_.nav().set(section_);
            return;
        }
        if ((key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End) && mods == Qt::NoModifier) {
            moveFocus(key);
            return;
        }
        // Other keys go to the base class, which leaves them unhandled so that they can reach the
        // parent widgets.
        QWidget::keyPressEvent(event);
    }

private:
    bool selected() const { return stores_.nav().state() == section_; }
    void sync() {
        const bool pulse = selected() && motionAllowed(this, theme_);
        if (pulse && !pulse_.isActive()) {
            // Started once and left running while the pulse is stopped; pulseScale() takes its
            // phase from this clock, and timer ticks only ask for repaints.
            if (!pulseClock_.isValid()) pulseClock_.start();
            pulse_.start();
        }
        if (!pulse) pulse_.stop();
        // sync() also runs when only the motion setting changed. This test limits the focus move
        // and the announcement to real changes of selection.
        if (selected() != shownSelected_) {
            shownSelected_ = selected();
            // The keyboard follows the section into its entry: a ring left on the entry of the page
            // before would make two entries look current.
            if (selected() && window()->focusWidget() != this && dynamic_cast<NavItem*>(window()->focusWidget()) != nullptr)
                setFocus(Qt::OtherFocusReason);
            // Marks which state changed, not its new value, so the flag is set for the entry that
            // loses the selection as well.
            QAccessible::State changed;
            changed.selected = true;
            notifyAccessibleState(this, changed);
        }
        update();
    }
    // Up and Down walk every entry of the sidebar, across the divider; Home and End jump to the ends.
    void moveFocus(int key) {
        // Climbs to the widget the Sidebar constructor names "sidebar", because the scrolling
        // entries and those below the divider have no nearer ancestor in common.
        QWidget* sidebar = parentWidget();
        while (sidebar && sidebar->objectName() != QLatin1String("sidebar")) sidebar = sidebar->parentWidget();
        if (!sidebar) return;
        QList<NavItem*> items;  // NavItem has no meta-object of its own: findChildren<NavItem*> would take any widget
        // The walk follows the order of the child widgets, which is that of their creation, so
        // entries must be created in the order they appear on screen.
        for (QWidget* w : sidebar->findChildren<QWidget*>())
            if (auto* item = dynamic_cast<NavItem*>(w)) items.append(item);
        const qsizetype at = items.indexOf(this);
        // No wrapping: with nine entries, Down on the last gives 9, which the range test below
        // rejects, and the focus stays. Only the focus moves here; the section opens with Space or
        // Enter.
        const qsizetype to = key == Qt::Key_Home ? 0 : key == Qt::Key_End ? items.size() - 1 : at + (key == Qt::Key_Down ? 1 : -1);
        if (to >= 0 && to < items.size() && to != at)
            items[to]->setFocus(to > at ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    AppSection section_;
    Theme& theme_;
    StoreRegistry& stores_;
    const Localization& loc_;
    // 80 % to 120 % of the size and back, 1.2 s each way, easing in and out.
    double pulseScale() const {
        if (!pulse_.isActive() || !pulseClock_.isValid()) return 1.0;  // resting: its own size
        // The phase runs from 0 to 2 and its second half is folded back. At 600 ms `way` is 0.5
        // and the scale 1.0, at 1200 ms the scale peaks at 1.2, and at 1800 ms it is 1.0 again.
        const double phase = std::fmod(pulseClock_.elapsed() / 1200.0, 2.0);
        const double way = phase < 1 ? phase : 2 - phase;
        return 0.8 + 0.4 * (1 - std::cos(M_PI * way)) / 2;
    }

    QTimer pulse_;
    QElapsedTimer pulseClock_;
    // The selection state sync() last handled. It starts false, so an entry that is already
    // selected when built counts as changed in its first sync().
    bool shownSelected_ = false;
};

// The scrolling list of entries: a tab list to a screen reader.
class NavList : public QWidget, public AccessibleControl {
public:
    NavList(const Localization& loc, QWidget* parent) : QWidget(parent), loc_(loc) {
        installAccessibility();
        setObjectName("sidebarList");
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }
    QString accessibleLabel() const override { return loc_.translate("a11y.sections"); }

private:
    const Localization& loc_;
};

// The free-space footer of the system disk.
class DiskFooter : public QWidget {
public:
    DiskFooter(StoreRegistry& stores, Theme& theme, const Localization& loc, QWidget* parent)
        : QWidget(parent), stores_(stores), theme_(theme), loc_(loc) {
        setFixedHeight(64);
        QObject::connect(&stores_.systemInfo(), &Store::changed, this, [this] { sync(); });
        QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
        sync();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Checked again although sync() hides the footer without a disk: the optional is
        // dereferenced below and must hold a value.
        const std::optional<DiskInfo> disk = currentDisk();
        if (!disk) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VLColors& vl = theme_.vl();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // A disk that reports a total of zero counts as empty, which avoids the division.
        const double fraction = disk->total > 0 ? static_cast<double>(disk->used) / static_cast<double>(disk->total) : 0.0;
        const QRectF row(12, 6, width() - 24, 20);
        p.setFont(uiFont(9.5, QFont::Medium));
        p.setPen(vl.text);
        const QString percent = fmtPercent(fraction, loc_);
        // The percentage is measured first, with an 8-pixel gap; the name gets the rest of the row
        // and is shortened to fit it.
        const int percentWidth = p.fontMetrics().horizontalAdvance(percent) + 8;
        p.drawText(row.adjusted(rtl ? percentWidth : 0, 0, rtl ? 0 : -percentWidth, 0),
                   Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   p.fontMetrics().elidedText(diskName(disk->name, loc_), Qt::ElideRight, static_cast<int>(row.width()) - percentWidth));
        p.setPen(vl.textDim);
        p.drawText(row, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), percent);

        const QRectF track(12, 31, width() - 24, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(vl.border);
        p.drawRoundedRect(track, 2.5, 2.5);
        QRectF fill = track;
        // Clamped for the bar alone, so that it cannot leave its track; the text shows the
        // fraction as it is. In a footer 200 pixels wide the track is 176, and a quarter used
        // fills 44.
        fill.setWidth(track.width() * std::clamp(fraction, 0.0, 1.0));
        // From right to left the bar grows from the right end, so the fill is moved there once its
        // width is known.
        if (rtl) fill.moveRight(track.right());
        p.setBrush(diskBarColour(fraction));
        p.drawRoundedRect(fill, 2.5, 2.5);

        p.setFont(uiFont(9));
        p.setPen(vl.textFaint);
        p.drawText(QRectF(12, 40, width() - 24, 18), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   fmtBytes(disk->free, loc_) + ' ' + loc_.translate("common.free"));
    }

private:
    std::optional<DiskInfo> currentDisk() const {
        const auto& state = stores_.systemInfo().state();
        // Empty in two cases, before the system information has arrived and when it has no system
        // disk; callers treat both alike.
        return state.value ? state.value->systemDisk() : std::nullopt;
    }
    void sync() {
        // A hidden widget takes no room in the sidebar's column, so the list above gets the space.
        setVisible(currentDisk().has_value());
        update();
    }
    StoreRegistry& stores_;
    Theme& theme_;
    const Localization& loc_;
};

QPixmap roundedLogo(const QPixmap& source, int size) {
    // Drawn at twice the logical size to stay sharp on dense screens: a size of 38 gives 76 × 76
    // pixels, with the corner radius doubled to 22.
    const qreal ratio = 2.0;
    QPixmap out(static_cast<int>(size * ratio), static_cast<int>(size * ratio));
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(out.rect()), 11 * ratio, 11 * ratio);
    p.setClipPath(clip);
    p.drawPixmap(out.rect(), source);
    // Set only after the painting, which works in real pixels; set earlier, it would make a new
    // painter scale the drawing and the corners again.
    out.setDevicePixelRatio(ratio);
    return out;
}

}  // namespace

// Strictly above 90 %: a disk at exactly 0.9 keeps the accent colour.
QColor diskBarColour(double usedFraction) { return usedFraction > 0.9 ? vl::danger : vl::accent; }

Sidebar::Sidebar(StoreRegistry& stores, Theme& theme, const Localization& loc, QWidget* parent) : QWidget(parent), theme_(theme) {
    setObjectName("sidebar");
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, loc.isRtl() ? 16 : 28, 12, 14);
    column->setSpacing(3);

    auto* headerBox = new QWidget(this);
    headerBox->setObjectName("sidebarHeader");
    new WindowDragArea(headerBox);
    auto* header = new QHBoxLayout(headerBox);
    header->setContentsMargins(4, 0, 0, 0);
    header->setSpacing(10);
    auto* logo = new QLabel(headerBox);
    QPixmap mark(":/branding/logo_square_512.png");
    // If the image cannot be loaded the label stays blank, and its fixed size still holds the
    // place beside the name.
    if (!mark.isNull()) logo->setPixmap(roundedLogo(mark, 38));
    logo->setFixedSize(38, 38);
    header->addWidget(logo);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    names->addWidget(new ThemedLabel("Velarin", TextRole::text, uiFont(13, QFont::Bold), theme, headerBox));
    auto* tagline = new ThemedLabel(loc.translate("app.tagline"), TextRole::faint, uiFont(8.5), theme, headerBox);
    tagline->setWordWrap(true);
    names->addWidget(tagline);
    header->addLayout(names, 1);
    column->addWidget(headerBox);
    column->addSpacing(18);

    // The entries scroll when the window is too short for them (or the fonts too large).
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("sidebarScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area itself out of the Tab order, so that Tab goes straight to the entries.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    themeScrollBars(scroll, theme);
    auto* list = new NavList(loc, scroll);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(3);
    // Adds a section heading. These helpers capture by reference, which is fine only because they
    // are called within this constructor and not stored.
    auto group = [&](const char* key) {
        entries->addSpacing(10);
        auto* label = new ThemedLabel(loc.translate(key).toUpper(), TextRole::faint, uiFont(8, QFont::Bold), theme, list);
        label->setContentsMargins(10, 0, 10, 4);
        entries->addWidget(label);
    };
    auto entry = [&](AppSection s) { entries->addWidget(new NavItem(s, theme, stores, loc, list)); };
    // This sequence sets the order on screen and also the one the arrow keys follow. The dashboard
    // stands alone above the first heading.
    entry(AppSection::dashboard);
    group("nav.smart");
    for (AppSection s : {AppSection::junk, AppSection::large, AppSection::duplicates, AppSection::apps}) entry(s);
    group("dashboard.system");
    for (AppSection s : {AppSection::optimize, AppSection::disk}) entry(s);
    // Takes up the spare height in a tall window, so the entries stay together at the top.
    entries->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // the scroll area turned it on
    column->addWidget(scroll, 1);
    // Unlike `entry`, this puts the item in the outer column, where it stays in view however far
    // the list is scrolled.
    auto item = [&](AppSection s) { column->addWidget(new NavItem(s, theme, stores, loc, this)); };
    column->addWidget(new DiskFooter(stores, theme, loc, this));
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    // The widget draws nothing itself. It reserves one pixel in the layout and marks where
    // paintEvent() draws the line.
    divider_ = divider;
    column->addWidget(divider);
    column->addSpacing(6);
    item(AppSection::settings);
    item(AppSection::about);
    QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const VLColors& vl = theme_.vl();
    QColor fill = vl.sidebar;
    // Partly transparent so that the ambient background shows through, a little more in the dark
    // theme.
    fill.setAlphaF(theme_.isDark() ? 0.72 : 0.85);
    p.fillRect(rect(), fill);
    // The hairline on the edge toward the content; the divider above the settings.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.fillRect(QRectF(rtl ? 0 : width() - 1, 0, 1, height()), vl.border);
    // divider_ is a direct child, so its y is already in this widget's coordinates and the line
    // follows whatever the layout does. The inset of 12 matches the column's side margins.
    p.fillRect(QRectF(12, divider_->y(), width() - 24, 1), vl.border);
}

}  // namespace velarin::app
