#include "host/delete/copy_check.h"

#include "host/scan/walker.h"

namespace velarin::deletion {

std::optional<std::string> differenceFromScan(const struct stat& st, const ScannedFile& scanned) {
    if (!S_ISREG(st.st_mode)) return "it is no longer a regular file";
    const FileIdentity now = identityOf(st);
    if (now.device != scanned.identity->device || now.inode != scanned.identity->inode) return "it is another file now";
    if (st.st_size != scanned.size) return "its size differs";
    if (now.modifiedNs != scanned.identity->modifiedNs || scan::modificationTime(st) != scanned.modified)
        return "its modification time differs";
    // A modification time put back (touch -r, a restore) does not put back the change time.
    if (now.changedNs != scanned.identity->changedNs) return "its status-change time differs";
    return std::nullopt;
}

}  // namespace velarin::deletion
