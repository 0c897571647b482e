#include "app/features/shell/pages.h"

#include <QVBoxLayout>

#include "app/features/about/about_page.h"
#include "app/features/dashboard/dashboard_page.h"
#include "app/features/disk/disk_page.h"
#include "app/features/duplicates/duplicates_page.h"
#include "app/features/junk/junk_page.h"
#include "app/features/large/large_files_page.h"
#include "app/features/optimize/optimizer_page.h"
#include "app/features/settings/settings_page.h"
#include "app/features/shell/app_shell.h"
#include "app/views/ui/cards.h"

namespace velarin::app {

QWidget* buildPage(VLContext& context, AppSection section) {
    switch (section) {
    case AppSection::dashboard: return new DashboardPage(context);
    case AppSection::junk: return new JunkPage(context);
    case AppSection::large: return new LargeFilesPage(context);
    case AppSection::duplicates: return new DuplicatesPage(context);
    case AppSection::disk: return new DiskAnalyzerPage(context);
    case AppSection::optimize: return new OptimizerPage(context);
    case AppSection::settings: return new SettingsPage(context);
    case AppSection::about: return new AboutPage(context);
    default: break;
    }
    // Sections whose screen is not built yet show their title.
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SectionHeader(context.theme(), context.tr(sectionLabelKey(section))));
    column->addStretch(1);
    return page;
}

}  // namespace velarin::app
