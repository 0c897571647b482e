/*
 * Reads key files in the desktop entry format and the session settings that decide how they apply.
 * KeyFile::parse() stores values raw, and the typed getters undo escapes or convert on each call,
 * so an unusable value costs only its own key while a malformed line costs the whole file. The
 * environment supplies the locale list that localized() can take, the desktop names that shownIn()
 * can take, and base folders. withHidden() edits the text instead of a KeyFile, so comments, order
 * and other groups survive.
 */
#include "host/platform/desktop_entry.h"

#include <algorithm>
#include <cstdlib>

#include "host/platform/locations.h"
#include "host/platform/safe_read.h"
#include "wire/utf8.h"

namespace velarin::platform {
namespace {

// Desktop entries are a few kilobytes; an icon theme index with every size and context is under 100 KB.
constexpr std::size_t kMaxKeyFileBytes = 1 << 20;

std::string_view trimmedView(std::string_view text) {
    constexpr std::string_view kSpace = " \t";
    std::size_t start = text.find_first_not_of(kSpace);
    if (start == std::string_view::npos) return {};
    // A non-blank character was found above, so find_last_not_of() cannot fail here.
    return text.substr(start, text.find_last_not_of(kSpace) + 1 - start);
}

// Key names are letters, digits and "-", optionally followed by a locale in brackets.
bool isKey(std::string_view key) {
    std::size_t bracket = key.find('[');
    std::string_view name = key.substr(0, bracket);
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    if (bracket == std::string_view::npos) return true;
    // The next bracket after the opening one must be the closing one at the very end, with
    // something in between: "Name[de]" passes (8 > 4 + 2), "Name[]" does not (6 > 6).
    return key.size() > bracket + 2 && key.back() == ']' && key.find_first_of("[]", bracket + 1) == key.size() - 1;
}

// With `keepSemicolonEscape`, escaped semicolons and backslashes stay escaped, because list() must
// still tell a separator from a literal ";". An unknown escape keeps its backslash.
std::string unescaped(std::string_view value, bool keepSemicolonEscape) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (char c = value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += keepSemicolonEscape ? "\\\\" : "\\"; break;
            case ';': out += keepSemicolonEscape ? "\\;" : ";"; break;
            default: out += '\\'; out += c;
        }
    }
    return out;
}

// Hands over each line without its "\n" or "\r\n" until `line` returns false. A newline at the end
// of the text does not yield an extra empty line.
template <typename Line>
void forEachLine(std::string_view text, Line line) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::string_view one = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (one.ends_with('\r')) one.remove_suffix(1);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (!line(one)) return;
    }
}

}  // namespace

// A key before the first group header counts as malformed. A group that appears twice is listed
// once, and its keys are merged.
std::optional<KeyFile> KeyFile::parse(std::string_view text) {
    KeyFile file;
    std::string group;
    bool ok = true;
    forEachLine(text, [&](std::string_view line) {
        std::string_view t = trimmedView(line);
        if (t.empty() || t.starts_with('#')) return true;
        if (t.starts_with('[')) {
            if (!t.ends_with(']') || t.size() < 3 || t.substr(1, t.size() - 2).find_first_of("[]") != std::string_view::npos)
                return ok = false;
            group = std::string(t.substr(1, t.size() - 2));
            if (std::find(file.groups_.begin(), file.groups_.end(), group) == file.groups_.end())
                file.groups_.push_back(group);
            return true;
        }
        std::size_t eq = t.find('=');
        if (group.empty() || eq == std::string_view::npos) return ok = false;
        std::string_view key = trimmedView(t.substr(0, eq));
        if (!isKey(key)) return ok = false;
        std::string_view value = trimmedView(t.substr(eq + 1));
        // The NUL between group and key cannot occur in a key, as isKey() has checked, so two
        // different pairs never share a name; raw() must build it the same way. The first of
        // repeated keys wins, and a value that is not UTF-8 is skipped without failing the file.
        if (wire::isValidUtf8(value)) file.entries_.try_emplace(group + '\0' + std::string(key), value);
        return true;
    });
    if (!ok) return std::nullopt;
    return file;
}

std::optional<KeyFile> KeyFile::readFile(const std::string& path) {
    std::optional<std::string> bytes = readSmallFile(path, kMaxKeyFileBytes);
    return bytes ? parse(*bytes) : std::nullopt;
}

bool KeyFile::hasGroup(std::string_view group) const {
    return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

std::vector<std::string> KeyFile::groups() const { return groups_; }

// The pointer leads into entries_, so it must not outlive this KeyFile. Null means the key is
// absent; a key with nothing after "=" gives an empty string.
const std::string* KeyFile::raw(std::string_view group, std::string_view key) const {
    std::string name(group);
    name += '\0';
    name += key;
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
}

std::optional<std::string> KeyFile::string(std::string_view group, std::string_view key) const {
    const std::string* value = raw(group, key);
    if (value == nullptr) return std::nullopt;
    return unescaped(*value, false);
}

std::optional<std::string> KeyFile::localized(std::string_view group, std::string_view key,
                                              const std::vector<std::string>& locales) const {
    // The caller's order is the preference: with "de_AT" and "de", "Name" is tried as Name[de_AT],
    // Name[de], then plain Name.
    for (const std::string& locale : locales)
        if (const std::string* value = raw(group, std::string(key) + "[" + locale + "]")) return unescaped(*value, false);
    return string(group, key);
}

std::optional<bool> KeyFile::boolean(std::string_view group, std::string_view key) const {
    const std::string* value = raw(group, key);
    if (value == nullptr) return std::nullopt;
    if (*value == "true") return true;
    if (*value == "false") return false;
    // Other spellings, such as "True" or "1", count as no answer, the same as an absent key.
    return std::nullopt;
}

std::vector<std::string> KeyFile::list(std::string_view group, std::string_view key) const {
    const std::string* value = raw(group, key);
    std::vector<std::string> items;
    if (value == nullptr) return items;
    // Escapes are undone in two rounds: this one leaves "\;" and "\\" alone, and the loop below
    // resolves them while it splits. So "a\;b;c" gives "a;b" and "c", while "a\\;b" gives "a\" and
    // "b".
    const std::string text = unescaped(*value, true);
    std::string item;
    auto flush = [&] {
        // Empty items are dropped, so a closing ";" adds nothing.
        if (!item.empty()) items.push_back(item);
        item.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ';' || text[i + 1] == '\\')) item += text[++i];
        else if (text[i] == ';') flush();
        else item += text[i];
    }
    flush();
    return items;
}

std::optional<int> KeyFile::integer(std::string_view group, std::string_view key) const {
    const std::string* value = raw(group, key);
    // Six digits reach 999999 at most, so `n` cannot overflow a 32-bit int. A sign or a space
    // fails the digit test below.
    if (value == nullptr || value->empty() || value->size() > 6) return std::nullopt;
    int n = 0;
    for (char c : *value) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::vector<std::string> messageLocales() {
    std::string value;
    // The first variable that is not empty decides, even when it says "C": the later ones are then
    // not consulted and the list is empty.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            value = v;
            break;
        }
    }
    if (value.empty() || value == "C" || value == "POSIX" || value.starts_with("C.")) return {};
    std::string modifier;
    // The modifier comes after the codeset, so it must be saved before the cut at "." would drop
    // it. "sr_RS.UTF-8@latin" gives sr_RS@latin, sr_RS, sr@latin, sr, from most to least specific.
    if (std::size_t at = value.find('@'); at != std::string::npos) {
        modifier = value.substr(at);
        value.erase(at);
    }
    if (std::size_t dot = value.find('.'); dot != std::string::npos) value.erase(dot);
    std::string lang = value.substr(0, value.find('_'));
    std::vector<std::string> out;
    auto add = [&out](const std::string& s) {
        // Without a country, `value` and `lang` are equal; the check keeps "de" from being listed
        // twice.
        if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    if (!modifier.empty()) add(value + modifier);
    add(value);
    if (!modifier.empty()) add(lang + modifier);
    add(lang);
    return out;
}

std::string xdgFolder(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    // A relative path is treated like an unset variable. The fallback is appended to the home
    // directory as it stands, with no slash added.
    if (value != nullptr && value[0] == '/') return value;
    return homeDirectory() + std::string(fallback);
}

std::vector<std::string> currentDesktops() {
    std::vector<std::string> out;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view text = value != nullptr ? value : "";
    for (std::size_t start = 0; start < text.size();) {
        std::size_t colon = text.find(':', start);
        std::string_view one = text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (!one.empty()) out.emplace_back(one);
        start = colon == std::string_view::npos ? text.size() : colon + 1;
    }
    return out;
}

bool shownIn(const KeyFile& entry, const std::vector<std::string>& desktops) {
    auto any = [&desktops](const std::vector<std::string>& listed) {
        return std::any_of(listed.begin(), listed.end(), [&desktops](const std::string& d) {
            return std::find(desktops.begin(), desktops.end(), d) != desktops.end();
        });
    };
    const std::vector<std::string> only = entry.list(kDesktopEntry, "OnlyShowIn");
    // An absent or empty OnlyShowIn sets no limit. When no desktop is known, an entry that has one
    // is not shown, while NotShowIn then excludes nothing.
    if (!only.empty() && !any(only)) return false;
    return !any(entry.list(kDesktopEntry, "NotShowIn"));
}

std::optional<std::string> withHidden(std::string_view text, bool hidden) {
    std::string out;
    bool inEntry = false;
    bool found = false;
    forEachLine(text, [&](std::string_view line) {
        std::string_view t = trimmedView(line);
        if (t.starts_with('[')) {
            inEntry = t == "[Desktop Entry]";
            out.append(line) += '\n';
            // The new line goes right under the first such header and is written once, even if the
            // group appears again.
            if (inEntry && !found) {
                found = true;
                out += hidden ? "Hidden=true\n" : "Hidden=false\n";
            }
            return true;
        }
        std::size_t eq = t.find('=');
        const std::string_view key = eq == std::string_view::npos ? "" : trimmedView(t.substr(0, eq));
        // Old Hidden lines are dropped from the group, since the new one is already in place. When
        // the entry is to be active again, the GNOME switch goes too, because a "false" there
        // would keep it from starting.
        if (inEntry && (key == "Hidden" || (!hidden && key == "X-GNOME-Autostart-enabled"))) return true;
        out.append(line) += '\n';
        return true;
    });
    // Without the group there is no place for the key, so the caller gets nothing instead of
    // unchanged text.
    if (!found) return std::nullopt;
    return out;
}

}  // namespace velarin::platform
