/*
 * Lays out the application's frame and swaps the page in it when the navigation store changes. The
 * constructor places the background, sidebar, title strip, banner and page area, then shows the
 * stored section without animation. Later changes reach showSection(), which builds the new page,
 * removes the old one and, where motion is allowed, blends a picture of the old page into the new.
 */
#include "app/features/shell/app_shell.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/features/shell/ambient_background.h"
#include "app/features/shell/pages.h"
#include "app/features/shell/sidebar.h"
#include "app/features/shell/update_banner.h"
#include "app/features/shell/window_drag_area.h"
#include "app/views/ui/motion.h"

namespace velarin::app {

QWidget* AppShell::currentPage() const { return page_; }

// Gives a key, not a text: callers translate it, and the sidebar also uses it as an object name.
// There is no default case, so a compiler can warn when a new section is missing; a value outside
// the enum gives an empty string.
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
    // Set before the children are made; they inherit it, and the sidebar mirrors its painting by
    // it.
    setLayoutDirection(context.direction());
    // Not part of the row's layout, since it lies behind all of it; Filler below keeps its size.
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
    // isHidden() and not isVisible(): before the window is shown isVisible() is false for every
    // child, whatever the banner's own state.
    gap->setVisible(!banner->isHidden());
    // Connect this after the banner is built. Qt calls slots in the order of connection, and the
    // gap reads the banner's state on the same signal.
    QObject::connect(&stores_.update(), &Store::changed, gap, [gap, banner] { gap->setVisible(!banner->isHidden()); });
    content->addWidget(gap);
    pageArea_ = new QStackedWidget(this);
    pageArea_->setObjectName("pageArea");
    content->addWidget(pageArea_, 1);
    // Set before showSection() builds the first page, which receives this same context.
    context.setContentArea(pageArea_);
    row->addLayout(content, 1);
    background->lower();
    QObject::connect(&stores_.nav(), &Store::changed, this, [this] { showSection(stores_.nav().state(), true); });
    showSection(stores_.nav().state(), false);

    // The background fills the whole frame behind the row.
    class Filler : public QObject {
    public:
        Filler(QWidget* shell, QWidget* background) : QObject(shell), shell_(shell), background_(background) {
            // The filter only watches: returning false lets the shell handle its own events. At a
            // Resize event rect() already has the new size.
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
    // page_ is null on the first call, so the first page is built even when its section equals the
    // initial value of shown_.
    if (page_ && section == shown_) return;
    shown_ = section;
    QPointer<QWidget> old = page_;
    // Pages are built afresh on each visit; the stores keep their results.
    page_ = buildPage(context_, section);
    // The new page becomes current before the old one is deleted, so the stack never has to pick a
    // page by itself.
    pageArea_->addWidget(page_);
    pageArea_->setCurrentWidget(page_);
    if (!old) return;
    // Without motion the change is immediate; deleting the old page also takes it out of the
    // stack.
    if (!animate || stillFrames() || theme_.reducedMotion()) {
        delete old;
        return;
    }
    // The old page fades out as a picture over the new one, which fades in while sliding up a little.
    auto* ghost = new QLabel(pageArea_);
    // Picture and geometry must be taken while the old page still exists. The label is a child of
    // the page area but not one of its pages, so it is placed and shown by hand.
    ghost->setPixmap(old->grab());
    ghost->setGeometry(old->geometry());
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    delete old;
    ghost->show();
    auto* ghostFade = new QGraphicsOpacityEffect(ghost);
    ghost->setGraphicsEffect(ghostFade);

    // Captured in place of page_, which may already point to another page when the animation ends.
    QWidget* page = page_;
    auto* fade = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(fade);
    auto* group = new QParallelAnimationGroup(page);
    auto* out = new QPropertyAnimation(ghostFade, "opacity", group);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    // The old picture is gone 60 ms before the new page has fully arrived at kPageChangeMs.
    out->setDuration(160);
    auto* in = new QPropertyAnimation(fade, "opacity", group);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->setDuration(kPageChangeMs);
    auto* slide = new QPropertyAnimation(page, "pos", group);
    // Starts 12 pixels below the place the layout gave the page and ends exactly on it.
    slide->setStartValue(page->pos() + QPoint(0, 12));
    slide->setEndValue(page->pos());
    slide->setDuration(kPageChangeMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // The effect is removed at the end so that the page paints directly again and not through an
    // offscreen picture.
    QObject::connect(group, &QAbstractAnimation::finished, page, [page, ghost] {
        page->setGraphicsEffect(nullptr);
        delete ghost;
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace velarin::app
