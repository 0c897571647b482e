#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/core/native/records.h"
#include "app/features/apps/app_detail.h"
#include "app/features/apps/app_icon.h"
#include "app/features/apps/app_list.h"
#include "app/views/ui/vl_context.h"

class QHBoxLayout;
class QLineEdit;

namespace velarin::app {

class Chip2;
class HeroState;
class ScanErrorText;
class ScanningView;
class SlotView;
struct UninstallState;

// The applications section: the installed applications, narrowed by a search and by hiding the
// system's own, and the panel of the one chosen, which uninstalls it with its leftovers. The page lays
// out and wires: the list lives in the applications store, the uninstall in the uninstall store, the
// rows in AppListModel, the panel in AppDetail. Ctrl+F goes to the search, Delete uninstalls.
class UninstallerPage : public QWidget {
public:
    explicit UninstallerPage(VLContext& context, QWidget* parent = nullptr);

    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    bool hidesSystemApps() const { return hideSystem_; }
    void setHideSystemApps(bool hide);
    // "All packages": also the installed packages that show no application (where the host lists any).
    bool showsAllPackages() const { return allPackages_; }
    void setShowAllPackages(bool all);
    // The "Applications" / "All packages" choice; hidden when the host listed no package of its own.
    Chip2* applicationsChip() const { return appsChip_; }
    Chip2* allPackagesChip() const { return packagesChip_; }
    // A row's press: opens the app's panel, or closes it when it is the one open.
    void press(const AppInfo& app);
    const std::optional<AppInfo>& selectedApp() const { return selected_; }
    // The applications the filters let through, in the host's order (icons left out).
    std::vector<AppInfo> visibleApps() const;
    // The Delete key: asks to uninstall the open application; with none open, opens the list's current
    // row first, and asks once its leftovers are known.
    void uninstallSelected();

    // What the page shows now (for tests and the screenshot tool); none when absent.
    QString subtitle() const { return subtitle_; }
    HeroState* hero() const;
    ScanningView* scanningView() const;
    QString scanError() const;
    QLineEdit* searchField() const { return search_; }
    Chip2* hideSystemChip() const { return hideChip_; }
    bool searchShown() const;
    AppListView* list() const { return list_; }
    bool nothingFoundShown() const;
    AppDetail* detail() const { return detail_; }

private:
    enum class Body { none, scanning, hero, list };
    void sync();
    void syncHeader(bool hasResults);
    void syncBody();
    void buildList();
    void syncList();
    void markOpen();
    void openDetail();
    void closeDetail();
    void dropPanel();
    // Asks (always), then hands the uninstall to the store; its outcome is reported even when this page
    // or the panel has gone meanwhile.
    void confirmUninstall(const AppInfo& app, const std::vector<FileItem>& leftovers);

    VLContext& context_;
    QString query_;
    bool hideSystem_ = true;
    bool allPackages_ = false;
    std::optional<AppInfo> selected_;

    SlotView* header_;
    QWidget* tools_;
    QLineEdit* search_;
    Chip2* hideChip_;
    Chip2* appsChip_;
    Chip2* packagesChip_;
    SlotView* body_;

    QString subtitle_;
    bool headerHasRescan_ = false;
    Body bodyKind_ = Body::none;
    ScanErrorText* heroError_ = nullptr;
    AppListModel* model_;
    AppListView* list_ = nullptr;
    QWidget* nothingFound_ = nullptr;
    QHBoxLayout* split_ = nullptr;
    QWidget* panel_ = nullptr;  // the detail with its leading gap
    AppDetail* detail_ = nullptr;
};

// Tells the user how an uninstall ended: toasts (and the Trash warning) on success; on failure the
// reason in `panel` when it shows that application, else an error toast.
void reportUninstall(VLContext& context, const UninstallState& outcome, AppDetail* panel);

}  // namespace velarin::app
