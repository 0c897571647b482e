#pragma once

#include "host/channel/operations.h"

namespace velarin {

// The program's operations. Until an operation is built here, its method answers "not implemented".
class HostOperations final : public Operations {
public:
    std::optional<wire::Value> work(const WorkRequest& request, OperationContext& context) override;
    std::optional<wire::Value> info(const InfoRequest& request, OperationContext& context) override;

    // Main thread, through the desktop.
    bool revealPath(const std::string& path) override;
    bool openPath(const std::string& path) override;
    bool pickFolder(std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace velarin
