#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "app/core/native/records.h"
#include "app/views/ui/scan_frame.h"

namespace velarin::app {

class DiskNotifier;
class UnreadableNote;
class Treemap;

// The disk section: analyses a folder and shows one folder of the answer at a time as a treemap, with
// a breadcrumb back up. The analysed tree and its root belong to the disk store; the drill-down lives
// as long as the page.
class DiskAnalyzerPage : public ScanFrame {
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

protected:
    Facts facts() const override;
    QString title() const override;
    QString subtitleFor(const Facts& facts) const override;
    QWidget* headerTrailing(const Facts& facts) override;
    QString headerKey() const override { return root_; }
    Phase resultPhase() const override { return Phase::results; }
    QString bodyKey() const override { return root_.isEmpty() ? "" : "/"; }
    QString scanningTitle() const override;
    QWidget* makeBody(Phase phase) override;
    void bodyReplaced() override;
    void startScan() override { analyze(); }
    void cancelScan() override;
    void syncControls(const Facts& facts) override;

private:
    DiskNotifier& store() const;
    QWidget* breadcrumb();
    void setRoot(const QString& root);
    // Shows another folder of the tree; the keyboard stays on the treemap when it was there.
    void showFolder();

    QString root_;
    // The analysed tree, shared with the store; the stack points into it.
    std::shared_ptr<const DiskNode> tree_;
    // The tree the body was built from, kept alive as long as its views may still point into it.
    std::shared_ptr<const DiskNode> shownTree_;
    std::vector<const DiskNode*> stack_;
    Treemap* treemap_ = nullptr;
    UnreadableNote* unreadable_ = nullptr;
    bool unreadableOpen_ = false;  // kept while drilling in and out
};

}  // namespace velarin::app
