/*
 * Builds scan answers as wire maps and gives a test the stores, context and parent frame that a
 * page needs, with host calls ending at a FakeHost. A test puts a reply in host.answers, starts a
 * store or acts on a page, then calls settle() so that the reply and the views it replaces are
 * dealt with before anything is checked. The values nest: those from file() go into category() or
 * group(), which read the sizes back out.
 */
#pragma once

// The stores of the UI on a fake host, the real translations and a frame, as the screen tests share them.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <string>

#include "app/core/stores/store_registry.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/vl_context.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/recording_services.h"

namespace velarin::app::test {

// Without a slash rfind gives npos, npos + 1 wraps to 0, and the whole path becomes the name.
inline wire::Value file(const std::string& path, std::int64_t size, const char* ext = "", std::int64_t modified = 0) {
    return wire::Map{{"path", path}, {"name", path.substr(path.rfind('/') + 1)}, {"ext", ext}, {"size", size},
                     {"modified", modified}};
}

inline wire::Value category(const char* id, wire::List items) {
    std::int64_t size = 0;
    for (const auto& i : items) size += *i.find("size")->asInt();
    return wire::Map{{"id", id}, {"size", size}, {"items", std::move(items)}};
}

// The first file's size stands for the group, so files must not be empty. Wasted leaves one copy
// out: three files of 5 give 10.
inline wire::Value group(wire::List files, const char* hash = "0123456789abcdef0123") {
    const std::int64_t size = *files.front().find("size")->asInt();
    return wire::Map{{"size", size}, {"wasted", size * static_cast<std::int64_t>(files.size() - 1)}, {"hash", hash},
                     {"files", std::move(files)}};
}

// The stores on a fake host, the real translations, and a frame for dialogs and toasts.
class Screens : public ::testing::Test {
protected:
    Screens() {
        NativeBridge::attach(host.ui());
        host.answers["homeDir"] = wire::Value("/home/sara");
        frame.resize(1200, 800);
        frame.show();
        context.setOverlayHost(&frame);
        settle();  // the settings load
    }
    ~Screens() override {
        // Deleted while the context, stores and frame it refers to still exist; this also takes it
        // out of the frame's children, so it is not deleted twice.
        delete page;
        NativeBridge::detach();
    }
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // processEvents() leaves deferred deletions waiting when no event loop runs; unsent,
        // dialog() could still find a dismissed dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // closed dialogs, replaced views
    }
    template <typename Page>
    Page& open(int width = 1100) {
        auto* p = new Page(context, &frame);
        page = p;
        p->resize(width, 760);
        p->show();
        settle();
        return *p;
    }
    Dialog* dialog() { return frame.findChild<Dialog*>(); }
    std::size_t callsTo(const std::string& method) const { return host.callsTo(method); }
    const wire::MethodCall* lastCall(const std::string& method) const { return host.lastCall(method); }

    // Members are built in this order and destroyed in reverse: stores needs plugins, theme needs
    // stores, context needs all three.
    velarin::testing::FakeHost host;
    velarin::testing::TestPlugins plugins;
    StoreRegistry stores{plugins.preferences};
    Theme theme{stores.settings()};
    VLContext context{stores, theme, Localization::load("en"), plugins.registry};
    QWidget frame;
    QWidget* page = nullptr;
};

}  // namespace velarin::app::test
