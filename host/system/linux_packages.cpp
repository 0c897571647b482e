/*
 * Turns the text output of dpkg-query, flatpak and snap into maps, and checks the names those
 * tools use. The parsers cut the text with `lines`, then `split` or `words`, and drop a row whose
 * shape or name does not fit, so one odd line does not spoil the rest. The helpers hand out views
 * into the caller's text, and the parsers copy what they keep into strings, so the maps outlive
 * the text. No command is run here: `dpkgStatusQuery` just builds the arguments whose output
 * `parseDpkgStatus` reads.
 */
#include "host/system/linux_packages.h"

#include <algorithm>
#include <charconv>

namespace velarin::system {
namespace {

bool lowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Empty lines are left out and a trailing carriage return is cut off. The views point into `text`,
// which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) out.push_back(line);
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    return out;
}

// Keeps empty fields, so the count of fields can be tested: "a", tab, tab, "b" gives three. An
// empty line gives one empty field, so index 0 exists for any input.
std::vector<std::string_view> split(std::string_view line, char separator) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        std::size_t at = line.find(separator, start);
        out.push_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// Unlike `split`, a run of blanks counts as one separator, as columns padded with spaces need.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::size_t start = line.find_first_not_of(" \t"); start != std::string_view::npos;) {
        std::size_t end = line.find_first_of(" \t", start);
        out.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? end : line.find_first_not_of(" \t", end);
    }
    return out;
}

std::string withoutArchitecture(std::string_view name) { return std::string(name.substr(0, name.find(':'))); }

}  // namespace

bool isDebianPackageName(std::string_view name) {
    std::size_t colon = name.find(':');
    std::string_view base = name.substr(0, colon);
    // The length and first character are tested on the part before the colon, so "a:amd64" fails
    // although the whole is longer than two.
    if (base.size() < 2 || !lowerOrDigit(base[0])) return false;
    if (!std::all_of(base.begin(), base.end(), [](char c) { return lowerOrDigit(c) || c == '+' || c == '-' || c == '.'; }))
        return false;
    if (colon == std::string_view::npos) return true;
    std::string_view arch = name.substr(colon + 1);
    return !arch.empty() && lowerOrDigit(arch[0]) &&
           std::all_of(arch.begin(), arch.end(), [](char c) { return lowerOrDigit(c) || c == '-'; });
}

// At least one letter is needed as well: "7-2" is refused, "7z" is accepted.
bool isSnapName(std::string_view name) {
    return name.size() >= 2 && name.size() <= 40 && name.front() != '-' && name.back() != '-' &&
           std::all_of(name.begin(), name.end(), [](char c) { return lowerOrDigit(c) || c == '-'; }) &&
           std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// `split` keeps empty parts, so "org..App" fails on its middle one. A part may not start with a
// digit either.
bool isFlatpakId(std::string_view id) {
    if (id.size() > 255) return false;
    std::vector<std::string_view> parts = split(id, '.');
    return parts.size() >= 3 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               return !part.empty() && !(part[0] >= '0' && part[0] <= '9') &&
                      std::all_of(part.begin(), part.end(), [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '_' || c == '-';
                      });
           });
}

// The doubled backslashes pass "\t" and "\n" on as written, for dpkg-query to expand. The "--"
// keeps a package name from being read as an option.
std::vector<std::string> dpkgStatusQuery(const std::vector<std::string>& packages) {
    std::vector<std::string> args = {"--show",
                                     "--showformat=${Package}\\t${Version}\\t${Installed-Size}\\t${Priority}\\t"
                                     "${db:Status-Status}\\t${Essential}\\t${Protected}\\n",
                                     "--"};
    args.insert(args.end(), packages.begin(), packages.end());
    return args;
}

// A row needs exactly seven fields. When a package is there for two architectures, the first row
// stays, because `emplace` does not replace.
std::map<std::string, DebPackage> parseDpkgStatus(std::string_view text) {
    std::map<std::string, DebPackage> out;
    for (std::string_view line : lines(text)) {
        std::vector<std::string_view> f = split(line, '\t');
        if (f.size() != 7 || !isDebianPackageName(f[0])) continue;
        DebPackage p{std::string(f[1]), 0, std::string(f[3]), std::string(f[4]), f[5] == "yes", f[6] == "yes"};
        // A size that is missing, not a number, or not positive leaves `bytes` at 0. The bound
        // keeps the product within 64 bits: below 2^40 KiB gives less than 2^50 bytes. A field of
        // "2048" becomes 2097152.
        std::int64_t kib = 0;
        if (std::from_chars(f[2].data(), f[2].data() + f[2].size(), kib).ec == std::errc() && kib > 0 &&
            kib < (std::int64_t{1} << 40))
            p.bytes = kib * 1024;
        out.emplace(withoutArchitecture(f[0]), std::move(p));
    }
    return out;
}

std::optional<std::string> systemNeed(const DebPackage& package) {
    if (package.essential) return "is marked Essential";
    if (package.isProtected) return "is marked Protected";
    if (package.priority == "required" || package.priority == "important") return "has priority “" + package.priority + "”";
    return std::nullopt;
}

std::map<std::string, std::string> parseDpkgSearch(std::string_view text) {
    std::map<std::string, std::string> out;
    for (std::string_view line : lines(text)) {
        if (line.starts_with("diversion ")) continue;
        // The colon of an architecture has no " /" after it, so "libc6:amd64, libc6:i386:
        // /usr/lib/x" is cut before the path. `at + 2` skips the colon and the space, and the path
        // keeps its slash.
        std::size_t at = line.find(": /");
        if (at == std::string_view::npos) continue;
        std::string_view first = split(line.substr(0, at), ',')[0];
        if (!isDebianPackageName(first)) continue;
        out.emplace(std::string(line.substr(at + 2)), withoutArchitecture(first));
    }
    return out;
}

std::map<std::string, std::vector<std::string>> parseDpkgSearchAll(std::string_view text) {
    std::map<std::string, std::vector<std::string>> out;
    for (std::string_view line : lines(text)) {
        if (line.starts_with("diversion ")) continue;
        std::size_t at = line.find(": /");
        if (at == std::string_view::npos) continue;
        // The entry is made before the names are checked, so a path can have an empty list. A
        // package named for two architectures is listed twice under one name.
        std::vector<std::string>& owners = out[std::string(line.substr(at + 2))];
        for (std::string_view name : split(line.substr(0, at), ',')) {
            while (name.starts_with(' ')) name.remove_prefix(1);
            if (isDebianPackageName(name)) owners.push_back(withoutArchitecture(name));
        }
    }
    return out;
}

std::map<std::string, FlatpakApp> parseFlatpakList(std::string_view text) {
    std::map<std::string, FlatpakApp> out;
    for (std::string_view line : lines(text)) {
        std::vector<std::string_view> f = split(line, '\t');
        if (f.size() != 3 || !isFlatpakId(f[0]) || (f[2] != "system" && f[2] != "user")) continue;
        // The installation is part of the key, so an app installed both for the system and for the
        // user keeps two entries.
        out.emplace(std::string(f[2]) + "/" + std::string(f[0]), FlatpakApp{std::string(f[1]), std::string(f[2])});
    }
    return out;
}

std::map<std::string, SnapApp> parseSnapList(std::string_view text) {
    std::map<std::string, SnapApp> out;
    std::vector<std::string_view> all = lines(text);
    // Starts at 1 to skip the header; empty output gives an empty map.
    for (std::size_t i = 1; i < all.size(); ++i) {
        std::vector<std::string_view> w = words(all[i]);
        if (w.size() < 3 || !isSnapName(w[0])) continue;
        out.emplace(std::string(w[0]), SnapApp{std::string(w[1]), std::string(w[2])});
    }
    return out;
}

}  // namespace velarin::system
