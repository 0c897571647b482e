/*
 * Turns groups of scanned files into one wire value: each group passes through asScanned, and the
 * list is then encoded whole, in order.
 */
#include "app/core/native/records.h"

#include "protocol/methods.h"

namespace velarin::app {

wire::Value scannedCopies(const std::vector<std::vector<FileItem>>& groups) {
    std::vector<protocol::CopyGroup> copies;
    copies.reserve(groups.size());
    for (const std::vector<FileItem>& group : groups) copies.push_back(protocol::request::asScanned(group));
    return protocol::request::encodeCopyGroups(copies);
}

}  // namespace velarin::app
