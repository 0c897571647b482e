#pragma once

#include <QStringList>

#include <QWidget>

#include <optional>
#include <vector>

#include "app/core/native/records.h"
#include "app/views/ui/vl_context.h"

class QBoxLayout;
class QVBoxLayout;

namespace velarin::app {

class GhostButton;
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
    // True where the system hands cache back on demand: nothing is freed by default, and dropping the
    // caches is offered apart, after a confirmation that says what it costs.
    bool dropsCaches() const { return dropsCaches_; }
    // Asks the host to release memory, then shows what it gave back; where it would drop the caches of
    // the whole machine, asks the user first.
    void freeMemory();
    // Stops a release that is still running (the password prompt included).
    void cancelRelease();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange();
    void syncMemory();
    void syncStartup();
    void release(bool dropCaches);
    void showReleaseControls();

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
    // What the legend and the process rows last showed: a refresh that would draw the same leaves them be.
    QStringList shownMemory_;
    ThemedLabel* percent_ = nullptr;
    ThemedLabel* amounts_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    GradientButton* freeButton_ = nullptr;
    bool dropsCaches_ = false;
    ThemedLabel* note_ = nullptr;          // what releasing memory means here, when it is not the button's
    GhostButton* dropButton_ = nullptr;    // the separate, explicit cache drop
    GhostButton* cancelButton_ = nullptr;  // while a release runs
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
