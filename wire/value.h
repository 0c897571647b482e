#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wire {

class Value;

// Strings are byte strings: normally UTF-8, but a path whose bytes are not valid UTF-8 travels unchanged.
using List = std::vector<Value>;

// A string-keyed map kept as one array sorted by key. Channel maps are built once and then read; one
// allocation per map instead of one per entry halves the memory of large answers (a disk tree of
// thousands of folders). Lookups are binary searches; iteration is in key order, as with std::map.
class Map {
public:
    using value_type = std::pair<std::string, Value>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    Map();
    // Of entries with the same key, the first is kept.
    Map(std::initializer_list<value_type> entries);
    Map(const Map&);
    Map(Map&&) noexcept;
    Map& operator=(const Map&);
    Map& operator=(Map&&) noexcept;
    ~Map();

    // (Defined below Value: an entry is only complete there.)
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    std::vector<value_type>::const_reverse_iterator rbegin() const;
    std::size_t size() const;
    bool empty() const;
    void reserve(std::size_t n);

    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    bool contains(std::string_view key) const;
    std::size_t count(std::string_view key) const;
    // The value under `key`; std::out_of_range when there is none.
    const Value& at(std::string_view key) const;

    // The value under `key`, made null when missing.
    Value& operator[](std::string key);
    // Adds `value` under `key` unless the key is there; the bool tells whether it was added.
    std::pair<iterator, bool> emplace(std::string key, Value value);
    std::pair<iterator, bool> insert_or_assign(std::string key, Value value);
    // Like emplace; appending in key order (hint = end()) costs no search.
    iterator emplace_hint(const_iterator hint, std::string key, Value value);
    std::size_t erase(std::string_view key);

    friend bool operator==(const Map& a, const Map& b);

private:
    iterator lowerBound(std::string_view key);
    std::vector<value_type> entries_;
};

// One value already in its standard encoding (StandardCodec), made by a producer that writes a large
// answer straight to bytes instead of building it out of values (a disk tree of tens of thousands of
// nodes). Only the sending side holds these: the encoder checks and copies the bytes as they are, so the
// other side decodes an ordinary value. Copies share the bytes; a reply made from the only holder takes
// them over instead of copying them (a large answer then exists once, not twice).
struct Encoded {
    // Never a const vector (StandardCodec::Builder makes them), so that the only holder may take it.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // The bytes themselves when this is their only holder, leaving this empty; nothing when shared.
    std::optional<std::vector<std::uint8_t>> take();
    friend bool operator==(const Encoded& a, const Encoded& b) {
        return a.bytes == b.bytes || (a.bytes && b.bytes && *a.bytes == *b.bytes);
    }
};

// One channel value: null, bool, int64, double, byte string, list or string-keyed map (or, on the
// sending side only, one of these already encoded).
class Value {
public:
    enum class Type : std::uint8_t { Null, Bool, Int, Double, String, List, Map, Encoded };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(unsigned) = delete;  // would silently change sign or width; convert explicitly
    Value(unsigned long) = delete;
    Value(unsigned long long) = delete;
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(List l) : v_(std::move(l)) {}
    Value(Map m) : v_(std::move(m)) {}
    Value(Encoded e) : v_(std::move(e)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }
    bool isEncoded() const { return type() == Type::Encoded; }

    // Typed access; nullptr when the value holds another type.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* asInt() const { return std::get_if<std::int64_t>(&v_); }
    const double* asDouble() const { return std::get_if<double>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const List* asList() const { return std::get_if<List>(&v_); }
    const Map* asMap() const { return std::get_if<Map>(&v_); }
    const Encoded* asEncoded() const { return std::get_if<Encoded>(&v_); }
    List* asList() { return std::get_if<List>(&v_); }
    Encoded* asEncoded() { return std::get_if<Encoded>(&v_); }
    Map* asMap() { return std::get_if<Map>(&v_); }

    // Map lookup; nullptr when this is not a map or has no such key.
    const Value* find(std::string_view key) const;

    // Doubles compare by value, so NaN != NaN, as in the language.
    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map, Encoded> v_;
};

inline Map::Map() = default;
inline Map::Map(const Map&) = default;
inline Map::Map(Map&&) noexcept = default;
inline Map& Map::operator=(const Map&) = default;
inline Map& Map::operator=(Map&&) noexcept = default;
inline Map::~Map() = default;
inline bool operator==(const Map& a, const Map& b) { return a.entries_ == b.entries_; }
inline Map::iterator Map::begin() { return entries_.begin(); }
inline Map::iterator Map::end() { return entries_.end(); }
inline Map::const_iterator Map::begin() const { return entries_.begin(); }
inline Map::const_iterator Map::end() const { return entries_.end(); }
inline std::vector<Map::value_type>::const_reverse_iterator Map::rbegin() const { return entries_.rbegin(); }
inline std::size_t Map::size() const { return entries_.size(); }
inline bool Map::empty() const { return entries_.empty(); }
inline void Map::reserve(std::size_t n) { entries_.reserve(n); }
inline bool Map::contains(std::string_view key) const { return find(key) != end(); }
inline std::size_t Map::count(std::string_view key) const { return contains(key) ? 1 : 0; }

}  // namespace wire
