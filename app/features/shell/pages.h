#pragma once

#include <QWidget>

#include "app/core/stores/feature_stores.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

// A new page for `section`; the frame owns it and drops it when another section is chosen.
QWidget* buildPage(VLContext& context, AppSection section);

}  // namespace velarin::app
