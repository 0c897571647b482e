#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "app/views/ui/vl_context.h"

namespace velarin::app {

class DeleteBannerSlot;

class HeroState;
class JunkResults;
class ResultBanner;
class ScanErrorText;
class ScanningView;
class SelectionBar;
class SlotView;

// The junk section: starts the junk scan, shows its progress, the categories it found with their items,
// and cleans the selection. Everything but the open category and the banner's dismissal lives in the
// junk store, so a new page shows the store's state as it is.
class JunkPage : public QWidget {
public:
    explicit JunkPage(VLContext& context, QWidget* parent = nullptr);

    // Opens `id`, or closes it when it is the open one; at most one category is open.
    void flip(const std::string& id);
    const std::string& expandedCategory() const { return expanded_; }
    // The selection bar's action: asks when the settings say so, then deletes the selection.
    void clean();

    // What the page shows now (for tests and the screenshot tool); none when absent.
    QString subtitle() const { return subtitle_; }
    JunkResults* results() const;
    ScanningView* scanningView() const;
    HeroState* hero() const;
    SelectionBar* bar() const;
    // The failed scan's error under the scan button.
    QString scanError() const;
    ResultBanner* banner() const;
    // The error of a delete that failed as a whole, or of one the host refused without a failed path.
    QString deleteError() const;

private:
    enum class Body { none, scanning, hero, results, allClear };
    void sync();
    void syncHeader(bool hasResults);
    void syncBody();
    void syncBar(bool hasResults);

    VLContext& context_;
    std::string expanded_;

    SlotView* header_;
    DeleteBannerSlot* banner_;
    SlotView* stopped_;
    ScanErrorText* deleteError_;
    SlotView* body_;
    SlotView* bar_;

    QString subtitle_;
    bool headerHasRescan_ = false;
    Body bodyKind_ = Body::none;
    std::optional<JunkReport> shownReport_;
    ScanErrorText* heroError_ = nullptr;
    QString barLabel_;
};

}  // namespace velarin::app
