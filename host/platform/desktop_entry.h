#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarin::platform {

// One freedesktop key file (desktop entries, icon theme indexes): groups of "Key=value" and
// "Key[locale]=value" lines. Values are kept as written and unescaped when asked for.
class KeyFile {
public:
    // Nothing when the text is malformed: a key line before any group, a line that is neither a comment,
    // a group header nor a key line, or a key with characters the format does not allow. The first of
    // two equal keys in a group wins; values that are not UTF-8 are dropped.
    static std::optional<KeyFile> parse(std::string_view text);
    // The file at `path` when it is a small regular file (never through a link, a FIFO or a device).
    static std::optional<KeyFile> readFile(const std::string& path);

    bool hasGroup(std::string_view group) const;
    // The group names in file order.
    std::vector<std::string> groups() const;

    // The value of `key` in `group` with \s \n \t \r \\ unescaped; nothing when absent.
    std::optional<std::string> string(std::string_view group, std::string_view key) const;
    // The best translation for the first of `locales` that has one (each tried as given), else the
    // untranslated value.
    std::optional<std::string> localized(std::string_view group, std::string_view key,
                                         const std::vector<std::string>& locales) const;
    // "true" or "false"; nothing for anything else.
    std::optional<bool> boolean(std::string_view group, std::string_view key) const;
    // A ";"-separated list ("\;" is a semicolon inside an item); empty items dropped.
    std::vector<std::string> list(std::string_view group, std::string_view key) const;
    std::optional<int> integer(std::string_view group, std::string_view key) const;

private:
    const std::string* raw(std::string_view group, std::string_view key) const;
    std::vector<std::string> groups_;
    // "group\0key" → value: a theme index holds thousands of keys.
    std::map<std::string, std::string, std::less<>> entries_;
};

inline constexpr std::string_view kDesktopEntry = "Desktop Entry";

// The locale names a translated key is looked up under, best first, from LC_ALL, LC_MESSAGES or LANG
// (the first that is set): "fa_IR.UTF-8@m" gives fa_IR@m, fa_IR, fa@m, fa. Empty for C and POSIX.
std::vector<std::string> messageLocales();

// A freedesktop base folder: $`variable` when it holds an absolute path, else the home folder followed by
// `fallback` (e.g. "XDG_DATA_HOME", "/.local/share").
std::string xdgFolder(const char* variable, std::string_view fallback);

// The desktops of $XDG_CURRENT_DESKTOP (":"-separated); empty when it is not set.
std::vector<std::string> currentDesktops();

// Whether a desktop entry shows in `desktops` by its OnlyShowIn and NotShowIn keys. An entry limited to
// some desktops shows in none when the desktop is not known.
bool shownIn(const KeyFile& entry, const std::vector<std::string>& desktops);

// `text` (a desktop entry) with its Desktop Entry group saying Hidden=`hidden`: the group's own Hidden
// lines are dropped and one is put right below its header; shown again, it also loses the GNOME switch
// that turns it off (X-GNOME-Autostart-enabled). Nothing when there is no such group.
std::optional<std::string> withHidden(std::string_view text, bool hidden);

}  // namespace velarin::platform
