#pragma once

#include <QList>
#include <QUrl>

#include "app/core/platform/services.h"
#include "tests/fakes/memory_preferences.h"

namespace velarin::testing {

// A URL opener that accepts every address and remembers it.
class RecordingUrlOpener final : public app::UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The services a UI test hands to the root view: preferences in memory, a recording URL opener.
struct TestPlugins {
    MemoryPreferences preferences;
    RecordingUrlOpener urls;
    app::PluginRegistry registry{nullptr, &preferences, &urls, nullptr};
};

}  // namespace velarin::testing
