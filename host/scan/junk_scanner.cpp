#include "host/scan/junk_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cctype>
#include <optional>
#include <vector>

#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/paths.h"
#include "host/scan/live_files.h"
#include "host/scan/sizes.h"
#include "host/scan/walker.h"

namespace velarin::scan {
namespace {

bool readable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0; }

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

class JunkScan {
public:
    JunkScan(const platform::JunkLocations& locations, const std::string& home, OperationContext& context,
             std::int64_t now)
        : locations_(locations), home_(home), context_(context),
          now_(now != 0 ? now : static_cast<std::int64_t>(::time(nullptr))) {
        // Every root resolved once, so that no reported path has a link in its parent chain and the
        // overlap test compares like with like.
        for (const auto& category : locations.categories)
            for (const platform::JunkRoot& root : category.roots) allRoots_.push_back(platform::resolvedPath(root.path));
    }

    wire::Value run() {
        wire::List categories;
        for (const platform::JunkCategory& category : locations_.categories) {
            if (cancelled()) break;
            items_.clear();
            categorySize_ = 0;
            if (category.id == "localization") searchTranslations();
            else walkRoots(category);
            sortBySizeDescending(items_);
            totalCount_ += static_cast<std::int64_t>(items_.size());
            totalBytes_ += categorySize_;
            categories.push_back(wire::Map{{"id", category.id}, {"size", categorySize_}, {"items", std::move(items_)}});
        }
        context_.progress("junk", "", totalCount_, totalBytes_, true);
        return wire::Map{{"categories", std::move(categories)},
                         {"total", totalBytes_},
                         {"count", totalCount_},
                         {"cancelled", cancelled()}};
    }

private:
    bool cancelled() const { return context_.isCancelled(); }

    std::int64_t measure(const std::string& path) const {
        return sizeOf(path, [this] { return cancelled(); });
    }

    void add(const std::string& path, std::string name, std::int64_t size, bool isDir, std::int64_t modified) {
        categorySize_ += size;
        items_.push_back(wire::Map{{"path", path}, {"name", std::move(name)}, {"size", size}, {"isDir", isDir},
                                   {"modified", modified}});
        context_.progress("junk", path, totalCount_ + static_cast<std::int64_t>(items_.size()),
                          totalBytes_ + categorySize_, false);
    }

    // A listed child that is, or holds, a root of any category (other than the root being listed) is
    // left to that root.
    bool coversAnotherRoot(const std::string& child, const std::string& listedRoot) const {
        const std::string prefix = child + "/";
        return std::any_of(allRoots_.begin(), allRoots_.end(), [&](const std::string& r) {
            return r != listedRoot && (r == child || r.starts_with(prefix));
        });
    }

    void walkRoots(const platform::JunkCategory& category) {
        for (const platform::JunkRoot& given : category.roots) {
            if (cancelled()) return;
            const std::string root = platform::resolvedPath(given.path);
            struct stat st {};
            if (::stat(root.c_str(), &st) != 0) continue;
            const bool isDir = S_ISDIR(st.st_mode);
            // A file root that is a link would offer whatever it points to, anywhere, as junk.
            struct stat own {};
            if (!isDir && ::lstat(given.path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) continue;
            if (!readable(root)) continue;
            if (given.rule == platform::JunkRule::rotatedLogs) {
                if (isDir) findRotatedLogs(root);
                continue;
            }
            if (given.rule != platform::JunkRule::plain) {
                if (isDir && rootAllowed(given.rule)) listChildren(root, given.rule);
                continue;
            }
            if (category.listChildren && isDir) {
                listChildren(root, given.rule);
                continue;
            }
            std::int64_t size = measure(root);
            if (size <= 0) continue;
            std::string name = given.path.starts_with(home_) ? "~" + given.path.substr(home_.size()) : given.path;
            add(root, std::move(name), size, isDir, 0);
        }
    }

    // The package manager's folders are left alone while it works on them.
    bool rootAllowed(platform::JunkRule rule) {
        using platform::JunkRule;
        if (rule != JunkRule::packageArchive && rule != JunkRule::packagePartial && rule != JunkRule::systemCache)
            return true;
        if (!packageManagerBusy_) packageManagerBusy_ = packageManagerBusy();
        return !*packageManagerBusy_;
    }

    // Whether the child `name`, whose attributes (not following a link) are `st`, is an item under `rule`.
    bool picked(platform::JunkRule rule, const std::string& child, std::string_view name, const struct stat& st) {
        using platform::JunkRule;
        switch (rule) {
            case JunkRule::plain:
            case JunkRule::rotatedLogs:
                return true;
            case JunkRule::oldFiles:
                return S_ISREG(st.st_mode) && name.size() > 4 && name.ends_with(".old");
            case JunkRule::packageArchive:
                return S_ISREG(st.st_mode) && name.size() > 4 && name.ends_with(".deb");
            case JunkRule::packagePartial:
                return S_ISREG(st.st_mode);
            case JunkRule::systemCache:
                return !S_ISLNK(st.st_mode) && name != "debconf" && name != "ldconfig" && name != "private" &&
                       name != "lock" && !name.ends_with(".lock");
            case JunkRule::idleTemp: {
                // Another user's file would reach the privileged retry; a live one would break its program.
                if (st.st_uid != ::geteuid() || S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISLNK(st.st_mode) ||
                    scan::isSessionTempName(name))
                    return false;
                if (!openFiles_) openFiles_ = OpenFiles::read();
                const TempUse use = lookAtTempItem(child, *openFiles_, [this] { return cancelled(); });
                return !use.inUse && use.newest < now_ - kIdleSeconds;
            }
        }
        return false;
    }

    void listChildren(const std::string& root, platform::JunkRule rule) {
        std::optional<std::vector<std::string>> names = platform::namesIn(root);
        if (!names) return;
        for (const std::string& name : *names) {
            if (cancelled()) return;
            std::string child = root + "/" + name;  // plain joining: a root ending in "/" gives "//"
            if (coversAnotherRoot(child, root)) continue;
            if (!readable(child)) continue;
            struct stat own {};
            if (rule != platform::JunkRule::plain &&
                (::lstat(child.c_str(), &own) != 0 || !picked(rule, child, name, own)))
                continue;
            struct stat st {};
            const bool isDir = ::stat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            std::int64_t size = measure(child);
            if (size <= 0) continue;
            std::int64_t modified = ::lstat(child.c_str(), &st) == 0 ? modificationTime(st) : 0;
            add(child, name, size, isDir, modified);
        }
    }

    // Rotated and archived logs anywhere below `root`: files only, never a live log, never a folder.
    void findRotatedLogs(const std::string& root) {
        struct Found {
            std::string path;
            std::int64_t modified;
        };
        std::vector<Found> found;
        Walker::Options options;
        options.cancelled = [this] { return cancelled(); };
        Walker walker(options);
        walker.walk(root, [&found, this](WalkEntry& entry) {
            if (entry.type() == EntryType::Directory) {
                // Another category's root is that category's.
                return coversAnotherRoot(entry.path(), "") ? Walker::Step::SkipChildren : Walker::Step::Continue;
            }
            if (entry.type() != EntryType::File || !isRotatedLogName(entry.name())) return Walker::Step::Continue;
            const struct stat* st = entry.stat();
            if (st != nullptr && S_ISREG(st->st_mode)) found.push_back({entry.path(), modificationTime(*st)});
            return Walker::Step::Continue;
        });
        for (const Found& f : found) {
            if (cancelled()) return;
            std::int64_t size = measure(f.path);
            if (size <= 0) continue;
            add(f.path, f.path.substr(root.size() + 1), size, false, f.modified);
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
                    std::int64_t size = measure(path);
                    if (size <= 0) continue;
                    add(path, app + " \u00b7 " + entry, size, true, 0);
                }
            }
        }
    }

    const platform::JunkLocations& locations_;
    const std::string& home_;
    OperationContext& context_;
    const std::int64_t now_;
    std::vector<std::string> allRoots_;
    static constexpr std::int64_t kIdleSeconds = 24 * 60 * 60;
    std::optional<OpenFiles> openFiles_;
    std::optional<bool> packageManagerBusy_;
    wire::List items_;
    std::int64_t categorySize_ = 0;
    std::int64_t totalCount_ = 0;
    std::int64_t totalBytes_ = 0;
};

}  // namespace

wire::Value scanJunk(const platform::JunkLocations& locations, const std::string& home, OperationContext& context,
                     std::int64_t now) {
    return JunkScan(locations, home, context, now).run();
}

wire::Value scanJunk(OperationContext& context) {
    const std::string home = platform::homeDirectory();
    return scanJunk(platform::junkLocations(home, platform::temporaryDirectory(), platform::userCacheDirectory(home)),
                    home, context);
}

}  // namespace velarin::scan
