#pragma once

#include <map>
#include <string>

#include "wire/messenger.h"
#include "wire/method_channel.h"

namespace velarin::tools {

// A host that answers the UI with fixed values, so that screenshots do not depend on this machine.
class CannedHost {
public:
    explicit CannedHost(wire::BinaryMessenger& host);

private:
    wire::MethodChannel methods_;
    std::map<std::string, wire::Value> answers_;
};

}  // namespace velarin::tools
