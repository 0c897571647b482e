#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velarin::cli {

// A name as `ls` quotes it for a shell: bare when nothing in it needs quoting, else in single (or, for a
// name whose only special character is a quote, double) quotes, with every control character, byte that
// is not valid UTF-8 and direction override spelled as $'\ooo'. A shell reads the text back as the exact
// bytes, and no name can break a line or draw over another. Without `utf8`, every byte above 127 is
// escaped too.
std::string shellQuote(std::string_view name, bool utf8 = true);

// A label (an application's name, a version) with every control character, byte that is not valid UTF-8
// and direction override shown as a backslash and three octal digits, and a backslash as two.
std::string visible(std::string_view label, bool utf8 = true);

// "512 B", "1.5 KiB", "123 MiB"; with `si`, powers of 1000: "1.5 kB", "123 MB".
std::string formatSize(std::int64_t bytes, bool si);

// "1,234,567".
std::string formatCount(std::int64_t n);

// A size as a person types it, read as du reads one: a number (a fraction allowed), then optionally a unit.
// K, M, G, T, P, E and KiB, MiB... count in powers of 1024; KB, MB, GB... in powers of 1000; B or no unit
// is bytes. Letters in either case. Nothing for text that is not such a size or does not fit in 63 bits;
// `error` then says which ("not a size", "too large").
std::optional<std::int64_t> parseSize(std::string_view text, std::string* error = nullptr);

// What parseSize reads, in words for a help text.
inline constexpr const char* kSizeUnits =
    "K, M, G, T (or KiB, MiB, GiB, TiB) count in powers of 1024; KB, MB, GB, TB in powers of 1000";

// Terminal styling, empty when colours are off.
struct Style {
    bool on = false;
    std::string bold() const { return on ? "\033[1m" : ""; }
    std::string dim() const { return on ? "\033[2m" : ""; }
    std::string red() const { return on ? "\033[31m" : ""; }
    std::string green() const { return on ? "\033[32m" : ""; }
    std::string yellow() const { return on ? "\033[33m" : ""; }
    std::string cyan() const { return on ? "\033[36m" : ""; }
    std::string reset() const { return on ? "\033[0m" : ""; }
};

// Colours for standard output: only on a terminal, never when NO_COLOR is set to anything or TERM is dumb.
Style outputStyle();

// True when the user's locale encodes text as UTF-8 (names in other scripts can be shown as they are).
bool localeIsUtf8();

// Display columns of text as a terminal draws it, roughly: one per character.
std::size_t columns(std::string_view text);

// `text` cut from the left to at most `width` columns, with "…" in front when anything was cut.
std::string fitLeft(std::string_view text, std::size_t width);

}  // namespace velarin::cli
