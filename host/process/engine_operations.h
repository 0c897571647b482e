#pragma once

#include <memory>
#include <mutex>

#include "host/channel/operations.h"

namespace velarin {

class Remembered;

// The operations of the engines (scans, deletion, system services), each answering its typed result. No
// desktop: showing or opening a path does nothing, and choosing a folder chooses none. The command line
// runs on these; the window adds the desktop (HostOperations).
class EngineOperations : public Operations {
public:
    EngineOperations();
    ~EngineOperations() override;

    std::optional<protocol::Answer> work(const WorkRequest& request, OperationContext& context) override;
    std::optional<protocol::Answer> info(const InfoRequest& request, OperationContext& context) override;

    bool revealPath(const std::string&) override { return true; }
    bool openPath(const std::string&) override { return true; }
    bool pickFolder(std::function<void(std::optional<std::string>)> done) override;

    // What is remembered between runs: saved analyses and the duplicates' digests.
    Remembered& remembered();

private:
    struct Work;
    struct Info;
    std::once_flag rememberedMade_;
    std::unique_ptr<Remembered> remembered_;
};

}  // namespace velarin
