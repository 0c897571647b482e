#include "host/scan/exclusions.h"

#include <fnmatch.h>

namespace velarin::scan {
namespace {

bool hasWildcard(std::string_view pattern) { return pattern.find_first_of("*?[") != std::string_view::npos; }

bool matches(const std::string& pattern, std::string_view text, int flags) {
    if (!hasWildcard(pattern)) return pattern == text;
    // fnmatch wants a terminated string: one buffer per walking thread, not an allocation per entry.
    thread_local std::string terminated;
    terminated.assign(text);
    return ::fnmatch(pattern.c_str(), terminated.c_str(), flags) == 0;
}

}  // namespace

std::variant<Exclusions, std::string> Exclusions::parse(const std::vector<std::string>& patterns) {
    Exclusions out;
    for (std::string pattern : patterns) {
        const std::string shown = "“" + pattern + "”";
        if (pattern.find('\0') != std::string::npos) return "An exclusion holds a NUL character.";
        while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
        if (pattern.empty()) return std::string("An exclusion is empty.");
        if (pattern == "/") return "The exclusion " + shown + " would leave out everything.";
        if (pattern.front() == '/') out.paths_.push_back(std::move(pattern));
        else if (pattern.find('/') != std::string::npos)
            return "The exclusion " + shown + " must be a name (no “/”) or an absolute path.";
        else out.names_.push_back(std::move(pattern));
    }
    return out;
}

bool Exclusions::excludes(std::string_view path, std::string_view name) const {
    for (const std::string& pattern : names_)
        if (matches(pattern, name, 0)) return true;
    // FNM_PATHNAME: a "*" stays inside one name, as in the shell.
    for (const std::string& pattern : paths_)
        if (matches(pattern, path, FNM_PATHNAME)) return true;
    return false;
}

bool Exclusions::covers(std::string_view path) const {
    if (empty()) return false;
    // Every "/" after the first character ends one folder on the way down; the path's end ends the item.
    for (std::size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        const std::string_view upTo = path.substr(0, end);
        const std::size_t slash = upTo.rfind('/');
        const std::string_view name = upTo.substr(slash + 1);
        if (!name.empty() && excludes(upTo, name)) return true;
    }
    return false;
}

}  // namespace velarin::scan
