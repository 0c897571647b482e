#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/native/records.h"
#include "app/core/stores/ordered_set.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/vl_context.h"

class QHBoxLayout;
class QLineEdit;
class QVariantAnimation;
class QVBoxLayout;

namespace velarin::app {

class AppDetail;
class AppRow;
class FileRow;
class HeroState;
class ScanErrorText;
class ScanningView;
class SlotView;
class ThemedLabel;

// The first character a reader sees in `name` (a whole cluster: a letter with its marks), in upper
// case; "?" for an empty name.
QString appInitial(const QString& name);
// Whether the list shows `app`: system applications only when not hidden, and with a query only those
// whose name holds it in any letter case (the identifier is not searched).
bool appShown(const AppInfo& app, const QString& query, bool hideSystem);
// The same application: same place, same identifier.
bool sameApp(const AppInfo& a, const AppInfo& b);

// An application's icon, `edge` pixels square: its image clipped to a rounded square, else that square
// in the brand gradient with the name's initial.
class AppIcon : public QWidget {
public:
    AppIcon(const AppInfo& app, int edge, QWidget* parent = nullptr);
    static QImage decode(const AppInfo& app);
    static void paint(QPainter& painter, const QRectF& square, const QImage& image, const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
    QString name_;
};

// The applications section: the installed applications, narrowed by a search and by hiding the
// system's own, and the panel of the one chosen, which uninstalls it with its leftovers.
class UninstallerPage : public QWidget {
public:
    explicit UninstallerPage(VLContext& context, QWidget* parent = nullptr);

    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    bool hidesSystemApps() const { return hideSystem_; }
    void setHideSystemApps(bool hide);
    // A row's press: opens the app's panel, or closes it when it is the one open.
    void press(const AppInfo& app);
    const std::optional<AppInfo>& selectedApp() const { return selected_; }
    // The store's applications the filters let through, in the host's order.
    std::vector<AppInfo> visibleApps() const;

    // What the page shows now (for tests and the screenshot tool); none when absent.
    QString subtitle() const { return subtitle_; }
    HeroState* hero() const;
    ScanningView* scanningView() const;
    QString scanError() const;
    QLineEdit* searchField() const { return search_; }
    Chip2* hideSystemChip() const { return hideChip_; }
    bool searchShown() const;
    // The rows shown, in order.
    std::vector<AppRow*> shownRows() const;
    bool nothingFoundShown() const;
    AppDetail* detail() const { return detail_; }

private:
    enum class Body { none, scanning, hero, list };
    void sync();
    void syncHeader(bool hasResults);
    void syncBody();
    void buildList();
    void filterRows();
    void openDetail();
    void closeDetail();
    void dropPanel();

    VLContext& context_;
    QString query_;
    bool hideSystem_ = true;
    std::optional<AppInfo> selected_;

    SlotView* header_;
    QWidget* tools_;
    QLineEdit* search_;
    Chip2* hideChip_;
    SlotView* body_;

    QString subtitle_;
    bool headerHasRescan_ = false;
    Body bodyKind_ = Body::none;
    ScanErrorText* heroError_ = nullptr;
    std::shared_ptr<const std::vector<AppInfo>> listed_;  // the result the rows were built from
    std::vector<AppRow*> rows_;
    QWidget* nothingFound_ = nullptr;
    QHBoxLayout* split_ = nullptr;
    QWidget* panel_ = nullptr;  // the detail with its leading gap
    AppDetail* detail_ = nullptr;
};

// One application in the list: icon, name (with a badge for the system's own), version and
// identifier, size and a chevron. A screen reader hears a toggle button, pressed while its panel is open.
class AppRow : public Pressable {
    Q_OBJECT

public:
    static constexpr int kHeight = 58;
    AppRow(VLContext& context, AppInfo app, QWidget* parent = nullptr);
    const AppInfo& app() const { return app_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // A toggle button to a screen reader (a check box would not say that it opens the panel).
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleLabel() const override;
    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    QPainterPath focusShape() const override;

private:
    VLContext& context_;
    AppInfo app_;
    QImage icon_;
    bool selected_ = false;
};

// The panel of one application: where it lives, its leftovers to choose from, and the uninstall. Built
// afresh for every application opened.
class AppDetail : public QWidget {
public:
    static constexpr int kWidth = 360;
    AppDetail(VLContext& context, AppInfo app, std::function<void()> close, std::function<void()> done,
              QWidget* parent = nullptr);

    const AppInfo& app() const { return app_; }
    // None while the leftovers load.
    const std::optional<std::vector<FileItem>>& leftovers() const { return leftovers_; }
    const OrderedSet& chosen() const { return chosen_; }
    void toggle(const std::string& path);
    bool busy() const { return busy_; }
    const std::optional<QString>& errorText() const { return error_; }
    GradientButton* uninstallButton() const { return button_; }
    const std::vector<FileRow*>& leftoverRows() const { return leftoverRows_; }
    // Asks (always), then uninstalls the application with the chosen leftovers.
    void uninstall();
    // The page closed the panel: an answer still on its way changes nothing on screen.
    void dismiss() { dismissed_ = true; }
    bool dismissed() const { return dismissed_; }

private:
    void syncLeftovers();
    void syncFoot();
    std::int64_t chosenBytes() const;

    VLContext& context_;
    AppInfo app_;
    std::function<void()> close_;
    std::function<void()> done_;
    std::optional<std::vector<FileItem>> leftovers_;
    OrderedSet chosen_;
    bool busy_ = false;
    std::optional<QString> error_;
    bool dismissed_ = false;

    QVBoxLayout* leftoverColumn_ = nullptr;
    std::vector<FileRow*> leftoverRows_;
    ThemedLabel* errorLabel_ = nullptr;
    ThemedLabel* running_ = nullptr;
    GradientButton* button_ = nullptr;
};

}  // namespace velarin::app
