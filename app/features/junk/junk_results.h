#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/stores/scan_stores.h"
#include "app/views/ui/accessibility.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

class FileListModel;
class FileListView;
class GlassCard;
class RingGauge;
class ThemedLabel;
class TriStateBox;

// The icon of a junk category by the id the host sends; `folder` for an id it does not know.
Icon junkCategoryIcon(const std::string& id);

// What the results need from the page and the store.
struct JunkActions {
    std::function<void(const std::string& id)> flip;          // open or close a category
    std::function<void(const JunkCategory&)> toggleCategory;  // all of a category, or none
    std::function<void(const std::string& path)> toggle;      // one item
    std::function<void(const std::string& path)> reveal;
};

// The header row of a category card: checkbox, icon, title and hint, size and count, chevron. The row
// itself is the button that opens and closes the category; a screen reader hears an expandable button,
// expanded or collapsed, beside the category's own check box.
class CategoryHeader : public QAbstractButton, public AccessibleControl {
public:
    CategoryHeader(VLContext& context, const JunkCategory& category, int index, QWidget* parent = nullptr);
    TriStateBox& checkBox() const { return *box_; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    QSize sizeHint() const override { return {400, 68}; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleLabel() const override { return title_; }
    QAccessible::State accessibleStates() const override;
    QString accessibleHelp() const override { return accessibleDescription(); }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    VLContext& context_;
    QString title_, hint_, size_, count_;
    Icon icon_;
    QColor colour_;
    bool expanded_ = false;
    TriStateBox* box_;
};

// One category: its header, and while open, its items as one painted list at most 420 px high.
class CategoryTile : public QWidget {
public:
    static constexpr int kListMaxHeight = 420;
    CategoryTile(VLContext& context, const JunkCategory& category, int index, const JunkActions& actions,
                 std::function<bool(const std::string&)> isSelected, QWidget* parent = nullptr);
    void setSelectedCount(std::size_t count);
    void setExpanded(bool expanded);
    // The ticks of the open list: every row's, or the row of item `item` alone.
    void selectionChanged();
    void itemChanged(std::size_t item);
    bool isExpanded() const { return expanded_; }
    Qt::CheckState checkState() const;
    CategoryHeader& header() const { return *header_; }
    FileListView* list() const { return list_; }  // none until first opened

private:
    static constexpr int kSlideMs = 220;
    void slideList(bool open);

    VLContext& context_;
    const JunkCategory& category_;  // in the report its results hold
    int index_;
    JunkActions actions_;
    std::function<bool(const std::string&)> isSelected_;
    GlassCard* card_;
    CategoryHeader* header_;
    QWidget* listBox_;
    FileListModel* model_ = nullptr;
    FileListView* list_ = nullptr;
    bool expanded_ = false;
    QPointer<QVariantAnimation> sliding_;
};

// The summary beside the list: the selected share of the total as a ring, the categories as a bar and
// a legend.
class JunkOverview : public QWidget {
public:
    static constexpr int kWidth = 300;
    JunkOverview(VLContext& context, const JunkReport& report, QWidget* parent = nullptr);
    void setSelectedBytes(std::int64_t bytes);
    const RingGauge& gauge() const { return *gauge_; }

private:
    VLContext& context_;
    std::int64_t total_;
    RingGauge* gauge_;
    ThemedLabel* selected_;
};

// A finished scan's categories: the overview card (only wider than 980 px) and the category cards in
// the host's order, at most one of them open.
class JunkResults : public QWidget {
public:
    static constexpr int kOverviewMinWidth = 981;
    // `report` is shared, never copied; the tiles read their categories from it.
    JunkResults(VLContext& context, std::shared_ptr<const JunkReport> report, const JunkActions& actions,
                std::function<bool(const std::string&)> isSelected, QWidget* parent = nullptr);
    void setExpanded(const std::string& id);
    // The store's selection changed: each category's box, the open list's ticks (the changed rows, or
    // all after a change of many), the overview's share. Costs nothing per item that did not change.
    void selectionChanged(const JunkNotifier& junk);
    bool overviewShown() const;
    const std::vector<CategoryTile*>& tiles() const { return tiles_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::shared_ptr<const JunkReport> report_;
    JunkOverview* overview_;
    std::vector<CategoryTile*> tiles_;
};

}  // namespace velarin::app
