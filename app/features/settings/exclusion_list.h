#pragma once

#include <QLineEdit>
#include <QWidget>

#include <string>
#include <vector>

#include "app/views/ui/vl_context.h"

class QVBoxLayout;

namespace velarin::app {

class GhostButton;
class IconGhostButton;
class ThemedLabel;

// What no scan enters: the user's own exclusions, each with a button that removes it, then the folders
// the scans skip by themselves, shown as fixed entries. A pattern is typed and added with Enter or the
// Add button; a folder is chosen with the system's folder picker. A pattern the host would refuse is
// refused here, with the reason under the field, and the field keeps what was typed.
class ExclusionList : public QWidget {
public:
    explicit ExclusionList(VLContext& context, QWidget* parent = nullptr);

    QLineEdit& field() const { return *field_; }
    GhostButton& addButton() const { return *add_; }
    GhostButton& addFolderButton() const { return *addFolder_; }
    // The reason the last pattern was refused; empty when none was.
    QString problem() const;
    // The rows as a screen reader names them, user entries first (for tests).
    QStringList entryNames() const;
    // The remove button of the user's entry `pattern`; none when there is no such entry.
    IconGhostButton* removeButton(const std::string& pattern) const;

    // The text of a built-in skip, and of which scans skip it.
    static QString builtInText(std::size_t index, const Localization& loc);

private:
    void addTyped();
    void addFolder();
    void showProblem(const QString& key);
    void sync();

    VLContext& context_;
    QLineEdit* field_;
    GhostButton* add_;
    GhostButton* addFolder_;
    ThemedLabel* problem_;
    QWidget* own_;  // the user's entries, rebuilt when they change
    QVBoxLayout* ownColumn_;
    std::vector<std::string> shown_;
    bool built_ = false;
    std::vector<std::pair<std::string, IconGhostButton*>> removes_;
};

}  // namespace velarin::app
