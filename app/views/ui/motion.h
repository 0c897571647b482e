#pragma once

#include <QtGlobal>

namespace velarin::app {

// Still frames for screenshots (VELARIN_STILL set): animations hold one fixed frame, so the same state
// always renders the same picture.
inline bool stillFrames() {
    static const bool still = qEnvironmentVariableIsSet("VELARIN_STILL");
    return still;
}

}  // namespace velarin::app
