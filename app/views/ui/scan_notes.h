#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "app/core/native/records.h"
#include "app/core/stores/scan_notifier.h"
#include "app/views/ui/vl_context.h"

class QVBoxLayout;

namespace velarin::app {

class GhostButton;
class ThemedLabel;

// The message for a scan that failed: in the user's language when its folder could not be walked (it is
// missing, not a folder, or closed), else the error's own text.
QString scanFailureText(VLContext& context, const std::optional<RootFailure>& root, const std::optional<std::string>& error);

// "3 folders could not be read", in amber, with a button that shows which (the first few, each with the
// system's reason) and hides them again. Takes no room when every folder could be read.
class UnreadableNote : public QWidget {
public:
    explicit UnreadableNote(VLContext& context, QWidget* parent = nullptr);
    void setUnreadable(const Unreadable& unreadable);
    // What it says now, and the folders it lists when opened (for tests and the screenshot tool).
    QString message() const;
    QString details() const;
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    // The button that opens the list, or closes it when open.
    GhostButton& toggle() const { return open_ ? *hide_ : *show_; }
    // Told when the user opens or closes the list.
    void onOpenChanged(std::function<void(bool)> listener) { listener_ = std::move(listener); }

private:
    void refresh();

    VLContext& context_;
    Unreadable unreadable_;
    bool open_ = false;
    ThemedLabel* message_;
    GhostButton* show_;
    GhostButton* hide_;
    std::function<void(bool)> listener_;
    ThemedLabel* details_;
};

}  // namespace velarin::app
