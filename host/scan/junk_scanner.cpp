#include "host/scan/junk_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/paths.h"
#include "host/platform/protected_paths.h"
#include "host/scan/live_files.h"
#include "host/scan/scan_report.h"
#include "host/scan/sizes.h"
#include "host/scan/walker.h"

namespace velarin::scan {
namespace {

constexpr std::int64_t kIdleSeconds = 24 * 60 * 60;

bool readable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0; }

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string quoted(const std::string& path) { return "“" + path + "”"; }

// `path` without trailing slashes, which would make lstat() follow a link at the end.
std::string bare(const std::string& path) {
    std::size_t end = path.find_last_not_of('/');
    return end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A root of the table as this scan uses it: checked, resolved and looked at once.
struct PreparedRoot {
    const platform::JunkCategory* category = nullptr;
    const platform::JunkRoot* given = nullptr;
    std::string path;  // resolved: no link in it
    struct stat st {};
    bool lists = false;  // its children are the items (else it is one item as a whole)
};

}  // namespace

// The table's roots after the checks, and the rules that make an entry below one of them an item.
class JunkRules {
public:
    JunkRules(const platform::JunkLocations& locations, const std::string& home, std::int64_t now,
              std::function<bool()> cancelled)
        : home_(home), now_(now != 0 ? now : static_cast<std::int64_t>(::time(nullptr))), cancelled_(std::move(cancelled)) {
        prepare(locations);
    }

    const std::vector<PreparedRoot>& roots() const { return roots_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Folders that could not be read, so that what they hold is not listed.
    Unreadable& unreadable() { return unreadable_; }

    // True when the look at a regular file opens it (some process could not be looked into, and the lock
    // table was read): a file that cannot be read is then in use, and not listed.
    bool opensEveryFile() {
        if (!openFiles_) openFiles_ = OpenFiles::read();
        return openFiles_->opaqueProcesses() > 0 && openFiles_->leasesKnown();
    }

    bool inUse(const std::string& path) {
        if (!openFiles_) openFiles_ = OpenFiles::read();
        return lookAtItem(path, *openFiles_, cancelled_).inUse;
    }

    // A listed child that is, or holds, another root (of any category) is left to that root.
    bool coversAnotherRoot(const std::string& child, const std::string& listedRoot) const {
        const std::string prefix = child + "/";
        return std::any_of(allRoots_.begin(), allRoots_.end(), [&](const std::string& r) {
            return r != listedRoot && (r == child || r.starts_with(prefix));
        });
    }

    // Why the entry at `path` (named `name` in its folder, `own` its attributes, not following a link)
    // below `root` is no item; nothing when it is one. `lockedInside` tells whether only an administrator
    // could remove all of it.
    // With `look`, the look at an item that is no folder also measures it (see lookAndMeasure).
    std::optional<std::string> refusal(const PreparedRoot& root, const std::string& path, std::string_view name,
                                       const struct stat& own, bool* needsAdmin = nullptr, ItemLook* look = nullptr,
                                       int folderFd = -1) {
        using platform::JunkRule;
        const JunkRule rule = root.given->rule;
        if (name == "lost+found") return "is the file system's own recovery folder";
        if (isMountPoint(path, own)) return "is a mount point";
        const bool link = S_ISLNK(own.st_mode);
        switch (rule) {
            case JunkRule::plain:
                break;
            case JunkRule::rotatedLogs: {
                if (!S_ISREG(own.st_mode) || !isRotatedLogName(name)) return "is no rotated log";
                UniqueFd folder(::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!folder || !rotationEvident(folder.get(), name))
                    return "is numbered like a rotated log, but no rotation made it (its live file is not beside it)";
                break;
            }
            case JunkRule::oldFiles:
                if (!S_ISREG(own.st_mode) || name.size() <= 4 || !name.ends_with(".old")) return "is no old log";
                break;
            case JunkRule::packageArchive:
                if (!S_ISREG(own.st_mode) || name.size() <= 4 || !name.ends_with(".deb")) return "is no package archive";
                break;
            case JunkRule::packagePartial:
                if (!S_ISREG(own.st_mode)) return "is no partial download";
                break;
            case JunkRule::systemCache:
                if (link || !platform::isRebuiltSystemCache(name)) return "is no cache the system rebuilds on demand";
                break;
            case JunkRule::idleTemp:
                // Another user's file would reach the privileged retry; a live one would break its program.
                if (own.st_uid != effectiveUser() || link || S_ISSOCK(own.st_mode) || S_ISFIFO(own.st_mode) ||
                    isSessionTempName(name))
                    return "belongs to the session, the system or another user";
                break;
        }
        if (rule == JunkRule::packageArchive || rule == JunkRule::packagePartial || rule == JunkRule::systemCache) {
            if (!packageManager_) packageManager_ = packageManagerState();
            if (*packageManager_ == PackageManager::Busy) return "is left alone while the package manager works";
            if (*packageManager_ == PackageManager::Unknown)
                return "is left alone: whether the package manager works could not be read";
        }
        if (!openFiles_) openFiles_ = OpenFiles::read();
        // A file is looked at and measured at once. A folder is looked through whole first and then
        // measured, so that a cancel cuts short only a measurement, whose part is still reported.
        ItemLook measured;
        if (look != nullptr && !S_ISDIR(own.st_mode)) {
            const std::string entry(name);
            measured = lookAndMeasure(path, own, *openFiles_, folderFd, entry.c_str());
        } else {
            measured.use = lookAtItem(path, *openFiles_, cancelled_);
            measured.size = -1;  // not measured
        }
        const ItemUse& use = measured.use;
        if (look != nullptr) *look = std::move(measured);
        if (!use.unreadable.empty()) unreadable_.add({use.unreadable, EACCES, {}});
        if (use.inUse) return "is in use by a running program, or holds something that could not be looked at";
        if (rule == JunkRule::idleTemp && use.newest >= now_ - kIdleSeconds) return "was used within the last day";
        if (needsAdmin != nullptr) *needsAdmin = use.lockedInside || !removableFrom(parentOf(path), own);
        return std::nullopt;
    }

private:
    // Whether this user may remove an entry (attributes `own`) from `folder`. What the folder allows is
    // asked once per folder: a root's children all lie in it.
    bool removableFrom(const std::string& folder, const struct stat& own) {
        if (effectiveUser() == 0) return true;
        if (folder != folderAsked_) {
            struct stat st {};
            folderAsked_ = folder;
            folderWritable_ = ::stat(folder.c_str(), &st) == 0 && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
            folderSticky_ = (st.st_mode & S_ISVTX) != 0;
        }
        // In a sticky folder (/tmp) only the owner removes an entry.
        return folderWritable_ && (!folderSticky_ || own.st_uid == effectiveUser());
    }
    // Who the scan runs as, asked once: it is asked of every item.
    uid_t effectiveUser() const { return user_; }
    const uid_t user_ = ::geteuid();
    std::string folderAsked_;
    bool folderWritable_ = false;
    bool folderSticky_ = false;

    // Why a folder the environment chose must not be looked in; nothing when it may.
    std::optional<std::string> baseProblem(const platform::ChosenBase& base) {
        const std::string resolved = platform::resolvedPath(base.path);
        if (!base.usual.empty() && resolved == platform::resolvedPath(base.usual)) return std::nullopt;
        const std::string home = platform::resolvedPath(home_);
        if (resolved == "/") return "the file-system root";
        if (resolved == home) return "the home folder";
        if (home.starts_with(resolved + "/")) return "a folder that holds the home folder";
        if (!protectedPaths_) protectedPaths_.emplace(false);
        if (protectedPaths_->contains(resolved)) return "a protected folder";
        return std::nullopt;
    }

    void warn(std::string text) {
        if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end()) warnings_.push_back(std::move(text));
    }

    void prepare(const platform::JunkLocations& locations) {
        std::vector<PreparedRoot> candidates;
        std::map<std::string, std::optional<std::string>> bases;  // variable → its problem, asked once
        for (const platform::JunkCategory& category : locations.categories) {
            for (const platform::JunkRoot& given : category.roots) {
                if (!given.base.variable.empty()) {
                    auto [at, fresh] = bases.try_emplace(given.base.variable);
                    if (fresh) at->second = baseProblem(given.base);
                    if (at->second) {
                        warn("$" + given.base.variable + " is " + quoted(given.base.path) + ", " + *at->second +
                             "; nothing in it is listed.");
                        continue;
                    }
                    // Nor is a folder reached through a link there (~/.cache pointing at the user's files).
                    if (struct stat base {}; ::lstat(bare(given.base.path).c_str(), &base) == 0 && S_ISLNK(base.st_mode)) {
                        warn(quoted(given.base.path) + " is a symbolic link; the scan does not follow it.");
                        continue;
                    }
                }
                struct stat own {};
                if (::lstat(bare(given.path).c_str(), &own) != 0) continue;
                if (S_ISLNK(own.st_mode)) {
                    // A link would offer whatever it points to, anywhere, as junk.
                    struct stat target {};
                    if (::stat(given.path.c_str(), &target) == 0)
                        warn(quoted(given.path) + " is a symbolic link; the scan does not follow it.");
                    continue;
                }
                PreparedRoot root;
                root.category = &category;
                root.given = &given;
                // The folders above may be links (a dotfiles manager's); the root itself is not.
                root.path = platform::resolvedPath(given.path);
                if (::lstat(root.path.c_str(), &root.st) != 0 || S_ISLNK(root.st.st_mode)) continue;
                const bool isDir = S_ISDIR(root.st.st_mode);
                root.lists = isDir && given.rule != platform::JunkRule::rotatedLogs &&
                             (category.listChildren || given.rule != platform::JunkRule::plain);
                if (given.rule != platform::JunkRule::plain && !isDir) continue;
                candidates.push_back(std::move(root));
            }
        }
        // The same folder reached as two roots is listed once: by the root the table fixes rather than one
        // the environment chose, else by the first.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const PreparedRoot& c = candidates[i];
            auto same = [&c](const PreparedRoot& other) {
                return other.st.st_dev == c.st.st_dev && other.st.st_ino == c.st.st_ino;
            };
            const bool chosen = !c.given->base.variable.empty();
            const PreparedRoot* first = nullptr;
            for (std::size_t j = 0; j < candidates.size() && first == nullptr; ++j) {
                if (j == i || !same(candidates[j])) continue;
                const bool otherChosen = !candidates[j].given->base.variable.empty();
                if ((chosen && !otherChosen) || (chosen == otherChosen && j < i)) first = &candidates[j];
            }
            allRoots_.push_back(c.path);
            if (first != nullptr) {
                warn(quoted(c.given->path) + " is the same folder as " + quoted(first->given->path) +
                     "; it is listed once.");
                continue;
            }
            roots_.push_back(c);
        }
    }

    const std::string home_;
    const std::int64_t now_;
    std::function<bool()> cancelled_;
    std::vector<PreparedRoot> roots_;
    std::vector<std::string> allRoots_;
    std::vector<std::string> warnings_;
    std::optional<OpenFiles> openFiles_;
    std::optional<PackageManager> packageManager_;
    std::optional<platform::ProtectedPaths> protectedPaths_;
    Unreadable unreadable_;
};

namespace {

class JunkScan {
public:
    JunkScan(const platform::JunkLocations& locations, const std::string& home, OperationContext& context,
             std::int64_t now, std::shared_ptr<const Exclusions> exclude)
        : locations_(locations), home_(home), context_(context),
          rules_(locations, home, now, [&context] { return context.isCancelled(); }), exclude_(std::move(exclude)) {}

    protocol::ScanJunkAnswer run() {
        protocol::ScanJunkAnswer answer;
        for (const platform::JunkCategory& category : locations_.categories) {
            if (cancelled()) break;
            items_.clear();
            categorySize_ = 0;
            if (category.id == "localization") searchTranslations();
            else walkRoots(category);
            sortBySizeDescending(items_);
            totalCount_ += static_cast<std::int64_t>(items_.size());
            totalBytes_ += categorySize_;
            answer.categories.push_back({category.id, categorySize_, std::move(items_)});
        }
        context_.progress("junk", "", totalCount_, totalBytes_, true);
        answer.total = totalBytes_;
        answer.count = totalCount_;
        answer.warnings = rules_.warnings();
        answer.unreadable = unreadableOf(rules_.unreadable());
        answer.excluded = excluded_;
        answer.cancelled = cancelled();
        return answer;
    }

private:
    bool cancelled() const { return context_.isCancelled(); }

    // The item's size, or 0 when the user's exclusions leave it out: itself, a folder above it, or anything
    // inside it, since cleaning an item removes it whole.
    std::int64_t measure(const std::string& path) {
        if (leftOut(path)) return 0;
        std::int64_t inside = 0;
        const std::int64_t size = sizeOf(path, [this] { return cancelled(); }, &rules_.unreadable(), exclude_, &inside);
        excluded_ += inside;
        return inside > 0 ? 0 : size;
    }

    // The size a look measured, or, when it did not (a folder), this measure of `path`.
    std::int64_t measured(ItemLook& look, const std::string& path) {
        return look.size < 0 ? measure(path) : look.size;
    }

    // Counts the item as excluded when the user's exclusions cover it.
    bool leftOut(const std::string& path) {
        if (!exclude_ || !exclude_->covers(path)) return false;
        ++excluded_;
        return true;
    }

    void add(const std::string& path, std::string name, std::int64_t size, bool isDir, std::int64_t modified,
             const struct stat& own, bool needsAdmin) {
        categorySize_ += size;
        protocol::FileItem& item = items_.emplace_back();
        item.path = path;
        item.name = std::move(name);
        item.size = size;
        item.isDir = isDir;
        item.modified = modified;
        item.device = static_cast<std::int64_t>(own.st_dev);
        item.inode = static_cast<std::int64_t>(own.st_ino);
        item.needsAdmin = needsAdmin;
        using Key = protocol::FileItem::Key;
        item.keys = Key::kIsDir | Key::kModified | Key::kDevice | (needsAdmin ? Key::kNeedsAdmin : 0u);
        context_.progress("junk", path, totalCount_ + static_cast<std::int64_t>(items_.size()),
                          totalBytes_ + categorySize_, false);
    }

    void walkRoots(const platform::JunkCategory& category) {
        for (const PreparedRoot& root : rules_.roots()) {
            if (root.category != &category) continue;
            if (cancelled()) return;
            if (!readable(root.path)) {
                rules_.unreadable().add({root.path, EACCES, {}});
                continue;
            }
            if (root.given->rule == platform::JunkRule::rotatedLogs) {
                findRotatedLogs(root);
                continue;
            }
            if (root.lists) {
                if (leftOut(root.path)) continue;
                listChildren(root);
                continue;
            }
            bool needsAdmin = false;
            ItemLook look;
            if (rules_.refusal(root, root.path, platform::lastPathComponent(root.path), root.st, &needsAdmin, &look))
                continue;
            if (look.size >= 0 && leftOut(root.path)) continue;
            std::int64_t size = measured(look, root.path);
            if (size <= 0) continue;
            const std::string& given = root.given->path;
            std::string name = given.starts_with(home_) ? "~" + given.substr(home_.size()) : given;
            add(root.path, std::move(name), size, S_ISDIR(root.st.st_mode), 0, root.st, needsAdmin);
        }
    }

    void listChildren(const PreparedRoot& root) {
        std::optional<std::vector<std::string>> names = platform::namesIn(root.path);
        if (!names) return;
        // Each child is reached from its open folder, not by its whole path again.
        UniqueFd folder(::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) return;
        items_.reserve(items_.size() + names->size());  // a cache folder may hold tens of thousands
        for (const std::string& name : *names) {
            if (cancelled()) return;
            std::string child = root.path + "/" + name;
            if (rules_.coversAnotherRoot(child, root.path)) continue;
            if (leftOut(child)) continue;
            struct stat own {};
            if (::fstatat(folder.get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // A file the look will open to ask the kernel about it says there whether it can be read.
            if (!(S_ISREG(own.st_mode) && rules_.opensEveryFile()) && ::faccessat(folder.get(), name.c_str(), R_OK, AT_EACCESS) != 0)
                continue;
            bool needsAdmin = false;
            ItemLook look;
            if (rules_.refusal(root, child, name, own, &needsAdmin, &look, folder.get())) continue;
            std::int64_t size = measured(look, child);
            if (size <= 0) continue;
            add(child, name, size, S_ISDIR(own.st_mode), modificationTime(own), own, needsAdmin);
        }
    }

    // Rotated and archived logs anywhere below the root: files only, never a live log, never a folder.
    void findRotatedLogs(const PreparedRoot& root) {
        struct Found {
            std::string path;
            std::string name;
        };
        std::vector<Found> found;
        if (leftOut(root.path)) return;
        Walker::Options options;
        options.cancelled = [this] { return cancelled(); };
        options.exclude = exclude_;
        Walker walker(options);
        walker.walk(root.path, [&found, this](WalkEntry& entry) {
            if (entry.type() == EntryType::Directory) {
                // Another category's root is that category's; the recovery folder is nobody's.
                return rules_.coversAnotherRoot(entry.path(), "") || entry.name() == "lost+found"
                           ? Walker::Step::SkipChildren
                           : Walker::Step::Continue;
            }
            if (entry.type() == EntryType::File && isRotatedLogName(entry.name()))
                found.push_back({entry.path(), std::string(entry.name())});
            return Walker::Step::Continue;
        });
        excluded_ += walker.excluded();
        for (const Found& f : found) {
            if (cancelled()) return;
            struct stat own {};
            if (::lstat(f.path.c_str(), &own) != 0) continue;
            bool needsAdmin = false;
            if (rules_.refusal(root, f.path, f.name, own, &needsAdmin)) continue;
            std::int64_t size = measure(f.path);
            if (size <= 0) continue;
            add(f.path, f.path.substr(root.path.size() + 1), size, false, modificationTime(own), own, needsAdmin);
        }
    }

    // Other-language resources inside the application bundles of the application folders.
    void searchTranslations() {
        for (const std::string& folder : locations_.applicationFolders) {
            std::optional<std::vector<std::string>> apps = platform::namesIn(folder);
            if (!apps) continue;
            for (const std::string& app : *apps) {
                if (!endsWith(app, ".app")) continue;
                if (cancelled()) break;
                const std::string resources = platform::resolvedPath(folder + "/" + app + "/Contents/Resources");
                std::optional<std::vector<std::string>> entries = platform::namesIn(resources);
                if (!entries) continue;
                for (const std::string& entry : *entries) {
                    if (!endsWith(entry, ".lproj")) continue;
                    std::string lang = entry.substr(0, entry.size() - 6);
                    std::transform(lang.begin(), lang.end(), lang.begin(),
                                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                    if (locations_.sparedLanguages.contains(lang)) continue;
                    const std::string path = resources + "/" + entry;
                    struct stat own {};
                    if (::lstat(path.c_str(), &own) != 0 || rules_.inUse(path)) continue;
                    std::int64_t size = measure(path);
                    if (size <= 0) continue;
                    add(path, app + " \u00b7 " + entry, size, true, 0, own, false);
                }
            }
        }
    }

    const platform::JunkLocations& locations_;
    const std::string& home_;
    OperationContext& context_;
    JunkRules rules_;
    std::shared_ptr<const Exclusions> exclude_;
    std::int64_t excluded_ = 0;
    std::vector<protocol::FileItem> items_;
    std::int64_t categorySize_ = 0;
    std::int64_t totalCount_ = 0;
    std::int64_t totalBytes_ = 0;
};

}  // namespace

protocol::ScanJunkAnswer scanJunk(const platform::JunkLocations& locations, const std::string& home,
                                  OperationContext& context, std::int64_t now, std::shared_ptr<const Exclusions> exclude) {
    return JunkScan(locations, home, context, now, std::move(exclude)).run();
}

protocol::ScanJunkAnswer scanJunk(OperationContext& context, std::shared_ptr<const Exclusions> exclude) {
    const std::string home = platform::homeDirectory();
    return scanJunk(platform::junkLocations(home, platform::temporaryDirectory(), platform::userCacheDirectory(home)),
                    home, context, 0, std::move(exclude));
}

JunkRecheck::JunkRecheck(platform::JunkLocations locations, const std::string& home, std::int64_t now,
                         std::function<bool()> cancelled)
    : locations_(std::move(locations)),
      rules_(std::make_unique<JunkRules>(locations_, home, now, std::move(cancelled))) {}

JunkRecheck::~JunkRecheck() = default;

std::unique_ptr<JunkRecheck> JunkRecheck::forCurrentUser(std::function<bool()> cancelled) {
    const std::string home = platform::homeDirectory();
    return std::make_unique<JunkRecheck>(
        platform::junkLocations(home, platform::temporaryDirectory(), platform::userCacheDirectory(home)), home, 0,
        std::move(cancelled));
}

std::optional<std::string> JunkRecheck::refusal(const ScannedItem& scanned, const std::string& path,
                                                const struct stat& st) {
    const std::string what = quoted(path);
    if (static_cast<std::int64_t>(st.st_dev) != scanned.device || static_cast<std::int64_t>(st.st_ino) != scanned.inode)
        return what + " is no longer the item that was scanned and was not deleted.";
    const std::string parent = parentOf(path);
    const std::string name = platform::lastPathComponent(path);
    for (const PreparedRoot& root : rules_->roots()) {
        const bool owns = root.lists ? parent == root.path && !rules_->coversAnotherRoot(path, root.path)
                          : root.given->rule == platform::JunkRule::rotatedLogs
                              ? path.starts_with(root.path + "/")
                              : path == root.path;
        if (!owns) continue;
        if (root.given->rule == platform::JunkRule::rotatedLogs && path.find("/lost+found/") != std::string::npos)
            return what + " lies in a recovery folder; it was not deleted.";
        if (std::optional<std::string> why = rules_->refusal(root, path, name, st))
            return what + " " + *why + "; it was not deleted.";
        return std::nullopt;
    }
    return what + " no longer lies where the junk scan looks and was not deleted.";
}

}  // namespace velarin::scan
