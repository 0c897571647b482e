/*
 * Turns names, labels, byte sizes and counts into text for a terminal, reads sizes typed by a
 * person, and decides on colour and UTF-8 from the environment. shellQuote and visible walk a
 * string alike: wire::utf8Sequence gives the length of the character at an index, decode its code
 * point, and unprintable whether its bytes are escaped. shellQuote then makes a second pass that
 * lays out the quoting. Both take the encoding as `utf8`, which localeIsUtf8 can supply. Nothing
 * here keeps state of its own, but localeIsUtf8 changes the character type locale of the whole
 * process.
 */
#include "host/cli/text.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "wire/utf8.h"

namespace velarin::cli {
namespace {

// Joins the payload bits of the character at `i`; E2 80 AE gives 0x202E. Nothing is checked here:
// `length` must be 1 to 4 with that many bytes present. Callers test for length 0 first, since it
// would fall through to the four-byte case.
char32_t decode(std::string_view s, std::size_t i, std::size_t length) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    if (length == 1) return b(0);
    if (length == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (length == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Characters a terminal does not draw as themselves: controls, and the marks that reorder or break the
// text around them (a right-to-left override could make one name read as another).
bool unprintable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Safe unquoted in any position of a shell word.
bool plain(unsigned char c) {
    return std::isalnum(c) != 0 || std::strchr("%+,-./:@_=", c) != nullptr;
}

void appendEscape(std::string& out, unsigned char c) {
    switch (c) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\v': out += "\\v"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    // Three octal digits in every case, so a digit that follows in the name is not taken into the
    // escape. Byte 0x1B gives \033.
    const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                           static_cast<char>('0' + (c & 7))};
    out.append(digits, sizeof digits);
}

}  // namespace

std::string shellQuote(std::string_view name, bool utf8) {
    if (name.empty()) return "''";
    // Split into runs of characters shown as they are and runs of bytes that must be escaped.
    bool needsQuotes = name[0] == '~' || name[0] == '#';
    bool needsEscapes = false, hasSingle = false, hasDoubleSpecial = false;
    std::string shown;      // bytes, with each escaped byte marked by a leading '\0' in `marks`
    // One mark per byte of `shown`: '\1' for a byte to escape, '\0' for one shown as it is. The
    // two strings must grow together, as the second pass reads them by the same index.
    std::string marks;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        std::size_t length = c < 0x80 ? 1 : (utf8 ? wire::utf8Sequence(name, i) : 0);
        if (length == 0 || unprintable(decode(name, i, length))) {
            needsEscapes = true;
            shown += name[i];
            marks += '\1';
            i += 1;
            if (length > 1)  // a valid but hidden character: escape each of its bytes
                for (std::size_t k = 1; k < length; ++k, ++i) shown += name[i], marks += '\1';
            continue;
        }
        // A tilde or hash is special to a shell only at the start of a word, which the first test
        // covered; further in, neither calls for quotes.
        if (length == 1 && !plain(c) && c != '~' && c != '#') needsQuotes = true;
        if (c == '\'') hasSingle = true;
        if (c == '"' || c == '$' || c == '`' || c == '\\' || c == '!') hasDoubleSpecial = true;
        shown.append(name.substr(i, length));
        marks.append(length, '\0');
        i += length;
    }
    if (!needsQuotes && !needsEscapes) return std::string(name);
    // Double quotes leave a single quote alone, so it's becomes "it's". The characters in
    // hasDoubleSpecial can keep a meaning inside them, so a name with one of those takes the
    // longer form below.
    if (!needsEscapes && hasSingle && !hasDoubleSpecial) return "\"" + std::string(name) + "\"";

    std::string out;
    bool inQuote = false, inEscape = false;
    // Ends whichever quoted run is open. Both kinds end in a single quote, and at most one is open
    // at a time.
    auto close = [&] {
        if (inQuote || inEscape) out += '\'';
        inQuote = inEscape = false;
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        if (marks[i] != '\0') {
            // A change of run closes the old one first, and the shell joins the adjacent pieces
            // into one word: a, newline, b becomes 'a'$'\n''b'.
            if (!inEscape) close(), out += "$'", inEscape = true;
            appendEscape(out, c);
        } else if (c == '\'') {
            // No escape exists inside single quotes, so the run ends, the quote is written with a
            // backslash, and the next character opens a new run: it's $5 becomes 'it'\''s $5'.
            close();
            out += "\\'";
        } else {
            if (!inQuote) close(), out += '\'', inQuote = true;
            out += static_cast<char>(c);
        }
    }
    close();
    return out;
}

std::string visible(std::string_view label, bool utf8) {
    std::string out;
    for (std::size_t i = 0; i < label.size();) {
        const auto c = static_cast<unsigned char>(label[i]);
        const std::size_t length = c < 0x80 ? 1 : (utf8 ? wire::utf8Sequence(label, i) : 0);
        if (length == 0 || unprintable(decode(label, i, length))) {
            // An invalid byte has length 0 but must still be consumed, or the outer loop would
            // never move on. A valid hidden character has each of its bytes written: U+202E
            // becomes \342\200\256.
            for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k, ++i) {
                const auto b = static_cast<unsigned char>(label[i]);
                const char digits[] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                                       static_cast<char>('0' + (b & 7))};
                out.append(digits, sizeof digits);
            }
            continue;
        }
        // Doubled so that a label holding the four characters \033 does not look like an escaped
        // control byte.
        if (c == '\\') out += '\\';
        out.append(label.substr(i, length));
        i += length;
    }
    return out;
}

std::string formatSize(std::int64_t bytes, bool si) {
    static const char* const kBinary[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    static const char* const kDecimal[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    const double base = si ? 1000.0 : 1024.0;
    // Made positive as a double, because the lowest 64-bit integer has no positive counterpart to
    // negate to.
    double v = std::fabs(static_cast<double>(bytes));
    int unit = 0;
    // Rounded to one decimal, 1023.96 KiB would show as "1024.0 KiB": move up before that.
    while (unit < 6 && v >= base - 0.05) v /= base, ++unit;
    char text[48];
    const char* sign = bytes < 0 ? "-" : "";
    const char* name = si ? kDecimal[unit] : kBinary[unit];
    // Bytes are whole. In larger units the decimal goes from 99.95 on, where one decimal would
    // round to 100.0: 99.94 shows as 99.9, 99.96 as 100.
    if (unit == 0) std::snprintf(text, sizeof text, "%s%.0f %s", sign, v, name);
    else std::snprintf(text, sizeof text, v >= 99.95 ? "%s%.0f %s" : "%s%.1f %s", sign, v, name);
    return text;
}

std::string formatCount(std::int64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    const std::size_t start = digits[0] == '-' ? 1 : 0;
    out += digits.substr(0, start);
    for (std::size_t i = start; i < digits.size(); ++i) {
        out += digits[i];
        // Digits still to come; a comma goes in where they form whole groups of three. In 1234567
        // that is after the 1 (six left) and the 4 (three left).
        const std::size_t left = digits.size() - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return out;
}

std::optional<std::int64_t> parseSize(std::string_view text, std::string* error) {
    auto fail = [error](const char* why) -> std::optional<std::int64_t> {
        if (error != nullptr) *error = why;
        return std::nullopt;
    };
    std::size_t i = 0;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) != 0 || text[i] == '.')) ++i;
    const std::string number(text.substr(0, i));
    // Also refuses empty text and a leading sign, as neither gives any digits.
    if (number.empty() || number == "." || number.find('.') != number.rfind('.')) return fail("not a size");
    std::string unit(text.substr(i));
    if (!unit.empty() && unit[0] == ' ') unit.erase(0, 1);
    for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::string_view kPrefixes = "kmgtpe";
    int power = 0;
    double base = 1024.0;
    if (!unit.empty() && unit != "b") {
        const std::size_t at = kPrefixes.find(unit[0]);
        if (at == std::string_view::npos) return fail("not a size");
        // Position in the prefix list plus one is the exponent: k is 1, m is 2. 1.5k gives 1.5 *
        // 1024 = 1536, and 10MB gives 10 * 1000^2 = 10000000.
        power = static_cast<int>(at) + 1;
        const std::string_view rest = std::string_view(unit).substr(1);
        if (rest == "b") base = 1000.0;  // "MB", as du reads it
        else if (!rest.empty() && rest != "ib") return fail("not a size");
    }
    const double value = std::strtod(number.c_str(), nullptr) * std::pow(base, power);
    // The bound lies just under 2^63 (about 9.223e18), so the cast below cannot overflow: 7E
    // passes, 8E is too large. A fraction of a byte is dropped.
    if (!std::isfinite(value) || value >= 9.2e18) return fail("too large");
    return static_cast<std::int64_t>(value);
}

Style outputStyle() {
    const char* noColor = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    // An empty NO_COLOR counts as not set, and a missing TERM does not turn colours off.
    const bool off = (noColor != nullptr && *noColor != '\0') || (term != nullptr && std::strcmp(term, "dumb") == 0);
    return Style{!off && ::isatty(STDOUT_FILENO) == 1};
}

bool localeIsUtf8() {
    // Without this call the program stays in the "C" locale and nl_langinfo would not report the
    // user's encoding. Only LC_CTYPE is set, so the decimal point used by strtod and snprintf
    // stays as it was.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::size_t columns(std::string_view text) {
    std::size_t n = 0;
    // Counts every byte but UTF-8 continuation bytes (10xxxxxx), so each valid character counts
    // once, at its first byte.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string fitLeft(std::string_view text, std::size_t width) {
    if (columns(text) <= width) return std::string(text);
    // Must come before the subtraction below, which would wrap around for a width of 0.
    if (width == 0) return {};
    // One column is kept for the ellipsis. The walk back from the end counts first bytes only, so
    // it stops at the start of a character: abcdef at width 4 keeps def, and at width 1 only the
    // ellipsis is left.
    std::size_t keep = width - 1, i = text.size();
    while (i > 0 && keep > 0) {
        --i;
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) --keep;
    }
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return "…" + std::string(text.substr(i));
}

}  // namespace velarin::cli
