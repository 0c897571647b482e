#pragma once

#include <string>

#include "app/views/ui/scan_frame.h"

namespace velarin::app {

class JunkNotifier;
class JunkResults;

// The junk section: starts the junk scan, shows its progress, the categories it found with their items,
// and cleans the selection. Everything but the open category and the banner's dismissal lives in the
// junk store, so a new page shows the store's state as it is.
class JunkPage : public ScanFrame {
public:
    explicit JunkPage(VLContext& context, QWidget* parent = nullptr);

    // Opens `id`, or closes it when it is the open one; at most one category is open.
    void flip(const std::string& id);
    const std::string& expandedCategory() const { return expanded_; }
    // The selection bar's action: asks when the settings say so, then deletes the selection.
    void clean();
    // The categories, while they show; none otherwise.
    JunkResults* results() const { return results_; }

protected:
    Facts facts() const override;
    QString title() const override;
    QString subtitleFor(const Facts& facts) const override;
    Phase resultPhase() const override;
    QString scanningTitle() const override;
    QWidget* makeBody(Phase phase) override;
    void bodyReplaced() override { results_ = nullptr; }
    std::optional<QString> scanFailure(const Facts& facts) const override;
    void startScan() override;
    void cancelScan() override;
    bool showsBar(const Facts& facts) const override;
    QString barLabel() const override;
    SelectionBar* makeBar() override;
    std::int64_t selectedBytes() const override;
    void selectionChanged() override;

private:
    JunkNotifier& store() const;

    std::string expanded_;
    JunkResults* results_ = nullptr;
};

}  // namespace velarin::app
