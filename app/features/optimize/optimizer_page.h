#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "app/core/native/records.h"
#include "app/views/ui/vl_context.h"

class QBoxLayout;
class QVBoxLayout;

namespace velarin::app {

class GradientButton;
class RingGauge;
class ThemedLabel;
class Toggle;

// The colour of a startup item's kind.
QColor startupKindColour(const std::string& kind);

// The optimize section: memory use with its release, and the items that start with the system.
class OptimizerPage : public QWidget {
public:
    explicit OptimizerPage(VLContext& context, QWidget* parent = nullptr);

    bool freeing() const { return freeing_; }
    const std::optional<MemoryOptimizeResult>& lastResult() const { return last_; }
    bool sideBySide() const { return sideBySide_; }
    // Asks the host to release memory, then shows what it gave back.
    void freeMemory();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange();
    void syncMemory();
    void syncStartup();

    VLContext& context_;
    bool freeing_ = false;
    std::optional<MemoryOptimizeResult> last_;
    bool sideBySide_ = false;
    bool arranged_ = false;
    QVBoxLayout* bodyColumn_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* memoryPanel_ = nullptr;
    QWidget* startupPanel_ = nullptr;
    // Memory panel parts, refreshed in place every 4 seconds.
    QWidget* memoryContent_ = nullptr;
    QWidget* spinner_ = nullptr;
    RingGauge* ring_ = nullptr;
    bool ringDanger_ = false;
    ThemedLabel* percent_ = nullptr;
    ThemedLabel* amounts_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    GradientButton* freeButton_ = nullptr;
    ThemedLabel* outcome_ = nullptr;
    QVBoxLayout* processes_ = nullptr;
    // Startup panel body, rebuilt when the list changes; a switch turned on or off changes in place.
    QVBoxLayout* startupBody_ = nullptr;
    QWidget* startupContent_ = nullptr;
    // The items listed and each one's switch (null for an item that can only be removed).
    std::vector<StartupItem> startupItems_;
    std::vector<Toggle*> startupSwitches_;
};

}  // namespace velarin::app
