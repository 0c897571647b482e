#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/views/ui/choices.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

class Chip2;
class GhostButton;
class ExclusionList;
class ThemedLabel;

// The settings section: language, theme, how deleting works, the large-file threshold, what the scans
// leave out, what is remembered between runs and the total freed. Every change applies at once.
class SettingsPage : public QWidget {
public:
    explicit SettingsPage(VLContext& context, QWidget* parent = nullptr);
    // The object name of the choice of `language`, by which a rebuilt frame finds it again.
    static QString languageChoiceName(const QString& language) { return "languageChoice." + language; }

    Toggle& toTrashToggle() const { return *toTrash_; }
    Toggle& confirmToggle() const { return *confirm_; }
    Toggle& reducedMotionToggle() const { return *reducedMotion_; }
    Toggle& rememberToggle() const { return *remember_; }
    GhostButton& forgetButton() const { return *forget_; }
    ThemedLabel& forgetNote() const { return *forgetNote_; }
    const std::vector<Chip2*>& thresholdChips() const { return chips_; }
    QString totalFreedText() const;
    ExclusionList& exclusions() const { return *exclusions_; }

private:
    void sync();

    VLContext& context_;
    std::vector<Segment*> languages_;
    std::vector<Segment*> themes_;
    Toggle* toTrash_ = nullptr;
    Toggle* confirm_ = nullptr;
    Toggle* reducedMotion_ = nullptr;
    Toggle* remember_ = nullptr;
    GhostButton* forget_ = nullptr;
    ThemedLabel* forgetNote_ = nullptr;  // what the last "forget" did
    std::vector<Chip2*> chips_;
    ThemedLabel* total_ = nullptr;
    ExclusionList* exclusions_ = nullptr;
};

}  // namespace velarin::app
