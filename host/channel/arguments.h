#pragma once

#include "host/core/scanned_file.h"
#include "host/core/scanned_item.h"
#include "protocol/codec.h"
#include "protocol/methods.h"

namespace velarin {

// A call's arguments and the error of one that must not go ahead: the channel's own rules, in protocol/.
using protocol::ArgumentError;
using protocol::Arguments;

}  // namespace velarin
