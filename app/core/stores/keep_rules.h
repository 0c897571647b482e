#pragma once

#include "app/core/native/records.h"
#include "protocol/keep_rules.h"

namespace velarin::app {

// Which copies of a duplicate group stay: one rule for the window and the command line (protocol/).
using protocol::copiesByPreference;
using protocol::copiesOutside;
using protocol::keptCopy;
using protocol::liesInside;

}  // namespace velarin::app
