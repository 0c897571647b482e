#pragma once

#include <QWidget>

#include "app/core/update/update_notifier.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

// The changelog the user should read: the main one in Persian or when there is no English one.
QString changelogToShow(const UpdateInfo& info, const Localization& loc);

// The banner above every page when a newer version exists; takes no room otherwise. A mandatory update
// has no close button and brings up a dialog that cannot be closed.
class UpdateBanner : public QWidget {
public:
    UpdateBanner(VLContext& context, UpdateNotifier& updates, QWidget* parent = nullptr);
    bool mandatoryShown() const { return mandatoryShown_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void showChangelog(const QString& changelog);
    void showMandatory(const UpdateInfo& info);
    void download(const QString& url);

    VLContext& context_;
    UpdateNotifier& updates_;
    bool closed_ = false;
    bool mandatoryShown_ = false;
    std::optional<UpdateInfo> shown_;
};

}  // namespace velarin::app
