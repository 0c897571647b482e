#pragma once

#include <QWidget>

#include <optional>

#include "app/views/ui/screen_parts.h"
#include "app/views/ui/vl_context.h"

class QGridLayout;
class QLabel;

namespace velarin::app {

class ElidedLabel;
class GlassCard;
class GradientButton;
class RingGauge;
class SegmentBar;
class SlotView;
class ThemedLabel;

// The name the greeting uses: the user's first word.
QString greetingName(const std::string& user);
// Memory pressure in `accent` below 86 %, in `danger` from 86 up.
QColor pressureColour(std::int64_t pressure);
// A disk more than 90 % full is an alarm.
bool diskAlarm(const DiskInfo& disk);

// The one-press cleanup: scans for junk (or shows what was found) and says when the machine was last
// cleaned and how much has been freed so far.
class SmartCleanHero : public QWidget {
public:
    explicit SmartCleanHero(VLContext& context, QWidget* parent = nullptr);
    // Follows the junk store and the settings.
    void sync();
    GradientButton& button() const { return *button_; }
    QString buttonLabel() const { return label_; }
    QString lastCleanedText() const;

private:
    void press();
    VLContext& context_;
    SlotView* buttonSlot_;
    GradientButton* button_ = nullptr;
    QString label_;
    ThemedLabel* lastCleaned_;
    ThemedLabel* totalFreed_;
};

// The system disk as a ring, its free, used and total space, and up to two other disks.
class StorageCard : public QWidget {
public:
    explicit StorageCard(VLContext& context, QWidget* parent = nullptr);
    // None while the information loads (or has no disk): the spinner.
    void setInfo(const std::optional<SystemInfo>& info);
    bool loading() const;
    bool alarm() const { return alarm_; }
    int otherDisksShown() const { return otherDisks_; }

private:
    VLContext& context_;
    SlotView* body_;
    std::optional<SystemInfo> shown_;
    bool alarm_ = false;
    int otherDisks_ = 0;
};

// Memory in use, split by kind, and the pressure; a press leads to the optimizer. Updates its figures in
// place: the memory store refreshes every 4 seconds.
class MemoryCard : public QWidget {
public:
    explicit MemoryCard(VLContext& context, QWidget* parent = nullptr);
    void setInfo(const std::optional<MemoryInfo>& info);
    bool loading() const;
    QColor pressureValueColour() const;
    bool wiredLegendShown() const;
    bool compressedLegendShown() const;
    GlassCard& card() const { return *card_; }

private:
    VLContext& context_;
    GlassCard* card_;
    Spinner* spinner_;
    QWidget* figures_;
    ThemedLabel* used_;
    ThemedLabel* of_;
    SegmentBar* bar_;
    QWidget* wiredLegend_;
    QWidget* compressedLegend_;
    ThemedLabel* pressure_;
    std::optional<MemoryInfo> shown_;
    bool synced_ = false;
};

// The machine: host name, system, processor, memory and uptime.
class SystemCard : public QWidget {
public:
    explicit SystemCard(VLContext& context, QWidget* parent = nullptr);
    void setInfo(const std::optional<SystemInfo>& info);
    bool loading() const;

private:
    VLContext& context_;
    SlotView* body_;
    std::optional<SystemInfo> shown_;
};

// The three cards: stacked below 900 px, in one row (5 : 4 : 4) from 900 px.
class DashboardCards : public QWidget {
public:
    static constexpr int kRowMinWidth = 900;
    DashboardCards(StorageCard* storage, MemoryCard* memory, SystemCard* system, QWidget* parent = nullptr);
    bool inOneRow() const { return row_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange(bool row);
    QWidget* cards_[3];
    QGridLayout* grid_;
    bool row_ = false;
};

// Four shortcuts to other sections: four columns wider than 1100 px, else two.
class QuickActions : public QWidget {
public:
    static constexpr int kFourColumnsMinWidth = 1101;
    explicit QuickActions(VLContext& context, QWidget* parent = nullptr);
    int columns() const { return columns_; }
    const std::vector<GlassCard*>& tiles() const { return tiles_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange(int columns);
    std::vector<GlassCard*> tiles_;
    QGridLayout* grid_;
    int columns_ = 0;
};

}  // namespace velarin::app
