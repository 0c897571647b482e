/*
 * Turns the loosely typed argument map of a channel call into plain C++ values. Every reader goes
 * through find, so a missing key is told apart from a value of the wrong type. The lenient readers
 * give the fallback, or an empty list, in both cases. The strict list readers, whose messages
 * speak of deletion, accept a missing key as an empty list but throw ArgumentError for anything
 * malformed, so a damaged request is refused whole rather than carried out in part.
 */
#include "host/channel/arguments.h"

#include <cmath>

namespace velarin {
namespace {

// The doubles that convert to int64 without overflow: [-2^63, 2^63).
bool fitsInt64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

}  // namespace

// Arguments that are not a map leave map_ empty, so each reader then behaves as if its key were
// missing.
Arguments::Arguments(const wire::Value& raw) {
    if (const wire::Map* m = raw.asMap()) map_ = *m;
}

// The pointer leads into map_, so it must not be kept longer than this object.
const wire::Value* Arguments::find(std::string_view key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
}

std::string Arguments::string(std::string_view key, std::string fallback) const {
    const wire::Value* v = find(key);
    const std::string* s = v ? v->asString() : nullptr;
    return s ? *s : std::move(fallback);
}

// Drops the fraction towards zero: 2.9 reads as 2 and -2.9 as -2. Infinities, NaN and values such
// as 1e19 give the fallback, because casting a double outside the int64 range is undefined.
std::int64_t Arguments::number(std::string_view key, std::int64_t fallback) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return fallback;
    if (const std::int64_t* i = v->asInt()) return *i;
    if (const double* d = v->asDouble(); d && std::isfinite(*d) && fitsInt64(std::trunc(*d)))
        return static_cast<std::int64_t>(std::trunc(*d));
    return fallback;
}

// Unlike number, refuses a fraction instead of cutting it: 3.0 reads as 3, 3.5 gives the fallback.
std::int64_t Arguments::integer(std::string_view key, std::int64_t fallback) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return fallback;
    if (const std::int64_t* i = v->asInt()) return *i;
    // NaN fails the comparison with itself; an infinity equals its own truncation and is stopped
    // only by the range check.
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
        // One wrong element empties the whole result: a list of "a", 1, "b" reads as nothing, not
        // as "a" and "b".
        if (s == nullptr) return {};
        out.push_back(*s);
    }
    return out;
}

// `missing` counts only when the key is absent. A present value of another type reads as false,
// even where `missing` is true.
bool Arguments::strictBoolean(std::string_view key, bool missing) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return missing;
    const bool* b = v->asBool();
    return b != nullptr && *b;
}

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

// Checks everything before returning, so one bad file in the last group rejects all groups. Empty
// groups are kept as they are.
std::vector<CopyGroup> Arguments::copyGroups(std::string_view key) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return {};
    const std::string wrong = "“" + std::string(key) + "” must be a list of groups of scanned files; nothing was deleted.";
    const wire::List* groups = v->asList();
    if (groups == nullptr) throw ArgumentError(wrong);
    std::vector<CopyGroup> out;
    for (const wire::Value& g : *groups) {
        const wire::List* files = g.asList();
        if (files == nullptr) throw ArgumentError(wrong);
        CopyGroup group;
        for (const wire::Value& f : *files) {
            const wire::Value* path = f.find("path");
            const wire::Value* size = f.find("size");
            const wire::Value* modified = f.find("modified");
            // Each null test must stand before the type test of the same value. Size and time get
            // no conversion from double here, unlike in integer.
            if (path == nullptr || !path->asString() || size == nullptr || !size->asInt() || modified == nullptr ||
                !modified->asInt())
                throw ArgumentError(wrong);
            ScannedFile file{*path->asString(), *size->asInt(), *modified->asInt(), std::nullopt};
            // The identity is all there, as integers, or wholly absent (a caller that does not know it):
            // anything between is a caller that cannot be trusted with a deletion.
            static constexpr const char* kIdentity[] = {"device", "inode", "changedNs", "modifiedNs"};
            // Filled in the order of kIdentity, which must match the field order of FileIdentity.
            // With only "device" and "inode" given, present ends at 2 and the request is refused;
            // 0 leaves the identity unset.
            std::int64_t values[4] = {};
            int present = 0;
            for (int k = 0; k < 4; ++k) {
                const wire::Value* v = f.find(kIdentity[k]);
                if (v == nullptr) continue;
                if (!v->asInt()) throw ArgumentError(wrong);
                values[k] = *v->asInt();
                ++present;
            }
            if (present == 4) file.identity = FileIdentity{values[0], values[1], values[2], values[3]};
            else if (present != 0) throw ArgumentError(wrong);
            group.push_back(std::move(file));
        }
        out.push_back(std::move(group));
    }
    return out;
}

// Here device and inode are required for each item, with no form that leaves them out.
std::vector<ScannedItem> Arguments::scannedItems(std::string_view key) const {
    const wire::Value* v = find(key);
    if (v == nullptr) return {};
    const std::string wrong = "“" + std::string(key) + "” must be a list of scanned items; nothing was deleted.";
    const wire::List* items = v->asList();
    if (items == nullptr) throw ArgumentError(wrong);
    std::vector<ScannedItem> out;
    out.reserve(items->size());
    for (const wire::Value& item : *items) {
        const wire::Value* path = item.find("path");
        const wire::Value* device = item.find("device");
        const wire::Value* inode = item.find("inode");
        if (path == nullptr || !path->asString() || device == nullptr || !device->asInt() || inode == nullptr ||
            !inode->asInt())
            throw ArgumentError(wrong);
        out.push_back({*path->asString(), *device->asInt(), *inode->asInt()});
    }
    return out;
}

}  // namespace velarin
