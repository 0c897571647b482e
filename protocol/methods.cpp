/*
 * Converts requests between wire maps and typed structs, and finds the struct that belongs to a
 * method name. Each read checks or defaults the arguments, and the matching encode writes a map
 * that read accepts, often leaving out values that equal the default. Requests that delete or
 * replace files also carry what the items were when scanned, through the paired read and encode
 * helpers for copies, folders and items. The dispatch at the end tries the types of a request
 * variant in turn; malformed arguments surface as ArgumentError, an unknown method as an empty
 * optional.
 */
#include "protocol/methods.h"

#include "protocol/file_types.h"

namespace velarin::protocol::request {
namespace {

wire::Value pathList(const std::vector<std::string>& paths) { return detail::write(paths); }

std::string k(std::string_view key) { return std::string(key); }

}  // namespace

ScanJunk ScanJunk::read(const Arguments& args, const std::string&) {
    args.checkMap();
    return {args.checkedStringList(key::exclude)};
}
// With nothing excluded there is nothing to say, so the arguments are an empty value and not a map
// with an empty list.
wire::Value ScanJunk::encode() const {
    if (exclude.empty()) return {};
    return wire::Map{{k(key::exclude), pathList(exclude)}};
}

// Fills both outputs: "root" alone gives one folder, or home if it is absent. When "roots" is
// present it replaces "root": with "/a", "/b", "/c" the root becomes "/a" and more holds "/b" and
// "/c".
void readRoots(const Arguments& args, const std::string& home, std::string& root, std::vector<std::string>& more) {
    more.clear();
    // Read even when "roots" wins, so that a "root" of the wrong type is refused all the same.
    root = args.checkedString(key::root, home);
    const wire::Value* v = args.find(key::roots);
    if (v == nullptr) return;
    const wire::List* list = v->asList();
    const std::string wrong = "“roots” must be a list of one or more folders.";
    if (list == nullptr || list->empty()) throw ArgumentError(wrong);
    // All entries are checked before one is used, so the dereferences below cannot meet a null
    // pointer and a bad list leaves no half-filled result.
    for (const wire::Value& r : *list)
        if (r.asString() == nullptr) throw ArgumentError(wrong);
    root = *list->front().asString();
    for (std::size_t i = 1; i < list->size(); ++i) more.push_back(*(*list)[i].asString());
}

// Joins what readRoots splits. The root has to come first, since readRoots takes the first entry
// as the root.
std::vector<std::string> withMore(const std::string& root, const std::vector<std::string>& more) {
    std::vector<std::string> all{root};
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

namespace {
// "root", and "roots" as well when there are several, so a host that knows only "root" scans the first.
void writeRoots(wire::Map& m, const std::string& root, const std::vector<std::string>& more) {
    m.emplace(k(key::root), root);
    // The list repeats the root: root "/a" with more "/b" sends "root" as "/a" and "roots" as
    // "/a", "/b". Because "roots" replaces "root" on reading, a list of only the extra folders
    // would lose the first one.
    if (!more.empty()) m.emplace(k(key::roots), pathList(withMore(root, more)));
}
}  // namespace

ScanLargeFiles ScanLargeFiles::read(const Arguments& args, const std::string& home) {
    args.checkMap();
    // The fallback size comes from a default-constructed request, so the default is defined only
    // in the struct. The root stays empty here until readRoots fills it.
    ScanLargeFiles r{"", args.checkedNumber(key::minSize, ScanLargeFiles{}.minSize), args.checkedBoolean(key::hidden, false),
                     args.checkedString(key::type, ""), {}, args.checkedStringList(key::exclude)};
    readRoots(args, home, r.root, r.more);
    // "all" is not in kFileTypes and would be refused below. Emptied, it equals a request that
    // names no type, and encode then leaves the key out.
    if (r.type == "all") r.type.clear();
    // A type that names nothing would quietly answer an empty list: say so instead.
    if (!r.type.empty() && !isFileType(r.type)) {
        std::string known;
        // The separator goes before each name but the first, giving "video, image, archive, disk,
        // doc, other". Built from kFileTypes, the message follows any change to the list.
        for (std::string_view t : kFileTypes) known += (known.empty() ? "" : ", ") + std::string(t);
        throw ArgumentError("“type” must be one of " + known + " (or “all”), not “" + r.type + "”.");
    }
    return r;
}
wire::Value ScanLargeFiles::encode() const {
    wire::Map m{{k(key::minSize), minSize}};
    writeRoots(m, root, more);
    if (hidden) m.emplace(k(key::hidden), true);
    if (!type.empty()) m.emplace(k(key::type), type);
    if (!exclude.empty()) m.emplace(k(key::exclude), pathList(exclude));
    return m;
}

ScanDuplicates ScanDuplicates::read(const Arguments& args, const std::string& home) {
    args.checkMap();
    ScanDuplicates r{"", args.checkedNumber(key::minSize, ScanDuplicates{}.minSize), {}, args.checkedStringList(key::exclude)};
    // The cache is on unless the caller turns it off, which is why encode sends the key only when
    // it is false. The two have to change together.
    r.cache = args.checkedBoolean(key::cache, true);
    readRoots(args, home, r.root, r.more);
    return r;
}
wire::Value ScanDuplicates::encode() const {
    wire::Map m{{k(key::minSize), minSize}};
    writeRoots(m, root, more);
    if (!exclude.empty()) m.emplace(k(key::exclude), pathList(exclude));
    if (!cache) m.emplace(k(key::cache), false);
    return m;
}

// Takes no arguments, so whatever the caller sent along is ignored and not refused.
ListApps ListApps::read(const Arguments&, const std::string&) { return {}; }
wire::Value ListApps::encode() const { return {}; }

AppLeftovers AppLeftovers::read(const Arguments& args, const std::string&) {
    args.checkMap();
    return {args.checkedString(key::bundleId, ""), args.checkedString(key::name, "")};
}
wire::Value AppLeftovers::encode() const { return wire::Map{{k(key::bundleId), bundleId}, {k(key::name), name}}; }

// Without "toTrash" the fallback is false. The paths say what to remove, and the seen items say
// what was found at scan time.
UninstallApp UninstallApp::read(const Arguments& args, const std::string&) {
    return {args.strictStringList(key::paths), args.strictBoolean(key::toTrash, false), readSeenItems(args, key::seen)};
}
wire::Value UninstallApp::encode() const {
    // "toTrash" is written even when false, so the choice between trash and deletion is always
    // explicit in the request.
    wire::Map m{{k(key::paths), pathList(paths)}, {k(key::toTrash), toTrash}};
    if (!seen.empty()) m.emplace(k(key::seen), encodeSeenItems(seen));
    return m;
}

// A request that names no path gets the host's home folder here, which is why encode may leave an
// empty path out.
AnalyzeDisk AnalyzeDisk::read(const Arguments& args, const std::string& home) {
    args.checkMap();
    return {args.checkedString(key::path, home), args.checkedInteger(key::depth, AnalyzeDisk{}.depth),
            args.checkedStringList(key::exclude)};
}
wire::Value AnalyzeDisk::encode() const {
    // No folder named: the host's home folder.
    wire::Map m{{k(key::depth), depth}};
    if (!path.empty()) m.emplace(k(key::path), path);
    if (!exclude.empty()) m.emplace(k(key::exclude), pathList(exclude));
    return m;
}

// Unlike AnalyzeDisk this receives no home folder, so an absent path stays empty and whoever
// handles the request has to decide what that means.
SavedDiskUsage SavedDiskUsage::read(const Arguments& args) {
    args.checkMap();
    return {args.checkedString(key::path, ""), args.checkedInteger(key::depth, SavedDiskUsage{}.depth),
            args.checkedStringList(key::exclude)};
}
wire::Value SavedDiskUsage::encode() const {
    wire::Map m{{k(key::depth), depth}};
    if (!path.empty()) m.emplace(k(key::path), path);
    if (!exclude.empty()) m.emplace(k(key::exclude), pathList(exclude));
    return m;
}

// An absent "since" reads as 0. Encode always writes the number, so 0 is sent like any other
// value.
DiskChanges DiskChanges::read(const Arguments& args, const std::string& home) {
    args.checkMap();
    return {args.checkedString(key::path, home), args.checkedInteger(key::depth, DiskChanges{}.depth),
            args.checkedInteger(key::since, 0), args.checkedStringList(key::exclude)};
}
wire::Value DiskChanges::encode() const {
    wire::Map m{{k(key::depth), depth}, {k(key::since), since}};
    if (!path.empty()) m.emplace(k(key::path), path);
    if (!exclude.empty()) m.emplace(k(key::exclude), pathList(exclude));
    return m;
}

ForgetRemembered ForgetRemembered::read(const Arguments&, const std::string&) { return {}; }
wire::Value ForgetRemembered::encode() const { return {}; }

// The values are matched to the fields by position. Two lists of strings and two flags appear
// among them, so reordering such fields in the struct would still compile and silently swap their
// meaning. They are also read from left to right, so the first malformed one decides which error
// is thrown.
DeleteItems DeleteItems::read(const Arguments& args, const std::string&) {
    return {args.strictStringList(key::paths), args.strictBoolean(key::toTrash, false),
            args.strictBoolean(key::allowAdmin, true), readCopyGroups(args, key::groups),
            readScannedItems(args, key::junk), readSeenItems(args, key::seen), args.strictStringList(key::exclude),
            readScannedFolders(args, key::folderGroups)};
}
wire::Value DeleteItems::encode() const {
    // The two flags fall back to opposite values when absent, "toTrash" to false and "allowAdmin"
    // to true. Writing both every time spares the reader those fallbacks.
    wire::Map m{{k(key::paths), pathList(paths)}, {k(key::toTrash), toTrash}, {k(key::allowAdmin), allowAdmin}};
    // What each copy was when it was scanned: the host refuses a file that changed since, or the last copy.
    if (!groups.empty()) m.emplace(k(key::groups), encodeCopyGroups(groups));
    if (!junk.empty()) m.emplace(k(key::junk), encodeScannedItems(junk));
    if (!seen.empty()) m.emplace(k(key::seen), encodeSeenItems(seen));
    if (!exclude.empty()) m.emplace(k(key::exclude), pathList(exclude));
    if (!folderGroups.empty()) m.emplace(k(key::folderGroups), encodeScannedFolders(folderGroups));
    return m;
}

LinkCopies LinkCopies::read(const Arguments& args, const std::string&) {
    // A missing "kind" falls back to an empty string, which the check below refuses: there is no
    // default way of linking. The lists are read first, so an error in them is reported before one
    // in "kind".
    LinkCopies r{args.strictStringList(key::paths), args.string(key::kind, ""), readCopyGroups(args, key::groups),
                 args.strictStringList(key::exclude), readScannedFolders(args, key::folderGroups)};
    if (r.kind != "hard" && r.kind != "reflink")
        throw ArgumentError("“kind” must be “hard” or “reflink”; nothing was replaced.");
    return r;
}
wire::Value LinkCopies::encode() const {
    // The groups are written even when empty, whereas DeleteItems leaves them out; readCopyGroups
    // returns no groups in either case.
    wire::Map m{{k(key::paths), pathList(paths)}, {k(key::kind), kind}, {k(key::groups), encodeCopyGroups(groups)}};
    if (!exclude.empty()) m.emplace(k(key::exclude), pathList(exclude));
    if (!folderGroups.empty()) m.emplace(k(key::folderGroups), encodeScannedFolders(folderGroups));
    return m;
}

EmptyTrash EmptyTrash::read(const Arguments&, const std::string&) { return {}; }
wire::Value EmptyTrash::encode() const { return {}; }

SizeOf SizeOf::read(const Arguments& args, const std::string&) {
    args.checkMap();
    return {args.checkedString(key::path, "")};
}
wire::Value SizeOf::encode() const { return wire::Map{{k(key::path), path}}; }

SystemInfo SystemInfo::read(const Arguments&) { return {}; }
wire::Value SystemInfo::encode() const { return {}; }

MemoryInfo MemoryInfo::read(const Arguments&) { return {}; }
wire::Value MemoryInfo::encode() const { return {}; }

OptimizeMemory OptimizeMemory::read(const Arguments& args) { return {args.strictBoolean(key::dropCaches, false)}; }
wire::Value OptimizeMemory::encode() const {
    // False is the fallback in read, so leaving the argument out means the same as sending false.
    return dropCaches ? wire::Value(wire::Map{{k(key::dropCaches), true}}) : wire::Value();
}

ListStartupItems ListStartupItems::read(const Arguments&) { return {}; }
wire::Value ListStartupItems::encode() const { return {}; }

// "enabled" falls back to true, so a caller that wants to switch an item off has to send false;
// encode always writes the key for that reason.
SetStartupItem SetStartupItem::read(const Arguments& args) {
    return {args.string(key::id, ""), args.string(key::kind, ""), args.boolean(key::enabled, true)};
}
wire::Value SetStartupItem::encode() const {
    return wire::Map{{k(key::id), id}, {k(key::kind), kind}, {k(key::enabled), enabled}};
}

RemoveStartupItem RemoveStartupItem::read(const Arguments& args) {
    return {args.string(key::id, ""), args.string(key::kind, "")};
}
wire::Value RemoveStartupItem::encode() const { return wire::Map{{k(key::id), id}, {k(key::kind), kind}}; }

Cancel Cancel::read(const Arguments& args) { return {args.string(key::task, "")}; }
// An empty task is left out and reads back as empty, so naming no task survives the round trip.
wire::Value Cancel::encode() const { return task.empty() ? wire::Value() : wire::Value(wire::Map{{k(key::task), task}}); }

// A missing path and one that is not a string both become an empty optional and not an error. An
// empty string is still a path, so a caller can tell "none given" from "given but empty".
PathAction PathAction::read(const Arguments& args) {
    const wire::Value* v = args.find(key::path);
    const std::string* path = v != nullptr ? v->asString() : nullptr;
    return {path != nullptr ? std::optional<std::string>(*path) : std::nullopt};
}
wire::Value PathAction::encode() const {
    // Without a path this is an empty map, unlike the requests above that send an empty value when
    // they have nothing to say.
    return path ? wire::Value(wire::Map{{k(key::path), *path}}) : wire::Value(wire::Map{});
}

std::vector<ScannedFolders> readScannedFolders(const Arguments& args, std::string_view key) {
    const wire::Value* v = args.find(key);
    // An absent key means no groups, which is allowed; a key that is present with the wrong shape
    // is refused. The other list readers below draw the same line.
    if (v == nullptr) return {};
    const std::string wrong = "“" + std::string(key) + "” must be a list of folder groups as scanned; nothing was deleted.";
    const wire::List* groups = v->asList();
    if (groups == nullptr) throw ArgumentError(wrong);
    // Also takes the null that a missing "paths" or "states" key yields, so both keys are
    // required. One entry that is not a string refuses the whole request, because skipping it
    // would shift the entries after it.
    auto strings = [&wrong](const wire::Value* list) {
        std::vector<std::string> out;
        if (list == nullptr || list->asList() == nullptr) throw ArgumentError(wrong);
        for (const wire::Value& item : *list->asList()) {
            if (!item.asString()) throw ArgumentError(wrong);
            out.push_back(*item.asString());
        }
        return out;
    };
    std::vector<ScannedFolders> out;
    for (const wire::Value& g : *groups) {
        const wire::Value* checked = g.find(key::checkedNs);
        if (checked == nullptr || !checked->asInt()) throw ArgumentError(wrong);
        ScannedFolders group{strings(g.find(key::paths)), strings(g.find(key::states)), *checked->asInt()};
        // Paths and states belong together by position: the second state describes the second
        // path. Three paths with two states would leave a folder without its state, so the request
        // is refused.
        if (group.paths.size() != group.states.size()) throw ArgumentError(wrong);
        out.push_back(std::move(group));
    }
    return out;
}

// Writes the three keys that readScannedFolders requires, and keeps paths and states in their
// order because they are paired by position.
wire::Value encodeScannedFolders(const std::vector<ScannedFolders>& groups) {
    wire::List out;
    for (const ScannedFolders& g : groups) {
        wire::List paths, states;
        for (const std::string& p : g.paths) paths.emplace_back(p);
        for (const std::string& s : g.states) states.emplace_back(s);
        out.emplace_back(wire::Map{{k(key::paths), std::move(paths)}, {k(key::states), std::move(states)},
                                   {k(key::checkedNs), g.checkedNs}});
    }
    return out;
}

// Carries only what a deletion sends back; the size, the hash and the folder times stay behind.
ScannedFolders asScanned(const FolderGroup& group) { return {group.paths, group.states, group.checkedNs}; }

// Expects a list of groups, each a list of files with at least a path, a size and a modification
// time. The first malformed entry throws, so the caller gets either all groups or none.
std::vector<CopyGroup> readCopyGroups(const Arguments& args, std::string_view key) {
    const wire::Value* v = args.find(key);
    if (v == nullptr) return {};
    const std::string wrong = "“" + std::string(key) + "” must be a list of groups of scanned files; nothing was deleted.";
    const wire::List* groups = v->asList();
    if (groups == nullptr) throw ArgumentError(wrong);
    std::vector<CopyGroup> out;
    for (const wire::Value& g : *groups) {
        const wire::List* files = g.asList();
        if (files == nullptr) throw ArgumentError(wrong);
        CopyGroup group;
        for (const wire::Value& f : *files) {
            const wire::Value* path = f.find(key::path);
            const wire::Value* size = f.find(key::size);
            const wire::Value* modified = f.find(key::modified);
            if (path == nullptr || !path->asString() || size == nullptr || !size->asInt() || modified == nullptr ||
                !modified->asInt())
                throw ArgumentError(wrong);
            ScannedFile file{*path->asString(), *size->asInt(), *modified->asInt(), std::nullopt};
            // The identity is all there, as integers, or wholly absent (a caller that does not know it):
            // anything between is a caller that cannot be trusted with a deletion.
            static constexpr std::string_view kIdentity[] = {key::device, key::inode, key::changedNs, key::modifiedNs};
            // Slot numbers follow kIdentity, and the FileIdentity below is filled in the same
            // order. All four are plain integers, so the compiler would not notice if one order
            // changed without the other.
            std::int64_t values[4] = {};
            int present = 0;
            // Inside this loop k is the index and hides the helper function of that name.
            for (int k = 0; k < 4; ++k) {
                const wire::Value* part = f.find(kIdentity[k]);
                if (part == nullptr) continue;
                if (!part->asInt()) throw ArgumentError(wrong);
                values[k] = *part->asInt();
                ++present;
            }
            // A file with only "device" and "inode" counts 2 and is refused; one with none counts
            // 0 and keeps an empty identity. Counting is needed because 0 may be a real value and
            // cannot mark a missing part.
            if (present == 4) file.identity = FileIdentity{values[0], values[1], values[2], values[3]};
            else if (present != 0) throw ArgumentError(wrong);
            group.push_back(std::move(file));
        }
        out.push_back(std::move(group));
    }
    return out;
}

wire::Value encodeCopyGroups(const std::vector<CopyGroup>& groups) {
    wire::List out;
    out.reserve(groups.size());
    for (const CopyGroup& group : groups) {
        wire::List files;
        files.reserve(group.size());
        for (const ScannedFile& f : group) {
            wire::Map file{{k(key::path), f.path}, {k(key::size), f.size}, {k(key::modified), f.modified}};
            // The four parts are written together or not at all, since readCopyGroups refuses a
            // file that has only some of them.
            if (f.identity) {
                file.emplace(k(key::device), f.identity->device);
                file.emplace(k(key::inode), f.identity->inode);
                file.emplace(k(key::changedNs), f.identity->changedNs);
                file.emplace(k(key::modifiedNs), f.identity->modifiedNs);
            }
            files.emplace_back(std::move(file));
        }
        out.emplace_back(std::move(files));
    }
    return out;
}

// Reduces scanned files to what a deletion or a linking request sends back, in the same order.
CopyGroup asScanned(const std::vector<FileItem>& files) {
    CopyGroup group;
    group.reserve(files.size());
    for (const FileItem& f : files) {
        ScannedFile file{f.path, f.size, f.modified, std::nullopt};
        // An item without an identity must not send its device and inode fields as if they had
        // been read; the empty optional tells the reader that the identity is unknown.
        if (f.hasIdentity) file.identity = FileIdentity{f.device, f.inode, f.changedNs, f.modifiedNs};
        group.push_back(std::move(file));
    }
    return group;
}

ScannedItem asScanned(const FileItem& item) { return {item.path, item.device, item.inode}; }

// Needs a path, a device and an inode for each item; the change times that readSeenItems asks for
// play no part here. One incomplete item refuses the whole list.
std::vector<ScannedItem> readScannedItems(const Arguments& args, std::string_view key) {
    const wire::Value* v = args.find(key);
    if (v == nullptr) return {};
    const std::string wrong = "“" + std::string(key) + "” must be a list of scanned items; nothing was deleted.";
    const wire::List* items = v->asList();
    if (items == nullptr) throw ArgumentError(wrong);
    std::vector<ScannedItem> out;
    out.reserve(items->size());
    for (const wire::Value& item : *items) {
        const wire::Value* path = item.find(key::path);
        const wire::Value* device = item.find(key::device);
        const wire::Value* inode = item.find(key::inode);
        if (path == nullptr || !path->asString() || device == nullptr || !device->asInt() || inode == nullptr ||
            !inode->asInt())
            throw ArgumentError(wrong);
        out.push_back({*path->asString(), *device->asInt(), *inode->asInt()});
    }
    return out;
}

// Here the identity is mandatory: an item lacking one of its four parts is refused, where
// readCopyGroups accepts a file with none of them.
std::vector<SeenItem> readSeenItems(const Arguments& args, std::string_view key) {
    const wire::Value* v = args.find(key);
    if (v == nullptr) return {};
    const std::string wrong = "“" + std::string(key) + "” must be a list of items as scanned; nothing was deleted.";
    const wire::List* items = v->asList();
    if (items == nullptr) throw ArgumentError(wrong);
    std::vector<SeenItem> out;
    out.reserve(items->size());
    // The order has to match the one in which FileIdentity is filled below, as in readCopyGroups.
    static constexpr std::string_view kParts[] = {key::device, key::inode, key::changedNs, key::modifiedNs};
    for (const wire::Value& item : *items) {
        const wire::Value* path = item.find(key::path);
        if (path == nullptr || !path->asString()) throw ArgumentError(wrong);
        std::int64_t values[4] = {};
        for (int p = 0; p < 4; ++p) {
            const wire::Value* part = item.find(kParts[p]);
            if (part == nullptr || !part->asInt()) throw ArgumentError(wrong);
            values[p] = *part->asInt();
        }
        out.push_back({*path->asString(), FileIdentity{values[0], values[1], values[2], values[3]}});
    }
    return out;
}

// Writes all five keys for every item, since readSeenItems refuses an item that lacks one.
wire::Value encodeSeenItems(const std::vector<SeenItem>& items) {
    wire::List out;
    out.reserve(items.size());
    for (const SeenItem& item : items)
        out.push_back(wire::Map{{k(key::path), item.path},
                                {k(key::device), item.identity.device},
                                {k(key::inode), item.identity.inode},
                                {k(key::changedNs), item.identity.changedNs},
                                {k(key::modifiedNs), item.identity.modifiedNs}});
    return out;
}

// The three overloads take the same four identity parts from different scan results, so files,
// disk nodes and apps can go into one list of seen items.
SeenItem asSeen(const FileItem& item) {
    return {item.path, FileIdentity{item.device, item.inode, item.changedNs, item.modifiedNs}};
}

SeenItem asSeen(const DiskNode& node) {
    return {node.path, FileIdentity{node.device, node.inode, node.changedNs, node.modifiedNs}};
}

SeenItem asSeen(const AppInfo& app) {
    return {app.path, FileIdentity{app.device, app.inode, app.changedNs, app.modifiedNs}};
}

// Counterpart of readScannedItems, with the three keys it requires.
wire::Value encodeScannedItems(const std::vector<ScannedItem>& items) {
    wire::List out;
    out.reserve(items.size());
    for (const ScannedItem& item : items)
        out.push_back(wire::Map{{k(key::path), item.path}, {k(key::device), item.device}, {k(key::inode), item.inode}});
    return out;
}

}  // namespace velarin::protocol::request

namespace velarin::protocol {

// Has to agree with the types in InfoRequest. The saved disk usage belongs here and not with the
// work methods, although it takes a path and a depth like AnalyzeDisk.
bool isInfoMethod(std::string_view m) {
    return m == method::systemInfo || m == method::memoryInfo || m == method::optimizeMemory ||
           m == method::listStartupItems || m == method::setStartupItem || m == method::removeStartupItem ||
           m == method::savedDiskUsage;
}

// Several methods may share a task: a disk analysis and a listing of disk changes are both the
// disk task, and the three methods that remove things are all the deletion task. A method that is
// not work gives an empty name.
std::string_view workTask(std::string_view m) {
    if (m == method::scanJunk) return task::junk;
    if (m == method::scanLargeFiles) return task::large;
    if (m == method::scanDuplicates) return task::dupes;
    if (m == method::analyzeDisk || m == method::diskChanges) return task::disk;
    if (m == method::listApps) return task::apps;
    if (m == method::deleteItems || m == method::uninstallApp || m == method::emptyTrash) return task::deletion;
    if (m == method::linkCopies) return task::link;
    return {};
}

// Repeats the names that workTask can return; a task added there has to be added here too. The
// empty name and the memory task of infoTask are not among them.
bool isWorkTask(std::string_view name) {
    return name == task::junk || name == task::large || name == task::dupes || name == task::disk ||
           name == task::apps || name == task::deletion || name == task::link;
}

std::string_view infoTask(std::string_view m) { return m == method::optimizeMemory ? task::memory : ""; }

namespace {

// Compares the method name with the first request type and, if it differs, calls itself with the
// rest, until one matches or none is left. The variant type is passed along unchanged so that
// every step returns the same type.
template <typename Variant, typename Request, typename... Rest>
std::optional<Variant> readOne(std::string_view m, const Arguments& args, const std::string* home) {
    if (m == Request::method) {
        // Decided at compile time for each type: a read that takes a home folder gets it, the
        // others get the arguments alone. The pointer is dereferenced only in the first case, so
        // every type in a variant read without a home needs a read that takes just the arguments.
        if constexpr (requires { Request::read(args, *home); }) return Variant{Request::read(args, *home)};
        else return Variant{Request::read(args)};
    }
    if constexpr (sizeof...(Rest) > 0) return readOne<Variant, Rest...>(m, args, home);
    else return std::nullopt;
}

// The first parameter only lets the compiler deduce the types in the variant; its value is never
// used, so callers pass a null pointer.
template <typename... R>
std::optional<std::variant<R...>> readAny(std::variant<R...>*, std::string_view m, const Arguments& args,
                                          const std::string* home) {
    return readOne<std::variant<R...>, R...>(m, args, home);
}

}  // namespace

// An empty result means that the method is not a work request. Bad arguments for a known method
// throw ArgumentError from its read, so a caller has to handle the two separately.
std::optional<WorkRequest> readWorkRequest(std::string_view m, const Arguments& args, const std::string& home) {
    return readAny(static_cast<WorkRequest*>(nullptr), m, args, &home);
}

// Passes no home folder, so the types in InfoRequest must be readable from the arguments alone.
std::optional<InfoRequest> readInfoRequest(std::string_view m, const Arguments& args) {
    return readAny(static_cast<InfoRequest*>(nullptr), m, args, nullptr);
}

// An answer that is already a wire value is moved through as it is; any other type goes to its own
// encode overload, so a new answer type without one fails to compile.
wire::Value encodeAnswer(Answer answer) {
    return std::visit(
        [](auto&& a) -> wire::Value {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, wire::Value>) return std::move(a);
            else return encode(a);
        },
        std::move(answer));
}

}  // namespace velarin::protocol
