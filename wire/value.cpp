/*
 * Keeps map entries in one vector sorted by key, without duplicates, and hands over encoded bytes
 * that have a single holder. Lookups and insertions share one binary search, which is right only
 * while the order holds, so each insertion goes in at the place that keeps it. Adding or erasing
 * an entry can invalidate iterators and references into the map.
 */
#include "wire/value.h"

#include <algorithm>
#include <stdexcept>

namespace wire {

Map::Map(std::initializer_list<value_type> entries) {
    entries_.reserve(entries.size());
    for (const value_type& e : entries) emplace(e.first, e.second);
}

Map::iterator Map::lowerBound(std::string_view key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& e, std::string_view k) { return std::string_view(e.first) < k; });
}

Map::iterator Map::find(std::string_view key) {
    auto it = lowerBound(key);
    return it != entries_.end() && it->first == key ? it : entries_.end();
}

// The cast only reuses the search, which changes nothing.
Map::const_iterator Map::find(std::string_view key) const { return const_cast<Map*>(this)->find(key); }

const Value& Map::at(std::string_view key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("no key " + std::string(key));
    return it->second;
}

Value& Map::operator[](std::string key) { return emplace(std::move(key), Value()).first->second; }

std::pair<Map::iterator, bool> Map::emplace(std::string key, Value value) {
    auto it = lowerBound(key);
    if (it != entries_.end() && it->first == key) return {it, false};
    return {entries_.emplace(it, std::move(key), std::move(value)), true};
}

std::pair<Map::iterator, bool> Map::insert_or_assign(std::string key, Value value) {
    // Makes sure an entry exists, null if new, so that one assignment serves both the added and
    // the replaced case.
    auto [it, added] = emplace(std::move(key), Value());
    it->second = std::move(value);
    return {it, added};
}

Map::iterator Map::emplace_hint(const_iterator hint, std::string key, Value value) {
    // The append needs a key strictly above the last one: with keys a and c, d is appended, but b
    // or a second c goes through the search. Any hint other than the end is ignored.
    if (hint == entries_.end() && (entries_.empty() || entries_.back().first < key)) {
        entries_.emplace_back(std::move(key), std::move(value));
        return std::prev(entries_.end());
    }
    return emplace(std::move(key), std::move(value)).first;
}

std::size_t Map::erase(std::string_view key) {
    auto it = find(key);
    if (it == end()) return 0;
    entries_.erase(it);
    return 1;
}

std::optional<std::vector<std::uint8_t>> Encoded::take() {
    // A count of one means no other Encoded shares the buffer, so emptying it cannot change
    // another value.
    if (!bytes || bytes.use_count() != 1) return std::nullopt;
    // Not a const object (see the field), so moving out of it through the sole pointer is sound.
    std::vector<std::uint8_t> out = std::move(const_cast<std::vector<std::uint8_t>&>(*bytes));
    bytes.reset();
    return out;
}

const Value* Value::find(std::string_view key) const {
    const Map* m = asMap();
    if (m == nullptr) return nullptr;
    auto it = m->find(key);
    return it == m->end() ? nullptr : &it->second;
}

}  // namespace wire
