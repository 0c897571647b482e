#include "host/scan/disk_analyzer.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <numeric>
#include <string_view>
#include <vector>

#include "host/platform/locations.h"
#include "host/platform/paths.h"
#include "host/scan/scan_report.h"
#include "host/scan/shared_count.h"
#include "host/scan/sizes.h"
#include "host/scan/walker.h"
#include "protocol/built_in_skips.h"

namespace velarin::scan {
namespace {

using wire::StandardCodec::Builder;
using wire::StandardCodec::Measure;

constexpr std::size_t kChildLimit = 40;
// Only a folder's 40 largest files can be among its 40 largest children: while it is listed it keeps at
// most twice that many, and the others only add to its totals.
constexpr std::size_t kLeafSlack = 2 * kChildLimit;
constexpr std::int64_t kProgressEvery = 2000;

using Folder = DiskUsageReport::Folder;

// The files of the folder a walking thread is listing. A folder is listed whole by one thread, in one
// go, so its files are gathered here and packed into the folder once its listing is over.
struct Gathered {
    std::vector<std::int64_t> sizes;
    std::vector<FileIdentity> identities;
    std::vector<std::uint32_t> nameStarts;
    std::string names;  // each followed by a NUL

    void add(std::string_view name, std::int64_t size, const FileIdentity& identity) {
        sizes.push_back(size);
        identities.push_back(identity);
        nameStarts.push_back(static_cast<std::uint32_t>(names.size()));
        names += name;
        names += '\0';
    }
    void clear() {
        sizes.clear();
        identities.clear();
        nameStarts.clear();
        names.clear();
    }
    // Keeps the kChildLimit largest files (ties: the first listed), in listing order; the others go to
    // the folder's trimmed totals. Only those can be among its kChildLimit largest children.
    void trim(Folder& folder) {
        if (sizes.size() <= kChildLimit) return;
        std::vector<std::uint32_t> order(sizes.size());
        std::iota(order.begin(), order.end(), 0u);
        std::nth_element(order.begin(), order.begin() + kChildLimit, order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
        });
        std::vector<bool> keep(sizes.size(), false);
        for (std::size_t i = 0; i < kChildLimit; ++i) keep[order[i]] = true;
        Gathered kept;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (keep[i]) {
                kept.add(std::string_view(names.data() + nameStarts[i]), sizes[i], identities[i]);
            } else {
                folder.trimmedBytes += sizes[i];
                folder.trimmedFiles += 1;
            }
        }
        std::swap(*this, kept);
    }
    // A folder without subfolders or late files is final once listed. When forty of its siblings known
    // to be final are each larger, it can never be among its parent's forty largest children and its
    // files are never shown: they are kept as totals only. Most folders of a broad tree end so.
    void dropIfNeverShown(Folder& folder, std::mutex& parentLock) {
        if (folder.parent == nullptr || folder.hasFolders || folder.hasLinked) return;
        std::int64_t size = folder.ownBytes + folder.trimmedBytes;
        for (std::int64_t s : sizes) size += s;
        std::vector<std::int64_t>& top = folder.parent->finalTop;
        const auto larger = std::greater<std::int64_t>();
        std::lock_guard lock(parentLock);
        if (top.size() == kChildLimit && top.front() > size) {
            for (std::int64_t s : sizes) folder.trimmedBytes += s;
            folder.trimmedFiles += static_cast<std::int64_t>(sizes.size());
            clear();
            return;
        }
        if (top.size() == kChildLimit) {
            if (size <= top.front()) return;
            std::pop_heap(top.begin(), top.end(), larger);
            top.pop_back();
        }
        top.push_back(size);
        std::push_heap(top.begin(), top.end(), larger);
    }
    // Packs what was gathered into the folder, after what it holds already.
    void packInto(Folder& folder) {
        if (folder.files.count() > 0) {
            Gathered all;
            folder.files.forEach([&](std::string_view name, std::int64_t size, const FileIdentity& id) { all.add(name, size, id); });
            for (std::size_t i = 0; i < sizes.size(); ++i)
                all.add(std::string_view(names.data() + nameStarts[i]), sizes[i], identities[i]);
            std::swap(*this, all);
        }
        trim(folder);
        folder.files.assign(sizes, identities, names);
        clear();
    }
};

// A file with several links, set aside until the walk is over: it counts once, where the first of its
// names in walk order lies, whichever thread met which name first.
struct Linked {
    FileId id;
    WalkOrder order;
    Folder* parent;
    bool ownNode;
    std::string name;
    std::int64_t size;
    FileIdentity identity;
};

// What one walking thread owns: the folders it created (a deque never moves them), the files of the
// folder it is listing, and the files below the deepest level it has counted but not yet added to their
// folder, which it adds once per folder.
struct alignas(64) WorkerState {
    std::deque<Folder> folders;
    std::vector<Linked> linked;
    Folder* listing = nullptr;
    Gathered gathered;
    Folder* pending = nullptr;
    std::int64_t pendingBytes = 0;
    std::int64_t pendingFiles = 0;

    void addFile(Folder* folder, std::string_view name, std::int64_t size, const FileIdentity& identity) {
        if (listing != folder) {
            seal();
            listing = folder;
        }
        gathered.add(name, size, identity);
        if (gathered.sizes.size() >= kLeafSlack) gathered.trim(*folder);
    }
    void seal() {
        if (listing == nullptr) return;
        gathered.dropIfNeverShown(*listing, parentLock(listing->parent));
        gathered.packInto(*listing);
        listing = nullptr;
    }
    // One of a few locks, chosen by the parent, for the parents' lists of final sizes.
    static std::mutex& parentLock(const Folder* parent) {
        static std::mutex locks[64];
        return locks[(reinterpret_cast<std::uintptr_t>(parent) / alignof(Folder)) % 64];
    }
    void countDeep(Folder* folder, std::int64_t bytes, std::int64_t files = 1) {
        if (pending != folder) {
            flush();
            pending = folder;
        }
        pendingBytes += bytes;
        pendingFiles += files;
    }
    void flush() {
        if (pending == nullptr) return;
        pending->deepBytes.fetch_add(pendingBytes, std::memory_order_relaxed);
        pending->deepFiles.fetch_add(pendingFiles, std::memory_order_relaxed);
        pending = nullptr;
        pendingBytes = pendingFiles = 0;
    }
};

// Sums every level into the levels above it, deepest first, without recursion.
void addUp(Folder& root, std::vector<WorkerState>& workers) {
    std::vector<Folder*> all;
    for (WorkerState& w : workers)
        for (Folder& f : w.folders) all.push_back(&f);
    std::sort(all.begin(), all.end(), [](const Folder* a, const Folder* b) { return a->level > b->level; });
    all.push_back(&root);
    for (Folder* f : all) {
        f->size += f->ownBytes + f->deepBytes.load(std::memory_order_relaxed) + f->trimmedBytes;
        f->fileCount += f->deepFiles.load(std::memory_order_relaxed) + f->trimmedFiles;
        f->files.forEach([f](std::string_view, std::int64_t size, const FileIdentity&) { f->size += size; });
        f->fileCount += static_cast<std::int64_t>(f->files.count());
        if (f->parent != nullptr) {
            f->parent->size += f->size;
            f->parent->fileCount += f->fileCount;
            f->parent->incomplete = f->parent->incomplete || f->incomplete;
        }
    }
}

// Adds each multiply linked file once, under the first of its names in walk order. Answers how many.
std::int64_t placeLinked(std::vector<WorkerState>& workers) {
    std::vector<Linked> all;
    for (WorkerState& w : workers) std::move(w.linked.begin(), w.linked.end(), std::back_inserter(all));
    std::sort(all.begin(), all.end(), [](const Linked& a, const Linked& b) {
        if (a.id.device != b.id.device) return a.id.device < b.id.device;
        if (a.id.inode != b.id.inode) return a.id.inode < b.id.inode;
        return a.order < b.order;
    });
    std::int64_t placed = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0 && all[i].id == all[i - 1].id) continue;
        Linked& file = all[i];
        ++placed;
        if (file.ownNode) {
            Gathered one;
            one.add(file.name, file.size, file.identity);
            one.packInto(*file.parent);
        } else {
            file.parent->deepBytes.fetch_add(file.size, std::memory_order_relaxed);
            file.parent->deepFiles.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return placed;
}

// Folders the analyser never enters: volumes mounted elsewhere, swap, devices, and on systems that have
// them the pseudo file systems, whose "files" (such as /proc/kcore) are not stored data.
std::vector<std::string> excludedPaths() {
    std::vector<std::string> paths;
    for (const protocol::BuiltInSkip& skip : protocol::kBuiltInSkips)
        if (skip.kind == protocol::BuiltInSkip::Kind::path && (skip.scans & protocol::skip::disk) != 0)
            paths.push_back(platform::systemPath(std::string(skip.pattern)));
    for (std::string& p : platform::pseudoFileSystemMounts()) paths.push_back(std::move(p));
    return paths;
}

struct RootExtras {
    bool cancelled;
    std::int64_t scanned;
    std::int64_t excluded;
    const Unreadable* unreadable;
};

// Writes the tree as nested node maps (keys in the encoding's order: children, files, isDir, name, path,
// size) with an explicit stack, so no depth of tree can exhaust the thread's stack. Each path is built
// while writing, from its parent's.
template <class Out>
class TreeWriter {
public:
    TreeWriter(Out& out, std::string rootPath) : out_(out), path_(std::move(rootPath)) {}

    void write(const Folder& root, const RootExtras* extras) {
        open(root, extras);
        while (!frames_.empty()) {
            Frame& top = frames_.back();
            if (top.next < top.kids.size()) {
                const Kid kid = top.kids[top.next++];
                appendName(kid.folder != nullptr ? std::string_view(kid.folder->name) : kid.name);
                if (kid.folder != nullptr) {
                    open(*kid.folder, nullptr);  // `top` is not used after this
                } else {
                    writeLeaf(kid.name, kid.size, kid.identity);
                    path_.resize(top.pathLength);
                }
                continue;
            }
            close(top);
            frames_.pop_back();
            if (!frames_.empty()) path_.resize(frames_.back().pathLength);
        }
    }

private:
    struct Kid {
        std::int64_t size;
        const Folder* folder;  // or a file:
        std::string_view name;
        FileIdentity identity;
    };
    struct Frame {
        const Folder* folder;
        const RootExtras* extras;
        std::vector<Kid> kids;  // the ones shown, largest first
        std::int64_t other;     // what the rest hold
        std::size_t next;
        std::size_t pathLength;
    };

    void appendName(std::string_view name) {
        if (path_ != "/") path_ += '/';
        path_ += name;
    }

    // Folders with files, then files; largest first, ties in the order of folder names, then of listing.
    static void shownChildren(const Folder& folder, Frame& frame) {
        std::vector<const Folder*> folders;
        for (const Folder* f = folder.firstChild; f != nullptr; f = f->nextSibling)
            if (f->fileCount > 0 || f->incomplete) folders.push_back(f);  // an unreadable folder is not known to be empty
        std::sort(folders.begin(), folders.end(), [](const Folder* a, const Folder* b) { return a->name < b->name; });
        std::vector<Kid>& kids = frame.kids;
        kids.reserve(folders.size() + folder.files.count());
        for (const Folder* f : folders) kids.push_back({f->size, f, {}, {}});
        folder.files.forEach([&kids](std::string_view name, std::int64_t size, const FileIdentity& id) {
            kids.push_back({size, nullptr, name, id});
        });
        std::stable_sort(kids.begin(), kids.end(), [](const Kid& a, const Kid& b) { return a.size > b.size; });
        frame.other = folder.trimmedBytes;
        for (std::size_t i = kChildLimit; i < kids.size(); ++i) frame.other += kids[i].size;
        if (kids.size() > kChildLimit) kids.resize(kChildLimit);
    }

    void open(const Folder& folder, const RootExtras* extras) {
        Frame frame{&folder, extras, {}, 0, 0, path_.size()};
        shownChildren(folder, frame);
        out_.beginMap((extras != nullptr ? 14 : 10) + (folder.incomplete ? 1 : 0));
        if (extras != nullptr) {
            out_.key("cancelled");
            out_.boolean(extras->cancelled);
        }
        out_.key("changedNs");
        out_.integer(folder.identity.changedNs);
        out_.key("children");
        out_.beginList(frame.kids.size() + (frame.other > 0 ? 1 : 0));
        frames_.push_back(std::move(frame));
    }

    void close(const Frame& frame) {
        if (frame.other > 0) writeOther(frame.other);
        out_.key("device");
        out_.integer(frame.folder->identity.device);
        if (frame.extras != nullptr) {
            out_.key("excluded");
            out_.integer(frame.extras->excluded);
        }
        out_.key("files");
        out_.integer(frame.folder->fileCount);
        if (frame.folder->incomplete) {
            out_.key("incomplete");
            out_.boolean(true);
        }
        out_.key("inode");
        out_.integer(frame.folder->identity.inode);
        out_.key("isDir");
        out_.boolean(true);
        out_.key("modifiedNs");
        out_.integer(frame.folder->identity.modifiedNs);
        out_.key("name");
        out_.string(frame.folder->name);
        out_.key("path");
        out_.string(path_);
        if (frame.extras != nullptr) {
            out_.key("scanned");
            out_.integer(frame.extras->scanned);
        }
        out_.key("size");
        out_.integer(frame.folder->size);
        if (frame.extras != nullptr) writeUnreadable(*frame.extras->unreadable);
    }

    // The shape unreadableValue gives.
    void writeUnreadable(const Unreadable& unreadable) {
        out_.key("unreadable");
        out_.beginMap(2);
        out_.key("count");
        out_.integer(unreadable.count);
        out_.key("paths");
        out_.beginList(unreadable.first.size());
        for (const Unreadable::Folder& f : unreadable.first) {
            out_.beginMap(2);
            out_.key("error");
            out_.string(errorText(f.error));
            out_.key("path");
            out_.string(f.path);
        }
    }

    void writeLeaf(std::string_view name, std::int64_t size, const FileIdentity& id) {
        out_.beginMap(10);
        out_.key("changedNs");
        out_.integer(id.changedNs);
        out_.key("children");
        out_.beginList(0);
        out_.key("device");
        out_.integer(id.device);
        out_.key("files");
        out_.integer(1);
        out_.key("inode");
        out_.integer(id.inode);
        out_.key("isDir");
        out_.boolean(false);
        out_.key("modifiedNs");
        out_.integer(id.modifiedNs);
        out_.key("name");
        out_.string(name);
        out_.key("path");
        out_.string(path_);
        out_.key("size");
        out_.integer(size);
    }

    // The children that did not make the cut, as one node.
    void writeOther(std::int64_t size) {
        out_.beginMap(7);
        out_.key("children");
        out_.beginList(0);
        out_.key("files");
        out_.integer(0);
        out_.key("isDir");
        out_.boolean(false);
        out_.key("isOther");
        out_.boolean(true);
        out_.key("name");
        out_.string("\u2026");
        out_.key("path");
        out_.string("");
        out_.key("size");
        out_.integer(size);
    }

    Out& out_;
    std::string path_;
    std::vector<Frame> frames_;
};

// The answer, measured first and then written into a buffer of exactly its size.
wire::Value encodeTree(const Folder& root, const std::string& rootPath, const RootExtras* extras) {
    Measure measure;
    TreeWriter<Measure>(measure, rootPath).write(root, extras);
    Builder builder(measure.size());
    TreeWriter<Builder>(builder, rootPath).write(root, extras);
    return std::move(builder).finish();
}

}  // namespace

DiskUsageReport::Files::~Files() = default;

std::int64_t DiskUsageReport::Files::size(std::uint32_t i) const {
    std::int64_t size = 0;
    std::memcpy(&size, block_.get() + i * sizeof(std::int64_t), sizeof size);
    return size;
}

FileIdentity DiskUsageReport::Files::identity(std::uint32_t i) const {
    FileIdentity id;
    std::memcpy(&id, block_.get() + count_ * sizeof(std::int64_t) + i * sizeof(FileIdentity), sizeof id);
    return id;
}

void DiskUsageReport::Files::assign(const std::vector<std::int64_t>& sizes, const std::vector<FileIdentity>& identities,
                                    std::string_view names) {
    const std::size_t sizeBytes = sizes.size() * sizeof(std::int64_t);
    const std::size_t identityBytes = identities.size() * sizeof(FileIdentity);
    block_.reset();
    count_ = static_cast<std::uint32_t>(sizes.size());
    if (count_ == 0) return;
    block_ = std::make_unique_for_overwrite<char[]>(sizeBytes + identityBytes + names.size());
    std::memcpy(block_.get(), sizes.data(), sizeBytes);
    std::memcpy(block_.get() + sizeBytes, identities.data(), identityBytes);
    std::memcpy(block_.get() + sizeBytes + identityBytes, names.data(), names.size());
}

std::variant<DiskUsageReport, int> measureDiskUsage(const std::string& rootAsGiven, std::int64_t depthAsked,
                                                    OperationContext& context, std::shared_ptr<const Exclusions> exclude) {
    const std::int64_t depth = std::min(depthAsked, kMaxTreeDepth);
    DiskUsageReport report;
    report.rootPath = platform::resolvedPath(rootAsGiven);
    Folder& tree = *report.root;
    tree.name = platform::lastPathComponent(rootAsGiven);
    if (tree.name.empty()) tree.name = rootAsGiven;

    // Each folder's entries reach the node of that folder (or, below `depth`, of its ancestor at level
    // `depth`) as the folder's data.
    const std::vector<std::string> excluded = excludedPaths();
    const int threads = Walker::defaultThreads();
    SharedCount counted(threads, kProgressEvery);
    std::vector<WorkerState> workers(static_cast<std::size_t>(threads));
    Walker walker({.exclude = std::move(exclude),
                   .cancelled = [&context] { return context.isCancelled(); },
                   .threads = threads,
                   .rootData = &tree,
                   .unreadable = [](const std::string&, int, void* data) { static_cast<Folder*>(data)->incomplete = true; },
                   // A folder's own blocks (its listing) are space too, as du counts them: its node's, or
                   // below the deepest level its ancestor's.
                   .opened = [&workers](const struct stat& st, int level, void* data, int worker) {
                       auto* node = static_cast<Folder*>(data);
                       if (node->level == level) {
                           node->ownBytes += allocatedBytes(st);
                           node->identity = identityOf(st);
                       }
                       else workers[static_cast<std::size_t>(worker)].countDeep(node, allocatedBytes(st), 0);
                   }});
    bool walked = walker.walk(report.rootPath, [&](WalkEntry& entry) {
        auto* parent = static_cast<Folder*>(entry.folderData());
        WorkerState& mine = workers[static_cast<std::size_t>(entry.worker())];
        const bool ownNode = entry.depth() <= depth;
        if (entry.type() == EntryType::Directory) {
            if (ownNode) parent->hasFolders = true;
            if (std::find(excluded.begin(), excluded.end(), entry.path()) != excluded.end())
                return Walker::Step::SkipChildren;
            if (ownNode) {
                Folder& folder = mine.folders.emplace_back();
                folder.name = std::string(entry.name());
                folder.parent = parent;
                folder.level = entry.depth();
                folder.nextSibling = parent->firstChild;  // only this thread lists `parent`
                parent->firstChild = &folder;
                entry.attach(&folder);
            }
            return Walker::Step::Continue;
        }
        if (entry.type() != EntryType::File) return Walker::Step::Continue;
        const struct stat* st = entry.stat();
        if (st == nullptr || !S_ISREG(st->st_mode)) return Walker::Step::Continue;

        const std::int64_t size = allocatedBytes(*st);
        if (st->st_nlink > 1) {
            if (ownNode) parent->hasLinked = true;
            mine.linked.push_back(
                {{st->st_dev, st->st_ino}, entry.order(), parent, ownNode, std::string(entry.name()), size, identityOf(*st)});
            return Walker::Step::Continue;
        }
        if (ownNode) mine.addFile(parent, entry.name(), size, identityOf(*st));
        else mine.countDeep(parent, size);
        if (std::int64_t passed = counted.add(entry.worker(), size))
            context.progress("disk", entry.path(), passed, counted.bytes(), false);
        return Walker::Step::Continue;
    });
    for (WorkerState& w : workers) {
        w.seal();
        w.flush();
    }
    if (!walked) return walker.rootError();
    placeLinked(workers);

    addUp(tree, workers);
    for (WorkerState& w : workers) report.folders.push_back(std::move(w.folders));
    context.progress("disk", "", tree.fileCount, tree.size, true);
    report.cancelled = context.isCancelled();
    report.scanned = tree.fileCount;
    report.excluded = walker.excluded();
    report.unreadable = walker.unreadable();
    return report;
}

wire::Value diskUsageAnswer(const DiskUsageReport& report) {
    const RootExtras extras{report.cancelled, report.scanned, report.excluded, &report.unreadable};
    return encodeTree(*report.root, report.rootPath, &extras);
}

protocol::CompactDiskUsage analyzeDisk(const std::string& root, std::int64_t depth, OperationContext& context,
                                       std::shared_ptr<const Exclusions> exclude) {
    std::variant<DiskUsageReport, int> found = measureDiskUsage(root, depth, context, std::move(exclude));
    if (const int* error = std::get_if<int>(&found)) return rootError(root, *error);
    return protocol::Compact<protocol::DiskUsage>(
        std::make_shared<const DiskUsageReport>(std::move(std::get<DiskUsageReport>(found))), &diskUsageAnswer);
}

}  // namespace velarin::scan
