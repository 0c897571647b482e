#include "host/scan/junk_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "host/platform/directory.h"
#include "host/platform/locations.h"
#include "host/platform/paths.h"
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
    JunkScan(const platform::JunkLocations& locations, const std::string& home, OperationContext& context)
        : locations_(locations), home_(home), context_(context) {
        // Every root resolved once, so that no reported path has a link in its parent chain and the
        // overlap test compares like with like.
        for (const auto& category : locations.categories)
            for (const std::string& root : category.roots) allRoots_.push_back(platform::resolvedPath(root));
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
        for (const std::string& given : category.roots) {
            if (cancelled()) return;
            const std::string root = platform::resolvedPath(given);
            struct stat st {};
            if (::stat(root.c_str(), &st) != 0) continue;
            const bool isDir = S_ISDIR(st.st_mode);
            if (!readable(root)) continue;
            if (category.listChildren && isDir) {
                listChildren(root);
                continue;
            }
            std::int64_t size = measure(root);
            if (size <= 0) continue;
            std::string name = given.starts_with(home_) ? "~" + given.substr(home_.size()) : given;
            add(root, std::move(name), size, isDir, 0);
        }
    }

    void listChildren(const std::string& root) {
        std::optional<std::vector<std::string>> names = platform::namesIn(root);
        if (!names) return;
        for (const std::string& name : *names) {
            if (cancelled()) return;
            std::string child = root + "/" + name;  // plain joining: a root ending in "/" gives "//"
            if (coversAnotherRoot(child, root)) continue;
            if (!readable(child)) continue;
            struct stat st {};
            const bool isDir = ::stat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            std::int64_t size = measure(child);
            if (size <= 0) continue;
            std::int64_t modified = ::lstat(child.c_str(), &st) == 0 ? modificationTime(st) : 0;
            add(child, name, size, isDir, modified);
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
    std::vector<std::string> allRoots_;
    wire::List items_;
    std::int64_t categorySize_ = 0;
    std::int64_t totalCount_ = 0;
    std::int64_t totalBytes_ = 0;
};

}  // namespace

wire::Value scanJunk(const platform::JunkLocations& locations, const std::string& home, OperationContext& context) {
    return JunkScan(locations, home, context).run();
}

wire::Value scanJunk(OperationContext& context) {
    const std::string home = platform::homeDirectory();
    return scanJunk(platform::junkLocations(home, platform::temporaryDirectory()), home, context);
}

}  // namespace velarin::scan
