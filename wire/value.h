#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace wire {

class Value;

// Strings are byte strings: normally UTF-8, but a path whose bytes are not valid UTF-8 travels unchanged.
using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;

// One channel value: null, bool, int64, double, byte string, list or string-keyed map.
class Value {
public:
    enum class Type : std::uint8_t { Null, Bool, Int, Double, String, List, Map };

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

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Typed access; nullptr when the value holds another type.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* asInt() const { return std::get_if<std::int64_t>(&v_); }
    const double* asDouble() const { return std::get_if<double>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const List* asList() const { return std::get_if<List>(&v_); }
    const Map* asMap() const { return std::get_if<Map>(&v_); }
    List* asList() { return std::get_if<List>(&v_); }
    Map* asMap() { return std::get_if<Map>(&v_); }

    // Map lookup; nullptr when this is not a map or has no such key.
    const Value* find(std::string_view key) const;

    // Doubles compare by value, so NaN != NaN, as in the language.
    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> v_;
};

}  // namespace wire
