/*
 * Shows a page's extra folders as chips and reports presses through two callbacks, without
 * changing a list itself. The page can keep the list in ExtraFolders, whose add and remove say
 * whether anything changed, and pass the result to setFolders, which rebuilds the chips.
 */
#include "app/views/ui/more_folders.h"

#include <algorithm>

#include <QHBoxLayout>

#include "app/core/format/format.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/screen_parts.h"

namespace velarin::app {

MoreFolders::MoreFolders(VLContext& context, std::function<void()> add, std::function<void(const QString&)> remove,
                         QWidget* parent)
    : QWidget(parent), context_(context), remove_(std::move(remove)) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(6);
    add_ = named(new Chip2(context.theme(), context.tr("common.addFolder"), Chip2::Kind::link, this),
                 context.tr("common.addFolder"));
    add_->setIcon(Icon::folder);
    add_->setToolTip(context.tr("common.addFolderHint"));
    add_->setAction([this, adding = std::move(add)] {
        if (enabled_) adding();
    });
    row_->addWidget(add_);
}

void MoreFolders::setFolders(const std::vector<QString>& folders) {
    // A press on one of these chips can lead here through remove_, so the chip must outlive its
    // own action. Old chips stay in the row until the event loop deletes them; the new ones go in
    // from index 0, before them and the add chip.
    for (Chip2* chip : removes_) chip->deleteLater();
    removes_.clear();
    int at = 0;
    for (const QString& folder : folders) {
        // A path reads left to right inside a Persian sentence too.
        const QString isolatedPath = QChar(0x2066) + folder + QChar(0x2069);
        auto* chip = new Chip2(context_.theme(), QChar(0x2066) + shortPath(folder, 32) + QChar(0x2069), this);
        named(chip, context_.tr("common.removeFolder", {{"folder", isolatedPath}}));
        chip->setIcon(Icon::close);
        chip->setToolTip(folder);
        // Captures a copy of the full path, as the label holds a shortened one.
        chip->setAction([this, folder] {
            if (enabled_) remove_(folder);
        });
        row_->insertWidget(at++, chip);
        removes_.push_back(chip);
    }
    // New chips must take on the current state, as a rebuild may come while the list is locked.
    setEnabledFlag(enabled_);
}

void MoreFolders::setEnabledFlag(bool enabled) {
    enabled_ = enabled;
    add_->setEnabled(enabled);
    for (Chip2* chip : removes_) chip->setEnabled(enabled);
}

ExtraFolders ExtraFolders::of(const std::vector<std::string>& folders) {
    ExtraFolders out;
    for (const std::string& folder : folders) out.folders.push_back(QString::fromStdString(folder));
    return out;
}

bool ExtraFolders::add(const QString& folder, const QString& root) {
    // Paths are compared as exact text: "/a" and "/a/" count as two folders.
    if (folder == root || std::find(folders.begin(), folders.end(), folder) != folders.end()) return false;
    folders.push_back(folder);
    return true;
}

bool ExtraFolders::remove(const QString& folder) { return std::erase(folders, folder) > 0; }

std::vector<std::string> ExtraFolders::roots() const {
    std::vector<std::string> out;
    for (const QString& folder : folders) out.push_back(folder.toStdString());
    return out;
}

}  // namespace velarin::app
