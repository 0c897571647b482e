#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/views/ui/vl_context.h"

class QHBoxLayout;

namespace velarin::app {

class Chip2;

// The folders a page's scan searches besides its root, in the order added: none twice, never the root.
struct ExtraFolders {
    std::vector<QString> folders;

    static ExtraFolders of(const std::vector<std::string>& folders);
    // False, and nothing changes, for the root or a folder already there.
    bool add(const QString& folder, const QString& root);
    // False when the folder was not there.
    bool remove(const QString& folder);
    // As the scan takes them.
    std::vector<std::string> roots() const;
};

// The folders a scan searches besides the one in the folder pill: one chip per folder, which removes it
// when pressed, then "Add folder". The page owns the list; this shows it and says what was pressed.
class MoreFolders : public QWidget {
public:
    MoreFolders(VLContext& context, std::function<void()> add, std::function<void(const QString&)> remove,
                QWidget* parent = nullptr);
    void setFolders(const std::vector<QString>& folders);
    // While a scan or a delete runs the list cannot change: the chips stay, inert.
    void setEnabledFlag(bool enabled);

    Chip2& addButton() const { return *add_; }
    // The remove chips, in the order of the folders.
    const std::vector<Chip2*>& removeButtons() const { return removes_; }

private:
    VLContext& context_;
    std::function<void(const QString&)> remove_;
    QHBoxLayout* row_;
    Chip2* add_;
    std::vector<Chip2*> removes_;
    bool enabled_ = true;
};

}  // namespace velarin::app
