/*
 * Turns a section into a newly built page widget for the frame to show.
 */
#include "app/features/shell/pages.h"

#include "app/features/about/about_page.h"
#include "app/features/apps/uninstaller_page.h"
#include "app/features/dashboard/dashboard_page.h"
#include "app/features/disk/disk_page.h"
#include "app/features/duplicates/duplicates_page.h"
#include "app/features/junk/junk_page.h"
#include "app/features/large/large_files_page.h"
#include "app/features/optimize/optimizer_page.h"
#include "app/features/settings/settings_page.h"
#include "app/features/shell/app_shell.h"

namespace velarin::app {

// The page comes without a parent, so the caller must take ownership; AppShell does so by adding
// it to its stack. A new section needs a case here.
QWidget* buildPage(VLContext& context, AppSection section) {
    switch (section) {
    case AppSection::dashboard: return new DashboardPage(context);
    case AppSection::junk: return new JunkPage(context);
    case AppSection::large: return new LargeFilesPage(context);
    case AppSection::duplicates: return new DuplicatesPage(context);
    case AppSection::apps: return new UninstallerPage(context);
    case AppSection::disk: return new DiskAnalyzerPage(context);
    case AppSection::optimize: return new OptimizerPage(context);
    case AppSection::settings: return new SettingsPage(context);
    case AppSection::about: return new AboutPage(context);
    }
    // A promise to the compiler that the switch handled every value: a section outside the enum is
    // undefined behaviour here, whereas sectionLabelKey() answers it with an empty string.
    Q_UNREACHABLE();
    return nullptr;
}

}  // namespace velarin::app
