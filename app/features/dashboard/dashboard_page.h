#pragma once

#include <QWidget>

#include "app/views/ui/vl_context.h"

namespace velarin::app {

class DashboardCards;
class MemoryCard;
class QuickActions;
class SmartCleanHero;
class StorageCard;
class SystemCard;
class ThemedLabel;

// The first section: a greeting, the one-press cleanup, the disk, memory and machine at a glance, and
// shortcuts to other sections. Holds no state of its own; each store's change updates only the views
// that show it.
class DashboardPage : public QWidget {
public:
    explicit DashboardPage(VLContext& context, QWidget* parent = nullptr);

    QString greeting() const;
    QString subtitle() const;
    SmartCleanHero& hero() const { return *hero_; }
    StorageCard& storage() const { return *storage_; }
    MemoryCard& memory() const { return *memory_; }
    SystemCard& system() const { return *system_; }
    DashboardCards& cards() const { return *cards_; }
    QuickActions& quickActions() const { return *quick_; }

private:
    void syncSystem();

    VLContext& context_;
    ThemedLabel* greeting_;
    ThemedLabel* subtitle_;
    SmartCleanHero* hero_;
    StorageCard* storage_;
    MemoryCard* memory_;
    SystemCard* system_;
    DashboardCards* cards_;
    QuickActions* quick_;
};

}  // namespace velarin::app
