#include "app/core/native/records.h"

#include <QByteArray>

#include "app/core/native/map_reader.h"

namespace velarin::app {
ScanProgress ScanProgress::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.text("task"), r.text("path"), r.integer("count"), r.integer("bytes")};
}

FileItem FileItem::fromMap(const wire::Value& map) {
    MapReader r(map);
    FileItem item{r.text("path"), r.text("name"),   r.text("ext"),   r.integer("size"),
                  r.integer("modified"), r.flag("isDir"), r.flag("weak")};
    // A junk item carries device and inode; a copy of a duplicate group its times as well.
    item.device = r.integer("device");
    item.inode = r.integer("inode");
    item.needsAdmin = r.flag("needsAdmin");
    item.hasIdentity = r.has("device") && r.has("inode") && r.has("changedNs") && r.has("modifiedNs");
    if (item.hasIdentity) {
        item.changedNs = r.integer("changedNs");
        item.modifiedNs = r.integer("modifiedNs");
    }
    if (r.has("onDisk")) item.onDisk = r.integer("onDisk");
    return item;
}

UnreadableFolder UnreadableFolder::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.text("path"), r.text("error")};
}

Unreadable Unreadable::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.integer("count"), r.records<UnreadableFolder>("paths")};
}

ScanNotes ScanNotes::fromMap(const wire::Value& answer) {
    MapReader r(answer);
    return {r.record<Unreadable>("unreadable"), r.integer("matched"), r.integer("hiddenSkipped")};
}

JunkCategory JunkCategory::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.text("id"), r.integer("size"), r.records<FileItem>("items")};
}

JunkReport JunkReport::fromMap(const wire::Value& map) {
    MapReader r(map);
    JunkReport report{r.records<JunkCategory>("categories"), r.integer("total")};
    std::erase_if(report.categories, [](const JunkCategory& c) { return c.items.empty(); });
    return report;
}

DuplicateGroup DuplicateGroup::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.integer("size"), r.integer("wasted"), r.text("hash"), r.records<FileItem>("files")};
}

wire::Value scannedCopies(const std::vector<std::vector<FileItem>>& groups) {
    wire::List out;
    out.reserve(groups.size());
    for (const std::vector<FileItem>& group : groups) {
        wire::List files;
        files.reserve(group.size());
        for (const FileItem& f : group) {
            wire::Map file{{"path", f.path}, {"size", f.size}, {"modified", f.modified}};
            if (f.hasIdentity) {
                file.emplace("device", f.device);
                file.emplace("inode", f.inode);
                file.emplace("changedNs", f.changedNs);
                file.emplace("modifiedNs", f.modifiedNs);
            }
            files.emplace_back(std::move(file));
        }
        out.emplace_back(std::move(files));
    }
    return out;
}

DiskNode DiskNode::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.text("name"),  r.text("path"),    r.integer("size"),          r.integer("files"),
            r.flag("isDir"), r.flag("isOther"), r.records<DiskNode>("children"), r.flag("incomplete")};
}

AppInfo AppInfo::fromMap(const wire::Value& map) {
    MapReader r(map);
    AppInfo app{r.text("name"), r.text("path"), r.text("bundleId"), r.text("version"), r.integer("size"),
                r.flag("isApple"), std::nullopt};
    const std::string icon = r.text("icon");
    if (!icon.empty()) {
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(icon),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) app.icon = decoded.decoded.toStdString();
    }
    return app;
}

StartupItem StartupItem::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.text("id"),       r.text("name"),     r.text("path"),         r.text("kind"),
            r.flag("enabled"), r.flag("editable"), r.flag("switchable")};
}

DiskInfo DiskInfo::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.text("name"), r.integer("total"), r.integer("free"), r.integer("used"), r.flag("isSystem")};
}

SystemInfo SystemInfo::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.text("os"),       r.text("osVersion"),     r.text("host"),   r.text("user"),
            r.text("cpu"),      r.text("arch"),          r.integer("cores"), r.integer("memTotal"),
            r.integer("uptime"), r.records<DiskInfo>("disks")};
}

std::optional<DiskInfo> SystemInfo::systemDisk() const {
    if (disks.empty()) return std::nullopt;
    for (const DiskInfo& d : disks)
        if (d.isSystem) return d;
    return disks.front();
}

ProcInfo ProcInfo::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.text("name"), r.integer("mem")};
}

MemoryInfo MemoryInfo::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.integer("total"),  r.integer("used"),       r.integer("free"),     r.integer("cached"),
            r.integer("wired"),  r.integer("compressed"), r.integer("pressure"), r.records<ProcInfo>("topProcesses"),
            r.text("release")};
}

MemoryOptimizeResult MemoryOptimizeResult::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.flag("ok"), r.text("error"), r.integer("freed"), r.integer("cacheDropped")};
}

DeleteResult DeleteResult::fromMap(const wire::Value& map) {
    MapReader r(map);
    return {r.integer("freed"),        r.texts("failed"),     r.flag("ok", true),     r.text("error"),
            r.texts("inTrash"),         r.integer("inTrashBytes"), r.flag("cancelled"), r.texts("notReached"),
            r.texts("adminRefused")};
}

}  // namespace velarin::app
