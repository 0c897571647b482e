#pragma once

#include "app/core/platform/services.h"
#include "wire/messenger.h"

class QWidget;

namespace velarin::app {

// What the host hands to the UI when it starts it. Everything outlives the UI.
struct Environment {
    wire::BinaryMessenger& messenger;  // the UI's end of the channels
    const PluginRegistry& plugins;
    QWidget* viewHost;  // the window's content area; the UI puts its root view inside
};

// The UI's entry point: builds the root view inside `environment.viewHost` and shows the window.
// Returns at once; everything further happens on the event loop.
void main(const Environment& environment);

}  // namespace velarin::app
