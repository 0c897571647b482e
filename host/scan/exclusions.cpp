#include "host/scan/exclusions.h"

#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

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

// `path` without doubled slashes and "." components; nothing when a component is "..", which only the
// file system can resolve (it may follow a link).
std::optional<std::string> tidied(std::string_view path) {
    std::string out;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// The absolute `pattern` with the part of it that exists and holds no wildcard resolved (links followed,
// as the roots of a scan are), and the item's status when all of it exists.
std::pair<std::string, std::optional<struct stat>> resolved(const std::string& pattern) {
    const std::size_t wild = pattern.find_first_of("*?[");
    // The folders before the first name with a wildcard can be resolved; the rest stays a pattern.
    std::size_t fixedEnd = wild == std::string::npos ? pattern.size() : pattern.rfind('/', wild);
    std::string fixed = pattern.substr(0, fixedEnd);
    std::string rest = pattern.substr(fixedEnd);
    while (!fixed.empty()) {
        if (std::optional<std::string> real = realPath(fixed)) {
            std::optional<struct stat> status;
            struct stat st {};
            if (rest.empty() && ::lstat(real->c_str(), &st) == 0) status = st;
            if (*real == "/" && !rest.empty()) return {rest, status};
            return {*real + rest, status};
        }
        const std::size_t slash = fixed.rfind('/');
        rest = fixed.substr(slash) + rest;
        fixed.resize(slash);
    }
    return {pattern, std::nullopt};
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
        if (pattern.front() == '/') {
            std::optional<std::string> tidy = tidied(pattern);
            if (!tidy)
                return "The exclusion " + shown + " holds “..”, which a link could send anywhere; write the path "
                       "without it.";
            if (*tidy == "/") return "The exclusion " + shown + " would leave out everything.";
            auto [real, status] = resolved(*tidy);
            if (status) out.items_.emplace_back(static_cast<std::int64_t>(status->st_dev), static_cast<std::int64_t>(status->st_ino));
            if (real != *tidy) out.paths_.push_back(std::move(real));
            out.paths_.push_back(std::move(*tidy));
        } else if (pattern.find('/') != std::string::npos) {
            return "The exclusion " + shown + " must be a name (no “/”) or an absolute path.";
        } else if (pattern == "." || pattern == "..") {
            return "The exclusion " + shown + " is not a name; give a name or an absolute path.";
        } else {
            out.names_.push_back(std::move(pattern));
        }
    }
    return out;
}

bool Exclusions::excludesItem(const struct stat& st) const {
    const std::pair<std::int64_t, std::int64_t> id(static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino));
    return std::find(items_.begin(), items_.end(), id) != items_.end();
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
