/*
 * Turns the name in an Icon key into the path of an image file by walking icon themes on disk.
 * findIcon keeps a queue of theme names: loadTheme reads each one's index, lookInTheme tries the
 * folders it describes from the nearest size outwards, and the parents it lists join the end of
 * the queue. Both steps use the same ordered base folders, so the files of one theme may be spread
 * over several of them. Nothing is kept between calls; each lookup reads the indexes again.
 */
#include "host/platform/icon_theme.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "host/platform/desktop_entry.h"
#include "host/platform/locations.h"

namespace velarin::platform {
namespace {

constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};
// Bounds how many different themes one lookup visits, so a long chain of parents ends; loops are
// already stopped by the set of names seen.
constexpr int kMaxInheritance = 16;

// One folder of a theme, as its index describes it; sizes in pixels at its scale.
struct ThemeFolder {
    std::string name;
    enum class Type { Fixed, Scalable, Threshold } type = Type::Threshold;
    int size = 0, min = 0, max = 0, threshold = 2;

    // How far the folder's icons are from `pixels`; 0 when they suit it.
    int distance(int pixels) const {
        // Fixed keeps this one-size range: size 48 is 16 away from a request for 64. As Threshold
        // with the default 2, the range is 46 to 50, so 50 gives 0 and 52 gives 2.
        int low = size, high = size;
        if (type == Type::Scalable) low = min, high = max;
        if (type == Type::Threshold) low = size - threshold, high = size + threshold;
        if (pixels < low) return low - pixels;
        if (pixels > high) return pixels - high;
        return 0;
    }
};

struct Theme {
    std::vector<ThemeFolder> folders;
    std::vector<std::string> inherits;
};

// Theme indexes separate their lists with commas, unlike desktop entries.
std::vector<std::string> commaList(const KeyFile& index, std::string_view group, std::string_view key) {
    std::vector<std::string> items;
    const std::string text = index.string(group, key).value_or("");
    // Empty items are dropped, so "16x16,,32x32," gives two names.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) items.push_back(std::move(item));
        start = comma == std::string::npos ? text.size() : comma + 1;
    }
    return items;
}

// A name becomes one component of a path, so an empty one, a dot entry or one with a slash is
// refused; it could otherwise lead out of the theme folders.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A file or a link to one (themes link sizes to each other; the reader resolves the link once).
bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// The first base whose index has an Icon Theme group describes the theme for all bases; indexes of
// the same theme in later bases are not merged in.
std::optional<Theme> loadTheme(const std::string& name, const std::vector<std::string>& bases) {
    for (const std::string& base : bases) {
        std::optional<KeyFile> index = KeyFile::readFile(base + "/" + name + "/index.theme");
        if (!index || !index->hasGroup("Icon Theme")) continue;
        Theme theme;
        theme.inherits = commaList(*index, "Icon Theme", "Inherits");
        for (const std::string& folder : commaList(*index, "Icon Theme", "Directories")) {
            std::optional<int> size = index->integer(folder, "Size");
            // Without a positive Size there is nothing to compare with the request, so the folder
            // is left out.
            if (!size || *size <= 0) continue;
            const int scale = std::clamp(index->integer(folder, "Scale").value_or(1), 1, 8);
            ThemeFolder f;
            f.name = folder;
            // Sizes are multiplied by the scale to compare with the pixels asked for: Size 24 at
            // Scale 2 counts as 48, and its default threshold of 2 becomes 4.
            f.size = *size * scale;
            f.min = index->integer(folder, "MinSize").value_or(*size) * scale;
            f.max = index->integer(folder, "MaxSize").value_or(*size) * scale;
            f.threshold = index->integer(folder, "Threshold").value_or(2) * scale;
            const std::string type = index->string(folder, "Type").value_or("Threshold");
            f.type = type == "Fixed" ? ThemeFolder::Type::Fixed
                     : type == "Scalable" ? ThemeFolder::Type::Scalable
                                          : ThemeFolder::Type::Threshold;
            theme.folders.push_back(std::move(f));
        }
        return theme;
    }
    return std::nullopt;
}

// The nearest icon of one theme, without its parents: folders are tried nearest first, so the first
// file found is the one.
std::optional<std::string> lookInTheme(const std::string& themeName, const Theme& theme, const std::string& icon,
                                       int pixels, const std::vector<std::string>& bases) {
    // These pointers refer into `theme`, which outlives the call and is not changed here.
    std::vector<const ThemeFolder*> folders;
    for (const ThemeFolder& folder : theme.folders) folders.push_back(&folder);
    // The sort must be stable so that folders equally far from the request keep the order of the
    // index.
    std::stable_sort(folders.begin(), folders.end(), [pixels](const ThemeFolder* a, const ThemeFolder* b) {
        return a->distance(pixels) < b->distance(pixels);
    });
    // Size outranks place: a nearer folder in a later base beats a farther one in the first.
    // Within one folder the earlier base wins, then PNG before SVG before XPM.
    for (const ThemeFolder* folder : folders)
        for (const std::string& base : bases)
            for (const char* ext : kExtensions) {
                std::string path = base + "/" + themeName + "/" + folder->name + "/" + icon + ext;
                if (present(path)) return path;
            }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> iconBaseFolders() {
    const std::string data = xdgFolder("XDG_DATA_HOME", "/.local/share");
    return {data + "/icons",
            homeDirectory() + "/.icons",
            data + "/flatpak/exports/share/icons",
            systemPath("/var/lib/flatpak/exports/share/icons"),
            systemPath("/usr/local/share/icons"),
            systemPath("/usr/share/icons")};
}

std::string userIconTheme() {
    std::optional<KeyFile> settings = KeyFile::readFile(xdgFolder("XDG_CONFIG_HOME", "/.config") + "/gtk-3.0/settings.ini");
    std::string theme = settings ? settings->string("Settings", "gtk-icon-theme-name").value_or("") : "";
    // A missing file, a missing key and a name unfit for a path all end as hicolor.
    return plainName(theme) ? theme : "hicolor";
}

std::optional<std::string> findIcon(const std::string& icon, int pixels, const std::string& theme) {
    if (icon.starts_with('/')) {
        const std::string path = icon.starts_with(homeDirectory() + "/") ? icon : systemPath(icon);
        return present(path) ? std::optional(path) : std::nullopt;
    }
    std::string name = icon;
    // Older entries name the file, extension included.
    for (const char* ext : kExtensions)
        if (name.ends_with(ext)) name.resize(name.size() - std::string_view(ext).size());
    // Checked after the extension is cut, so ".png", which leaves an empty name, is refused too.
    if (!plainName(name)) return std::nullopt;

    const std::vector<std::string> bases = iconBaseFolders();
    std::vector<std::string> order = {plainName(theme) ? theme : "hicolor"};
    std::set<std::string> seen;
    // The queue grows while it is walked, hence the index instead of iterators. If A inherits B
    // and C, and B inherits D, the order is A, B, C, D.
    for (std::size_t i = 0; i < order.size() && seen.size() < kMaxInheritance; ++i) {
        if (!seen.insert(order[i]).second) continue;
        std::optional<Theme> loaded = loadTheme(order[i], bases);
        if (!loaded) continue;
        if (std::optional<std::string> found = lookInTheme(order[i], *loaded, name, pixels, bases)) return found;
        for (const std::string& parent : loaded->inherits)
            if (plainName(parent)) order.push_back(parent);
        // Reached only after the last queued theme had no match, so hicolor comes after every
        // named parent.
        if (i + 1 == order.size() && !seen.contains("hicolor")) order.push_back("hicolor");
    }
    // Covers the walks that ended before hicolor was queued or reached: the last theme had no
    // index or was a repeat, or the limit was hit.
    if (!seen.contains("hicolor"))
        if (std::optional<Theme> hicolor = loadTheme("hicolor", bases))
            if (std::optional<std::string> found = lookInTheme("hicolor", *hicolor, name, pixels, bases)) return found;
    for (const char* ext : kExtensions) {
        const std::string path = systemPath("/usr/share/pixmaps") + "/" + name + ext;
        if (present(path)) return path;
    }
    return std::nullopt;
}

}  // namespace velarin::platform
