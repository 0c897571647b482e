#pragma once

#include <QWidget>

#include "app/core/format/localization.h"
#include "app/core/stores/store_registry.h"
#include "app/core/theme/theme.h"
#include "app/views/ui/vl_context.h"

class QStackedWidget;
class QLabel;

namespace velarin::app {

// The one frame of the UI: the ambient background, the sidebar, the title strip, the update banner's
// slot and the page of the current section.
class AppShell : public QWidget {
public:
    static constexpr int kPageChangeMs = 220;
    explicit AppShell(VLContext& context, QWidget* parent = nullptr);

    // The page shown now (for tests and the screenshot tool).
    QWidget* currentPage() const;

private:
    void showSection(AppSection section, bool animate);

    VLContext& context_;
    StoreRegistry& stores_;
    Theme& theme_;
    QStackedWidget* pageArea_ = nullptr;
    QWidget* page_ = nullptr;
    AppSection shown_ = AppSection::dashboard;
};

// The translation key of a section's sidebar label.
QString sectionLabelKey(AppSection section);

}  // namespace velarin::app
