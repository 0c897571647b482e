/*
 * Supplies the compiled half of the record templates and the reading of call arguments. Texts,
 * numbers, flags and lists are read either from a built Value or straight from a Cursor, with the
 * same results and a DecodeError for a wrong type. Arguments keeps a map of its own and answers
 * from it in three manners: a fallback, a strict reading for deletions, and a checked reading that
 * throws on a present value of the wrong type. Base64 text stands in for optional bytes, with
 * empty text meaning none.
 */
#include "protocol/codec.h"

#include <cmath>

#include "wire/json.h"

namespace velarin::protocol {
namespace detail {

// Never returns; the readers below dereference their pointers right after calling it, so it must
// go on throwing.
void wrongType(std::string_view key, std::string_view expected) {
    throw DecodeError("The answer's \"" + std::string(key) + "\" is not a " + std::string(expected) + ".");
}

// Folds a missing key and a null into one nullptr, which is how a member keeps its default. The
// pointer looks into the map and lasts no longer than the entry does.
const wire::Value* present(const wire::Map* map, std::string_view key) {
    if (map == nullptr) return nullptr;
    auto it = map->find(key);
    return it == map->end() || it->second.isNull() ? nullptr : &it->second;
}

void read(const wire::Value& v, std::string_view key, std::string& out) {
    const std::string* s = v.asString();
    if (s == nullptr) wrongType(key, "text");
    out = *s;
}

void read(const wire::Value& v, std::string_view key, std::int64_t& out) {
    if (const std::int64_t* i = v.asInt()) {
        out = *i;
        return;
    }
    // A fraction is dropped toward zero; what no 64-bit integer can hold is not a number here.
    if (const double* d = v.asDouble(); d && std::isfinite(*d) && *d > -9.2233720368547758e18 && *d < 9.2233720368547758e18) {
        // The range test has to come first, since casting a double that int64 cannot hold is
        // undefined. 2.9 gives 2 and -2.9 gives -2.
        out = static_cast<std::int64_t>(std::trunc(*d));
        return;
    }
    wrongType(key, "number");
}

void read(const wire::Value& v, std::string_view key, bool& out) {
    const bool* b = v.asBool();
    if (b == nullptr) wrongType(key, "flag");
    out = *b;
}

void read(const wire::Value& v, std::string_view key, std::vector<std::string>& out) {
    const wire::List* list = v.asList();
    if (list == nullptr) wrongType(key, "list");
    // The member may already hold a default, which the list replaces rather than extends.
    out.clear();
    out.reserve(list->size());
    for (const wire::Value& element : *list) {
        const std::string* s = element.asString();
        out.push_back(s != nullptr ? *s : wire::toJson(element));
    }
}

void read(const wire::Value& v, std::string_view key, std::vector<std::int64_t>& out) {
    const wire::List* list = v.asList();
    if (list == nullptr) wrongType(key, "list");
    out.assign(list->size(), 0);
    // Elements are read under the list's own key, so an error names the list and not the position.
    // A null element throws here, although a null in place of the whole list would have kept the
    // default.
    for (std::size_t i = 0; i < list->size(); ++i) read((*list)[i], key, out[i]);
}

// Entering the list yields its count, and exactly that many elements must then be consumed to
// leave the cursor just past the list.
void read(Cursor& c, std::string_view key, std::vector<std::int64_t>& out) {
    if (c.next() != Cursor::Kind::List) wrongType(key, "list");
    const std::size_t n = c.list();
    out.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) read(c, key, out[i]);
}

void read(Cursor& c, std::string_view key, std::string& out) {
    // Looking at the kind does not move the cursor; the value is consumed by the call that
    // follows.
    if (c.next() != Cursor::Kind::String) wrongType(key, "text");
    out = c.string();
}

void read(Cursor& c, std::string_view key, std::int64_t& out) {
    switch (c.next()) {
    case Cursor::Kind::Int: out = c.integer(); return;
    case Cursor::Kind::Double: {
        // Goes through the Value reader so that cutting off fractions, the range and the error
        // stay the same on both paths.
        wire::Value v = c.real();
        read(v, key, out);
        return;
    }
    default: wrongType(key, "number");
    }
}

void read(Cursor& c, std::string_view key, bool& out) {
    if (c.next() != Cursor::Kind::Bool) wrongType(key, "flag");
    out = c.boolean();
}

void read(Cursor& c, std::string_view key, std::vector<std::string>& out) {
    if (c.next() != Cursor::Kind::List) wrongType(key, "list");
    const std::size_t n = c.list();
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(c.next() == Cursor::Kind::String ? std::string(c.string()) : wire::toJson(c.value()));
}

}  // namespace detail

namespace {

// The doubles that convert to int64 without overflow: [-2^63, 2^63).
bool fitsInt64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

}  // namespace

Arguments::Arguments(const wire::Value& raw) {
    // Copies the map, so the readers do not depend on `raw` afterwards. A list or a number leaves
    // the map empty and clears the flag, which checkMap alone reports; null counts as no
    // arguments.
    if (const wire::Map* m = raw.asMap()) map_ = *m;
    else isMap_ = raw.isNull();
}

// Unlike detail::present, a null stored under the key is returned as a value. The checked readers
// rely on this to refuse null instead of taking it for a missing key.
const wire::Value* Arguments::find(std::string_view key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
}

std::string Arguments::string(std::string_view key, std::string fallback) const {
    const wire::Value* v = find(key);
    const std::string* s = v ? v->asString() : nullptr;
    return s ? *s : std::move(fallback);
}

std::int64_t Arguments::number(std::string_view key, std::int64_t fallback) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return fallback;
    if (const std::int64_t* i = v->asInt()) return *i;
    // Cuts the fraction before testing the range. The upper bound is exclusive because the largest
    // int64 has no exact double and would round up to 2^63, which overflows.
    if (const double* d = v->asDouble(); d && std::isfinite(*d) && fitsInt64(std::trunc(*d)))
        return static_cast<std::int64_t>(std::trunc(*d));
    return fallback;
}

std::int64_t Arguments::integer(std::string_view key, std::int64_t fallback) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return fallback;
    if (const std::int64_t* i = v->asInt()) return *i;
    // 3.0 gives 3, while 3.5 takes the fallback. No finiteness test is needed: NaN never equals
    // itself, and infinity fails the range.
    if (const double* d = v->asDouble(); d && std::trunc(*d) == *d && fitsInt64(*d))
        return static_cast<std::int64_t>(*d);
    return fallback;
}

bool Arguments::boolean(std::string_view key, bool fallback) const {
    const wire::Value* v = find(key);
    const bool* b = v ? v->asBool() : nullptr;
    return b ? *b : fallback;
}

std::vector<std::string> Arguments::stringList(std::string_view key) const {
    const wire::Value* v = find(key);
    const wire::List* list = v ? v->asList() : nullptr;
    if (list == nullptr) return {};
    std::vector<std::string> out;
    out.reserve(list->size());
    for (const wire::Value& e : *list) {
        const std::string* s = e.asString();
        // Drops the texts gathered so far too, so a caller never acts on part of a list.
        if (s == nullptr) return {};
        out.push_back(*s);
    }
    return out;
}

bool Arguments::strictBoolean(std::string_view key, bool missing) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return missing;
    const bool* b = v->asBool();
    // With `missing` true, an absent key gives true, but a null or the text "true" gives false.
    return b != nullptr && *b;
}

// The messages promise that nothing was deleted, so this must be called before the first deletion.
std::vector<std::string> Arguments::strictStringList(std::string_view key) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return {};
    const wire::List* list = v->asList();
    if (list == nullptr) throw ArgumentError("“" + std::string(key) + "” must be a list of paths; nothing was deleted.");
    std::vector<std::string> out;
    out.reserve(list->size());
    for (const wire::Value& e : *list) {
        const std::string* s = e.asString();
        if (s == nullptr)
            throw ArgumentError("“" + std::string(key) + "” holds something that is not a path; nothing was deleted.");
        out.push_back(*s);
    }
    return out;
}

namespace {
// Counterpart of detail::wrongType for arguments. Being noreturn, it lets the checked readers end
// without a return; its message holds only if they run before the scan starts.
[[noreturn]] void wrongType(std::string_view key, std::string_view expected) {
    throw ArgumentError("“" + std::string(key) + "” must be " + std::string(expected) + "; nothing was scanned.");
}
}  // namespace

// Without this check, a list sent as arguments would look like an empty map, and the checked
// readers would quietly hand out their `missing` values.
void Arguments::checkMap() const {
    if (!isMap_) throw ArgumentError("The arguments must be a map of names to values; nothing was scanned.");
}

std::string Arguments::checkedString(std::string_view key, std::string missing) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return missing;
    if (const std::string* s = v->asString()) return *s;
    wrongType(key, "text");
}

std::int64_t Arguments::checkedNumber(std::string_view key, std::int64_t missing) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return missing;
    if (const std::int64_t* i = v->asInt()) return *i;
    if (const double* d = v->asDouble(); d && std::isfinite(*d) && fitsInt64(std::trunc(*d)))
        return static_cast<std::int64_t>(std::trunc(*d));
    wrongType(key, "a number");
}

std::int64_t Arguments::checkedInteger(std::string_view key, std::int64_t missing) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return missing;
    if (const std::int64_t* i = v->asInt()) return *i;
    if (const double* d = v->asDouble(); d && std::trunc(*d) == *d && fitsInt64(*d)) return static_cast<std::int64_t>(*d);
    wrongType(key, "a whole number");
}

bool Arguments::checkedBoolean(std::string_view key, bool missing) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return missing;
    if (const bool* b = v->asBool()) return *b;
    wrongType(key, "true or false");
}

std::vector<std::string> Arguments::checkedStringList(std::string_view key) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return {};
    const wire::List* list = v->asList();
    if (list == nullptr) wrongType(key, "a list of texts");
    std::vector<std::string> out;
    out.reserve(list->size());
    for (const wire::Value& e : *list) {
        const std::string* s = e.asString();
        if (s == nullptr) wrongType(key, "a list of texts");
        out.push_back(*s);
    }
    return out;
}

}  // namespace velarin::protocol

namespace velarin::protocol::detail {

namespace {
// The order must match the offsets in sextet: 'a' stands at 26, '0' at 52.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string toBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Each char passes through uint8_t first; where char is signed, a byte from 0x80 up would
        // otherwise spread its sign over the higher bits.
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                       std::uint8_t(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(n >> k) & 63]);
    }
    // One or two bytes are left. "Hi" is 0x48 0x69, so n is 0x486900 and its sextets 18, 6 and 36
    // give "SGk="; "H" alone gives "SA==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Empty text answers none, matching Encoder::base64, which writes "" for absent bytes. Bytes that
// are present but empty therefore also come back as none.
std::optional<std::string> fromBase64(std::string_view text) {
    // Padded text only, as the host writes it; anything else is no icon rather than a wrong one.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the third and fourth places of the last group; anywhere else
            // '=' reaches sextet, which rejects it.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            // Refuses "SA=A", where a letter follows the first '='.
            if (pad > 0) return std::nullopt;  // data after padding
            v[k] = sextet(c);
            if (v[k] < 0) return std::nullopt;
        }
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        // Each '=' takes one byte off the group: "SGk=" has one and yields two bytes, "SA==" has
        // two and yields one.
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
    }
    return out;
}

}  // namespace velarin::protocol::detail
