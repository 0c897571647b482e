#pragma once

#include "protocol/scanned.h"

namespace velarin {

// An item as a scan reported it, by path and by identity: what deletion checks it is still the same.
using protocol::ScannedItem;

}  // namespace velarin
