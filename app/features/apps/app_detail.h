#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/native/records.h"
#include "app/core/stores/ordered_set.h"
#include "app/views/ui/vl_context.h"

class QVBoxLayout;

namespace velarin::app {

class FileRow;
class GradientButton;
class IconGhostButton;
class ThemedLabel;
struct UninstallState;

// The panel of one application: where it lives, its leftovers to choose from (weak name matches start
// unchosen), and the uninstall button. It loads the leftovers itself; the uninstall and its outcome
// belong to the page and the store, which tell the panel what to show. Built afresh for every
// application opened.
class AppDetail : public QWidget {
public:
    static constexpr int kWidth = 360;
    // `icon`: the application's decoded icon; a null image shows its initial.
    AppDetail(VLContext& context, AppInfo app, const QImage& icon, QWidget* parent = nullptr);

    const AppInfo& app() const { return app_; }
    void setClose(std::function<void()> close) { close_ = std::move(close); }
    // Runs with the chosen leftovers, in the order they were chosen, when the user asks to uninstall.
    void setUninstall(std::function<void(const std::vector<FileItem>&)> uninstall) { uninstall_ = std::move(uninstall); }

    // None while the leftovers load.
    const std::optional<std::vector<FileItem>>& leftovers() const { return leftovers_; }
    const OrderedSet& chosen() const { return chosen_; }
    std::vector<FileItem> chosenLeftovers() const;
    void toggle(const std::string& path);

    // Asks to uninstall (the button's press, or the Delete key): at once when the leftovers are known,
    // else as soon as they are, so the question counts what will go. Nothing for the system's own.
    void uninstall();
    bool uninstallWaiting() const { return waiting_; }

    // The store's uninstall: busy while it removes this application; the button rests while it removes
    // another one.
    void showUninstall(const UninstallState& state);
    bool busy() const { return busy_; }
    void setError(std::optional<QString> text);
    const std::optional<QString>& errorText() const { return error_; }

    GradientButton* uninstallButton() const { return button_; }
    IconGhostButton* closeButton() const { return closeButton_; }
    const std::vector<FileRow*>& leftoverRows() const { return leftoverRows_; }

private:
    void loaded(std::vector<FileItem> found);
    void syncLeftovers();
    void syncFoot();
    std::int64_t chosenBytes() const;

    VLContext& context_;
    AppInfo app_;
    std::function<void()> close_;
    std::function<void(const std::vector<FileItem>&)> uninstall_;
    std::optional<std::vector<FileItem>> leftovers_;
    OrderedSet chosen_;
    bool busy_ = false;
    bool blocked_ = false;
    bool waiting_ = false;
    std::optional<QString> error_;

    QVBoxLayout* leftoverColumn_ = nullptr;
    std::vector<FileRow*> leftoverRows_;
    ThemedLabel* errorLabel_ = nullptr;
    ThemedLabel* running_ = nullptr;
    GradientButton* button_ = nullptr;
    IconGhostButton* closeButton_ = nullptr;
};

}  // namespace velarin::app
