/*
 * Reads the task a cancel call names, taking an empty name as none.
 */
#include "host/channel/requests.h"

namespace velarin {

std::optional<std::string> readCancelTask(const Arguments& args) {
    std::string task = request::Cancel::read(args).task;
    if (task.empty()) return std::nullopt;
    return task;
}

}  // namespace velarin
