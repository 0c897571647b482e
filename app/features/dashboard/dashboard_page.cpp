/*
 * Builds the dashboard as one scrolling column and keeps its views in step with the stores. The
 * constructor makes the views, wraps them in a scroll area and connects the store signals. System
 * information passes through syncSystem() to the greeting, the subtitle and two cards, while
 * memory goes straight to its card and the clean-up panel reads its own stores in sync(). The
 * views must exist before the first sync at the constructor's end.
 */
#include "app/features/dashboard/dashboard_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/features/dashboard/dashboard_cards.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/labels.h"

namespace velarin::app {

DashboardPage::DashboardPage(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    Theme& theme = context.theme();
    StoreRegistry& stores = context.stores();
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 8, 8);
    col->setSpacing(0);
    greeting_ = new ThemedLabel({}, TextRole::text, uiFont(20, QFont::Bold), theme, content);
    subtitle_ = new ThemedLabel({}, TextRole::dim, uiFont(10), theme, content);
    // Keeps one line's height even while the text is empty, so the views below need not move when
    // it arrives.
    subtitle_->setMinimumHeight(subtitle_->fontMetrics().height());
    col->addWidget(greeting_);
    col->addSpacing(4);
    col->addWidget(subtitle_);
    col->addSpacing(18);
    hero_ = new SmartCleanHero(context, content);
    col->addWidget(hero_);
    col->addSpacing(16);
    storage_ = new StorageCard(context);
    memory_ = new MemoryCard(context);
    system_ = new SystemCard(context);
    cards_ = new DashboardCards(storage_, memory_, system_, content);
    col->addWidget(cards_);
    col->addSpacing(22);
    col->addWidget(new ThemedLabel(context.tr("dashboard.quickActions"), TextRole::text, uiFont(12.5, QFont::Bold), theme, content));
    col->addSpacing(12);
    quick_ = new QuickActions(context, content);
    col->addWidget(quick_);
    col->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside, which it scrolls into view
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    themeScrollBars(scroll, theme);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // the scroll area turned it on
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Each store reaches only what shows it: the memory refresh every 4 s touches the memory card alone.
    QObject::connect(&stores.systemInfo(), &Store::changed, this, [this] { syncSystem(); });
    QObject::connect(&stores.memory(), &Store::changed, this, [this, &stores] { memory_->setInfo(stores.memory().state().value); });
    // The receiver is hero_, so Qt drops this connection with the panel, before the lambda could
    // use a dead pointer.
    QObject::connect(&stores.junk(), &Store::changed, hero_, [this] { hero_->sync(); });
    QObject::connect(&stores.settings(), &Store::changed, hero_, [this] { hero_->sync(); });
    // The signals report later changes only; what the stores already hold is shown by hand here.
    syncSystem();
    memory_->setInfo(stores.memory().state().value);
}

QString DashboardPage::greeting() const { return greeting_->text(); }
QString DashboardPage::subtitle() const { return subtitle_->text(); }

// Without a value the texts are filled with an empty name and system, and both cards get the empty
// optional, which stands for loading.
void DashboardPage::syncSystem() {
    const std::optional<SystemInfo>& info = context_.stores().systemInfo().state().value;
    greeting_->setText(context_.tr("dashboard.greeting", {{"name", info ? greetingName(info->user) : QString()}}));
    subtitle_->setText(
        context_.tr("dashboard.subtitle", {{"os", info ? QString::fromStdString(info->os + " " + info->osVersion) : QString()}}));
    storage_->setInfo(info);
    system_->setInfo(info);
}

}  // namespace velarin::app
