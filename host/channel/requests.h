#pragma once

#include <optional>
#include <string>

#include "host/channel/arguments.h"
#include "protocol/methods.h"

namespace velarin {

// One typed request per channel method, read from the call's arguments with their defaults.
namespace request = protocol::request;
using protocol::InfoRequest;
using protocol::WorkRequest;
using protocol::infoTask;
using protocol::isInfoMethod;
using protocol::isWorkTask;
using protocol::readInfoRequest;
using protocol::readWorkRequest;
using protocol::workTask;

// The task `cancel` names ("junk", "large", "dupes", "disk", "apps", "delete"); nothing when the argument
// is missing, empty or not a string, and the cancel then stops whatever work runs.
std::optional<std::string> readCancelTask(const Arguments& args);

}  // namespace velarin
