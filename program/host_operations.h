#pragma once

#include "host/process/engine_operations.h"

namespace velarin {

// The program's operations in the window: the engines', and the desktop's for showing, opening and
// choosing paths.
class HostOperations final : public EngineOperations {
public:
    // Main thread, through the desktop.
    bool revealPath(const std::string& path) override;
    bool openPath(const std::string& path) override;
    bool pickFolder(std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace velarin
