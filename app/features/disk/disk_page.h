#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "app/core/native/records.h"
#include "app/views/ui/vl_context.h"

class QVBoxLayout;

namespace velarin::app {

class FolderPill;
class UnreadableNote;
class ScanningView;
class Treemap;

// The disk section: analyses a folder and shows one folder of the answer at a time as a treemap, with
// a breadcrumb back up. The analysed tree and its root belong to the disk store; the drill-down lives
// as long as the page.
class DiskAnalyzerPage : public QWidget {
public:
    explicit DiskAnalyzerPage(VLContext& context, QWidget* parent = nullptr);

    const QString& root() const { return root_; }
    // The folders drilled into: first the analysed root, last the folder shown.
    const std::vector<const DiskNode*>& pathStack() const { return stack_; }
    Treemap* treemap() const { return treemap_; }
    // "3 folders could not be read" over the treemap; none while no tree is shown.
    UnreadableNote* unreadableNote() const { return unreadable_; }

    void analyze();
    void chooseFolder();
    // Shows the folder `node` of the shown tree when it has children to show.
    void open(const DiskNode& node);
    // Back to the breadcrumb's entry `index`.
    void goBackTo(std::size_t index);

private:
    enum class Body { none, scanning, hero, treemap };
    void sync();
    void rebuildHeader();
    void rebuildBody();
    QWidget* breadcrumb();
    void setRoot(const QString& root);

    VLContext& context_;
    QString root_;
    // The answer being shown, kept alive as long as a view may still point into it.
    std::shared_ptr<const DiskNode> tree_;
    std::vector<const DiskNode*> stack_;
    bool newAnalysis_ = false;
    Body body_ = Body::none;
    QVBoxLayout* column_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* bodyWidget_ = nullptr;
    ScanningView* scanning_ = nullptr;
    Treemap* treemap_ = nullptr;
    UnreadableNote* unreadable_ = nullptr;
    bool unreadableOpen_ = false;  // kept while drilling in and out
};

}  // namespace velarin::app
