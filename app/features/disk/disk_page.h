#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "app/core/native/records.h"
#include "app/views/ui/scan_frame.h"

namespace velarin::app {

class DiskListModel;
class DiskListView;
class DiskNotifier;
class ExportButton;
class SearchField;
class ThemedLabel;
class UnreadableNote;
class Treemap;

// The disk section: analyses a folder and shows one folder of the answer at a time as a treemap with the
// list of the same children beside it, and a breadcrumb back up. A tick in the list is a tick on the map;
// the ticked items are deleted as on the other screens, and the map then loses them without a new
// analysis. A search finds a name anywhere in the analysed tree and shows it in its folder. The analysed
// tree and its root belong to the disk store; the drill-down lives as long as the page.
class DiskAnalyzerPage : public ScanFrame {
public:
    explicit DiskAnalyzerPage(VLContext& context, QWidget* parent = nullptr);

    const QString& root() const { return root_; }
    // The folders drilled into: first the analysed root, last the folder shown.
    const std::vector<const DiskNode*>& pathStack() const { return stack_; }
    Treemap* treemap() const { return treemap_; }
    DiskListView* list() const { return list_; }
    SearchField& search() const { return *search_; }
    // "3 found", "No name holds …"; empty before a search.
    QString searchNote() const;
    ExportButton* exportButton() const { return export_; }
    // "3 folders could not be read" over the treemap; none while no tree is shown.
    UnreadableNote* unreadableNote() const { return unreadable_; }

    void analyze();
    void chooseFolder();
    // Shows the folder `node` of the shown tree when it has children to show.
    void open(const DiskNode& node);
    // Back to the breadcrumb's entry `index`.
    void goBackTo(std::size_t index);
    // Ticks or unticks a child of the folder shown.
    void toggle(const DiskNode& node);
    // The selection bar's action: the ticked items, after the confirmation when the settings ask for one.
    void deleteSelection();
    // Shows the next node whose name holds the search text: its folder, with its row current. Ticks
    // nothing; ticks in the folder left behind go as with any other move. False when nothing matches.
    bool revealNextMatch();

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
    bool showsBar(const Facts& facts) const override;
    QString barLabel() const override;
    SelectionBar* makeBar() override;
    std::int64_t selectedBytes() const override;
    void selectionChanged() override;
    QWidget* searchField() const override;

private:
    DiskNotifier& store() const;
    QWidget* breadcrumb();
    void setRoot(const QString& root);
    // Shows another folder of the tree; the keyboard stays on the treemap when it was there.
    void showFolder();
    // Goes to another folder; what was ticked in the one before is unticked, so that nothing out of sight
    // is deleted.
    void navigate(std::vector<const DiskNode*> stack);
    // Unticks whatever is not a child of the folder shown, so that the bar, Delete and the confirmation
    // count only what the user sees ticked. Left alone while a scan or a delete runs.
    void keepTicksInSight();
    QWidget* makeSearchRow();
    void searchChanged(const QString& text);

    QString root_;
    // The analysed tree, shared with the store; the stack points into it.
    std::shared_ptr<const DiskNode> tree_;
    // The tree the body was built from, kept alive as long as its views may still point into it.
    std::shared_ptr<const DiskNode> shownTree_;
    std::vector<const DiskNode*> stack_;
    Treemap* treemap_ = nullptr;
    UnreadableNote* unreadable_ = nullptr;
    bool unreadableOpen_ = false;  // kept while drilling in and out
    DiskListModel* listModel_ = nullptr;
    DiskListView* list_ = nullptr;
    ExportButton* export_ = nullptr;
    QWidget* searchRow_ = nullptr;
    SearchField* search_ = nullptr;
    ThemedLabel* searchNote_ = nullptr;
    std::vector<std::string> matches_;  // paths, nearest the root first
    int matchIndex_ = -1;
    // The folders shown when a delete started, by path: the same place is shown in the tree without the
    // deleted items.
    std::vector<std::string> placeBeforeDelete_;
    bool checkingSaved_ = false;  // the tree shown is a saved one, being checked
};

}  // namespace velarin::app
