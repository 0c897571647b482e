#include "host/process/stored_exclusions.h"

#include <QSettings>

#include "app/core/settings/stored_exclusions.h"

namespace velarin {

std::vector<std::string> storedExclusions() {
    // Where the app's settings keep them, read the one way the window reads them.
    const QSettings settings(QStringLiteral("Velarin"), QStringLiteral("Velarin"));
    return app::exclusionsFromStored(settings.value(QStringLiteral("exclusions")));
}

}  // namespace velarin
