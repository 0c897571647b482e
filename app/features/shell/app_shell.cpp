#include "app/features/shell/app_shell.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QPointer>

#include <cmath>

#include "app/core/format/format.h"
#include "app/features/shell/pages.h"
#include "app/features/shell/update_banner.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"

namespace velarin::app {
namespace {

constexpr int kSidebarWidth = 236;

struct SectionInfo {
    AppSection section;
    Icon icon;
};

const SectionInfo kSections[] = {
    {AppSection::dashboard, Icon::dashboard}, {AppSection::junk, Icon::autoDelete},  {AppSection::large, Icon::storageCard},
    {AppSection::duplicates, Icon::copyAll},  {AppSection::apps, Icon::apps},        {AppSection::optimize, Icon::bolt},
    {AppSection::disk, Icon::pieChart},       {AppSection::settings, Icon::tune},    {AppSection::about, Icon::info},
};

Icon iconOf(AppSection section) {
    for (const SectionInfo& s : kSections)
        if (s.section == section) return s.icon;
    return Icon::dashboard;
}

// The ambient background: a gradient and three slow, soft lights. The lights drift a few pixels a
// second, so 8 frames a second look continuous and keep the frame cheap.
class AmbientBackground : public QWidget {
public:
    AmbientBackground(Theme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        timer_.setInterval(125);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            stale_ = true;
            update();
        });
        if (!stillFrames()) timer_.start();
        clock_.start();
        QObject::connect(&theme_, &Theme::changed, this, [this] {
            stale_ = true;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // Soft lights need no detail: draw at a quarter of the size and let the scaling smooth them.
        constexpr double kScale = 0.25;
        const QSize small(std::max(1, static_cast<int>(width() * kScale)), std::max(1, static_cast<int>(height() * kScale)));
        if (frame_.size() != small) {
            frame_ = QImage(small, QImage::Format_RGB32);
            stale_ = true;
        }
        // Views above (a pulsing dot, a hovered row) repaint small parts often; they reuse the frame.
        if (stale_) {
            QPainter p(&frame_);
            p.scale(kScale, kScale);
            paintScene(p);
            stale_ = false;
        }
        const QRect area = event->rect();
        const QRectF source(area.x() * kScale, area.y() * kScale, area.width() * kScale, area.height() * kScale);
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(area), frame_, source);
    }

private:
    void paintScene(QPainter& p) {
        const VLColors& vl = theme_.vl();
        QLinearGradient base(rect().topLeft(), rect().bottomRight());
        base.setColorAt(0, vl.bg);
        base.setColorAt(1, vl.bgAlt);
        p.fillRect(rect(), base);

        const double cycle = stillFrames() ? 0.35 : std::fmod(clock_.elapsed() / 24000.0, 1.0);
        const double phase = cycle * 2 * M_PI;
        const double a = theme_.isDark() ? 0.14 : 0.10;
        struct Light {
            double x, y, radius;
            QColor colour;
            double alpha, k;
        };
        const Light lights[] = {{0.78, 0.12, 220, vl::accent, a, 0}, {0.35, 0.95, 260, vl::sky, 0.8 * a, 2.1},
                                {0.95, 0.75, 180, vl::violet, 0.6 * a, 4.2}};
        p.setPen(Qt::NoPen);
        for (const Light& l : lights) {
            const QPointF centre(l.x * width() + 60 * std::cos(phase + l.k), l.y * height() + 40 * std::sin(0.8 * phase + l.k));
            // A radial fall-off stands in for the blur: the light fades out over about twice its radius.
            QRadialGradient glow(centre, l.radius * 1.8);
            QColor inner = l.colour;
            inner.setAlphaF(l.alpha);
            QColor outer = l.colour;
            outer.setAlphaF(0);
            glow.setColorAt(0, inner);
            glow.setColorAt(0.45, inner);
            glow.setColorAt(1, outer);
            p.setBrush(glow);
            p.drawEllipse(centre, l.radius * 1.8, l.radius * 1.8);
        }
    }

    QImage frame_;
    bool stale_ = true;
    Theme& theme_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// One sidebar entry.
class NavItem : public QWidget {
public:
    NavItem(AppSection section, Theme& theme, StoreRegistry& stores, const Localization& loc, QWidget* parent)
        : QWidget(parent), section_(section), theme_(theme), stores_(stores), loc_(loc) {
        setFixedHeight(38);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The dot grows by about a pixel a second: 20 frames a second look continuous and cost a third of
        // what the animation framework's 60 would.
        pulse_.setInterval(50);
        QObject::connect(&pulse_, &QTimer::timeout, this, [this] {
            const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - 16;
            update(QRect(x - 6, height() / 2 - 6, 12, 12));
        });
        QObject::connect(&stores_.nav(), &Store::changed, this, [this] { sync(); });
        QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
        sync();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VLColors& vl = theme_.vl();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = selected();
        if (on) {
            QColor tint = vl::accent;
            tint.setAlphaF(0.12);
            QColor edge = vl::accent;
            edge.setAlphaF(0.35);
            p.setBrush(tint);
            p.setPen(QPen(edge, 1));
            p.drawRoundedRect(box, 11, 11);
        } else if (underMouse()) {
            p.setBrush(vl.glass);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(box, 11, 11);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF iconBox = rtl ? QRectF(width() - 40, 0, 32, height()) : QRectF(8, 0, 32, height());
        paintIcon(p, iconBox, iconOf(section_), 20, on ? QBrush(vl::brandGradient(iconBox)) : QBrush(vl.textDim));

        QRectF label = rect().adjusted(rtl ? 28 : 46, 0, rtl ? -46 : -28, 0);
        p.setFont(uiFont(10.5, on ? QFont::Bold : QFont::Medium));
        p.setPen(on ? vl.text : vl.textDim);
        const QString text = p.fontMetrics().elidedText(loc_.translate(sectionLabelKey(section_)), Qt::ElideRight,
                                                        static_cast<int>(label.width()));
        p.drawText(label, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);

        if (on) {
            const double r = 3.5 * pulseScale();
            const QPointF c(rtl ? 16 : width() - 16, height() / 2.0);
            const QRectF dot(c.x() - r, c.y() - r, 2 * r, 2 * r);
            p.setPen(Qt::NoPen);
            p.setBrush(vl::brandGradient(dot));
            p.drawEllipse(dot);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) stores_.nav().set(section_);
    }

private:
    bool selected() const { return stores_.nav().state() == section_; }
    void sync() {
        if (selected() && !pulse_.isActive() && !stillFrames()) {
            pulseClock_.start();
            pulse_.start();
        }
        if (!selected()) pulse_.stop();
        update();
    }

    AppSection section_;
    Theme& theme_;
    StoreRegistry& stores_;
    const Localization& loc_;
    // 80 % to 120 % of the size and back, 1.2 s each way, easing in and out.
    double pulseScale() const {
        if (stillFrames() || !pulseClock_.isValid()) return 1.0;
        const double phase = std::fmod(pulseClock_.elapsed() / 1200.0, 2.0);
        const double way = phase < 1 ? phase : 2 - phase;
        return 0.8 + 0.4 * (1 - std::cos(M_PI * way)) / 2;
    }

    QTimer pulse_;
    QElapsedTimer pulseClock_;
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
        const std::optional<DiskInfo> disk = currentDisk();
        if (!disk) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VLColors& vl = theme_.vl();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double fraction = disk->total > 0 ? static_cast<double>(disk->used) / static_cast<double>(disk->total) : 0.0;
        const QRectF row(12, 6, width() - 24, 20);
        p.setFont(uiFont(9.5, QFont::Medium));
        p.setPen(vl.text);
        const QString percent = fmtPercent(fraction, loc_);
        const int percentWidth = p.fontMetrics().horizontalAdvance(percent) + 8;
        p.drawText(row.adjusted(rtl ? percentWidth : 0, 0, rtl ? 0 : -percentWidth, 0),
                   Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   p.fontMetrics().elidedText(QString::fromStdString(disk->name), Qt::ElideRight, static_cast<int>(row.width()) - percentWidth));
        p.setPen(vl.textDim);
        p.drawText(row, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), percent);

        const QRectF track(12, 31, width() - 24, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(vl.border);
        p.drawRoundedRect(track, 2.5, 2.5);
        QRectF fill = track;
        fill.setWidth(track.width() * std::clamp(fraction, 0.0, 1.0));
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
        return state.value ? state.value->systemDisk() : std::nullopt;
    }
    void sync() {
        setVisible(currentDisk().has_value());
        update();
    }
    StoreRegistry& stores_;
    Theme& theme_;
    const Localization& loc_;
};

// Dragging moves the window; a double click maximises or restores it.
class WindowDragArea : public QObject {
public:
    explicit WindowDragArea(QWidget* area) : QObject(area) { area->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* area = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (QWindow* window = area->window()->windowHandle()) window->startSystemMove();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            QWidget* window = area->window();
            window->isMaximized() ? window->showNormal() : window->showMaximized();
            return true;
        }
        return false;
    }
};

}  // namespace

// The sidebar: header with the logo, entries with group labels, the disk footer, settings and about.
class Sidebar : public QWidget {
public:
    Sidebar(StoreRegistry& stores, Theme& theme, const Localization& loc, QWidget* parent) : QWidget(parent), theme_(theme) {
        setObjectName("sidebar");
        setFixedWidth(kSidebarWidth);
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

        auto group = [&](const char* key) {
            column->addSpacing(10);
            auto* label = new ThemedLabel(loc.translate(key).toUpper(), TextRole::faint, uiFont(8, QFont::Bold), theme, this);
            label->setContentsMargins(10, 0, 10, 4);
            column->addWidget(label);
        };
        auto item = [&](AppSection s) { column->addWidget(new NavItem(s, theme, stores, loc, this)); };
        item(AppSection::dashboard);
        group("nav.smart");
        for (AppSection s : {AppSection::junk, AppSection::large, AppSection::duplicates, AppSection::apps}) item(s);
        group("dashboard.system");
        for (AppSection s : {AppSection::optimize, AppSection::disk}) item(s);
        column->addStretch(1);
        column->addWidget(new DiskFooter(stores, theme, loc, this));
        auto* divider = new QWidget(this);
        divider->setFixedHeight(1);
        divider_ = divider;
        column->addWidget(divider);
        column->addSpacing(6);
        item(AppSection::settings);
        item(AppSection::about);
        QObject::connect(&theme_, &Theme::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const VLColors& vl = theme_.vl();
        QColor fill = vl.sidebar;
        fill.setAlphaF(theme_.isDark() ? 0.72 : 0.85);
        p.fillRect(rect(), fill);
        // The hairline on the edge toward the content; the divider above the settings.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.fillRect(QRectF(rtl ? 0 : width() - 1, 0, 1, height()), vl.border);
        p.fillRect(QRectF(12, divider_->y(), width() - 24, 1), vl.border);
    }

private:
    static QPixmap roundedLogo(const QPixmap& source, int size) {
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
        out.setDevicePixelRatio(ratio);
        return out;
    }
    Theme& theme_;
    QWidget* divider_ = nullptr;
};

QColor diskBarColour(double usedFraction) { return usedFraction > 0.9 ? vl::danger : vl::accent; }

QWidget* AppShell::currentPage() const { return page_; }

QString sectionLabelKey(AppSection section) {
    switch (section) {
    case AppSection::dashboard: return "nav.dashboard";
    case AppSection::junk: return "nav.junk";
    case AppSection::large: return "nav.large";
    case AppSection::duplicates: return "nav.duplicates";
    case AppSection::apps: return "nav.apps";
    case AppSection::optimize: return "nav.optimize";
    case AppSection::disk: return "nav.disk";
    case AppSection::settings: return "nav.settings";
    case AppSection::about: return "nav.about";
    }
    return {};
}

AppShell::AppShell(VLContext& context, QWidget* parent)
    : QWidget(parent), context_(context), stores_(context.stores()), theme_(context.theme()) {
    const Localization& loc = context.loc();
    setLayoutDirection(context.direction());
    auto* background = new AmbientBackground(theme_, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebar = new Sidebar(stores_, theme_, loc, this);
    row->addWidget(sidebar);

    auto* content = new QVBoxLayout();
    content->setContentsMargins(28, 0, 28, 20);
    content->setSpacing(0);
    auto* titleBar = new QWidget(this);
    titleBar->setObjectName("titleBar");
    titleBar->setFixedHeight(28);
    new WindowDragArea(titleBar);
    content->addWidget(titleBar);
    auto* banner = new UpdateBanner(context, stores_.update(), this);
    banner->setObjectName("updateBanner");
    content->addWidget(banner);
    auto* gap = new QWidget(this);  // under the banner only while it shows
    gap->setFixedHeight(14);
    gap->setVisible(!banner->isHidden());
    QObject::connect(&stores_.update(), &Store::changed, gap, [gap, banner] { gap->setVisible(!banner->isHidden()); });
    content->addWidget(gap);
    pageArea_ = new QStackedWidget(this);
    content->addWidget(pageArea_, 1);
    row->addLayout(content, 1);
    background->lower();
    QObject::connect(&stores_.nav(), &Store::changed, this, [this] { showSection(stores_.nav().state(), true); });
    showSection(stores_.nav().state(), false);

    // The background fills the whole frame behind the row.
    class Filler : public QObject {
    public:
        Filler(QWidget* shell, QWidget* background) : QObject(shell), shell_(shell), background_(background) {
            shell->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) background_->setGeometry(shell_->rect());
            return false;
        }
        QWidget* shell_;
        QWidget* background_;
    };
    new Filler(this, background);
}

void AppShell::showSection(AppSection section, bool animate) {
    if (page_ && section == shown_) return;
    shown_ = section;
    QPointer<QWidget> old = page_;
    // Pages are built afresh on each visit; the stores keep their results.
    page_ = buildPage(context_, section);
    pageArea_->addWidget(page_);
    pageArea_->setCurrentWidget(page_);
    if (!old) return;
    if (!animate || stillFrames()) {
        delete old;
        return;
    }
    // The old page fades out as a picture over the new one, which fades in while sliding up a little.
    auto* ghost = new QLabel(pageArea_);
    ghost->setPixmap(old->grab());
    ghost->setGeometry(old->geometry());
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    delete old;
    ghost->show();
    auto* ghostFade = new QGraphicsOpacityEffect(ghost);
    ghost->setGraphicsEffect(ghostFade);

    QWidget* page = page_;
    auto* fade = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(fade);
    auto* group = new QParallelAnimationGroup(page);
    auto* out = new QPropertyAnimation(ghostFade, "opacity", group);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    out->setDuration(160);
    auto* in = new QPropertyAnimation(fade, "opacity", group);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->setDuration(kPageChangeMs);
    auto* slide = new QPropertyAnimation(page, "pos", group);
    slide->setStartValue(page->pos() + QPoint(0, 12));
    slide->setEndValue(page->pos());
    slide->setDuration(kPageChangeMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(group, &QAbstractAnimation::finished, page, [page, ghost] {
        page->setGraphicsEffect(nullptr);
        delete ghost;
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace velarin::app
