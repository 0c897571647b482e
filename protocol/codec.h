#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "wire/standard_codec.h"
#include "wire/value.h"

namespace velarin::protocol {

// An answer whose values are not of the types its struct declares; names the key and what was expected.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call that must not go ahead on what it was given: an argument of a deletion that cannot be read the
// safe way. The call is answered with this error and nothing is done.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each struct lists its keys once, in `fields(self, visit)`: visit(key, member) for a key it always
// carries, visit.when(self.keys, bit, key, member) for one it carries only sometimes (the bit says
// whether it does). The same list encodes and decodes. Decoding reads answers the strict way: a missing
// key or null keeps the member's default, a value of another type throws DecodeError.
namespace detail {

[[noreturn]] void wrongType(std::string_view key, std::string_view expected);
const wire::Value* present(const wire::Map* map, std::string_view key);

void read(const wire::Value& v, std::string_view key, std::string& out);
void read(const wire::Value& v, std::string_view key, std::int64_t& out);
void read(const wire::Value& v, std::string_view key, bool& out);
// A list whose elements read as texts; an element of another type reads as its JSON text.
void read(const wire::Value& v, std::string_view key, std::vector<std::string>& out);
// A list of numbers, each read as one number is.
void read(const wire::Value& v, std::string_view key, std::vector<std::int64_t>& out);

template <typename T>
void read(const wire::Value& v, std::string_view key, T& out);
template <typename T>
void read(const wire::Value& v, std::string_view key, std::vector<T>& out);
template <typename T>
void read(const wire::Value& v, std::string_view key, std::optional<T>& out) {
    T value{};
    read(v, key, value);
    out = std::move(value);
}

// PNG bytes as Base64 text, "" for none; and back, none for text that is empty or not valid Base64.
std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

template <typename T>
void finish(T& record) {
    if constexpr (requires { record.decoded(); }) record.decoded();
}

inline wire::Value write(const std::string& s) { return s; }
inline wire::Value write(std::int64_t i) { return i; }
inline wire::Value write(bool b) { return b; }
inline wire::Value write(const std::vector<std::string>& texts) {
    wire::List out;
    out.reserve(texts.size());
    for (const std::string& s : texts) out.emplace_back(s);
    return out;
}
inline wire::Value write(const std::vector<std::int64_t>& numbers) {
    wire::List out;
    out.reserve(numbers.size());
    for (std::int64_t n : numbers) out.emplace_back(n);
    return out;
}
template <typename T>
wire::Value write(const T& record);
template <typename T>
wire::Value write(const std::vector<T>& records) {
    wire::List out;
    out.reserve(records.size());
    for (const T& r : records) out.push_back(write(r));
    return out;
}

struct Encoder {
    wire::Map map;
    template <typename T>
    void operator()(std::string_view key, const T& value) {
        map.emplace(std::string(key), write(value));
    }
    template <typename T>
    void operator()(std::string_view key, const std::optional<T>& value) {
        if (value) map.emplace(std::string(key), write(*value));
    }
    template <typename T>
    void when(std::uint32_t keys, std::uint32_t bit, std::string_view key, const T& value) {
        if (keys & bit) (*this)(key, value);
    }
    void base64(std::string_view key, const std::optional<std::string>& bytes) {
        map.emplace(std::string(key), bytes ? toBase64(*bytes) : std::string());
    }
};

struct Decoder {
    const wire::Map* map;
    template <typename T>
    void operator()(std::string_view key, T& value) {
        if (const wire::Value* v = present(map, key)) read(*v, key, value);
    }
    template <typename T>
    void when(std::uint32_t& keys, std::uint32_t bit, std::string_view key, T& value) {
        // The bit says what came: set when the key did, cleared when it did not.
        if (const wire::Value* v = present(map, key)) {
            read(*v, key, value);
            keys |= bit;
        } else {
            keys &= ~bit;
        }
    }
    void base64(std::string_view key, std::optional<std::string>& bytes) {
        std::string text;
        (*this)(key, text);
        bytes = fromBase64(text);
    }
};

template <typename T>
void read(const wire::Value& v, std::string_view key, T& out) {
    const wire::Map* map = v.asMap();
    if (map == nullptr) wrongType(key, "map");
    Decoder decoder{map};
    T::fields(out, decoder);
    finish(out);
}

template <typename T>
void read(const wire::Value& v, std::string_view key, std::vector<T>& out) {
    const wire::List* list = v.asList();
    if (list == nullptr) wrongType(key, "list");
    out.clear();
    out.reserve(list->size());
    for (const wire::Value& element : *list) {
        if (element.asMap() == nullptr) wrongType(key, "list of maps");
        T value{};
        read(element, key, value);
        out.push_back(std::move(value));
    }
}

// The same reading, straight from a checked encoding (wire::StandardCodec::Cursor) into the records,
// without a Value in between: an answer of a million files is held once, as records.
using Cursor = wire::StandardCodec::Cursor;

void read(Cursor& c, std::string_view key, std::string& out);
void read(Cursor& c, std::string_view key, std::int64_t& out);
void read(Cursor& c, std::string_view key, bool& out);
void read(Cursor& c, std::string_view key, std::vector<std::string>& out);
void read(Cursor& c, std::string_view key, std::vector<std::int64_t>& out);
template <typename T>
void read(Cursor& c, std::string_view key, T& out);
template <typename T>
void read(Cursor& c, std::string_view key, std::vector<T>& out);
template <typename T>
void read(Cursor& c, std::string_view key, std::optional<T>& out) {
    T value{};
    read(c, key, value);
    out = std::move(value);
}

// A struct's keys in the order the encoding sorts them, each with the members listed under it (bit i:
// the i-th member `fields` lists), so that a map's entries, which come in that order too, find theirs in
// one walk beside them.
struct KeyTable {
    std::vector<std::pair<std::string_view, std::uint64_t>> keys;
    int members = 0;

    template <typename T>
    static const KeyTable& of() {
        static const KeyTable table = [] {
            T record{};
            Collect collect;
            T::fields(record, collect);
            return KeyTable{std::move(collect.keys), collect.member};
        }();
        return table;
    }

    // Byte-wise order and equality of keys, as the encoding sorts them; keys are a few bytes, too short
    // for a call to memcmp to pay.
    static bool before(std::string_view a, std::string_view b) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return a.size() < b.size();
    }
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

private:
    struct Collect {
        std::vector<std::pair<std::string_view, std::uint64_t>> keys;
        int member = 0;
        void add(std::string_view name) {
            if (member >= 64) throw std::logic_error("a record of more than 64 members cannot be read from bytes");
            const std::uint64_t bit = std::uint64_t{1} << member++;
            for (auto& [key, members] : keys)
                if (key == name) return void(members |= bit);
            keys.insert(std::upper_bound(keys.begin(), keys.end(), name, [](std::string_view n, const auto& k) { return n < k.first; }),
                        {name, bit});
        }
        template <typename T>
        void operator()(std::string_view name, T&) {
            add(name);
        }
        template <typename T>
        void when(std::uint32_t&, std::uint32_t, std::string_view name, T&) {
            add(name);
        }
        void base64(std::string_view name, std::optional<std::string>&) { add(name); }
    };
};

// Reads one map entry, the cursor at its value, into the members `wanted` names (rewinding for each
// after the first); a null, like a key that is missing, keeps the default. Bit i of `present`: the i-th
// member listed came.
struct CursorDecoder {
    Cursor& cursor;
    std::uint64_t wanted;
    Cursor value;  // where the entry's value starts
    std::uint64_t present = 0;
    int member = 0;
    int reading = -1;  // the member being read
    bool matched = false;

    template <typename T>
    void operator()(std::string_view name, T& out) {
        const int index = member++;
        if (((wanted >> index) & 1) == 0) return;
        if (matched) cursor = value;
        matched = true;
        if (cursor.next() == Cursor::Kind::Null) return cursor.skip();
        reading = index;
        read(cursor, name, out);
        present |= std::uint64_t{1} << index;
    }
    template <typename T>
    void when(std::uint32_t&, std::uint32_t, std::string_view name, T& out) {
        (*this)(name, out);
    }
    void base64(std::string_view name, std::optional<std::string>& bytes) {
        const bool mine = (wanted >> member) & 1;
        std::string text;
        (*this)(name, text);
        if (mine) bytes = fromBase64(text);
    }
};

// After a map is read: each `when` bit set by whether its key came, as Decoder leaves it.
struct PresentKeys {
    std::uint64_t present;
    int member = 0;
    template <typename T>
    void operator()(std::string_view, T&) {
        ++member;
    }
    template <typename T>
    void when(std::uint32_t& keys, std::uint32_t bit, std::string_view, T&) {
        if ((present >> member++) & 1) keys |= bit;
        else keys &= ~bit;
    }
    void base64(std::string_view, std::optional<std::string>&) { ++member; }
};

// A member that could not be read.
struct Failure {
    int member;  // its place in the order `fields` lists them
    std::exception_ptr error;
};

// The `count` entries of a map the cursor has entered, into `out`. The entries come in the order of their
// keys, but the value reader fails on the first member in the order `fields` lists them: so a member that
// cannot be read is noted and passed over, and of those noted the first listed is answered. (A value
// already handed back in part cannot be passed over: its failure is answered at once.)
template <typename T>
std::optional<Failure> readEntriesNoting(Cursor& c, std::size_t count, T& out) {
    const auto& table = KeyTable::of<T>().keys;
    auto known = table.begin();
    std::uint64_t present = 0;
    std::optional<Failure> failed;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key = c.key();
        while (known != table.end() && KeyTable::before(known->first, key)) ++known;
        if (known == table.end() || !KeyTable::same(known->first, key)) {
            c.skip();
            continue;
        }
        CursorDecoder decoder{c, known->second, c};
        // A key listed twice is read twice: its value stays until both have it.
        const bool twice = (known->second & (known->second - 1)) != 0;
        const std::uint8_t* hold = twice ? c.holdFrom(c.position()) : nullptr;
        try {
            T::fields(out, decoder);
        } catch (const DecodeError&) {
            if (!c.intactFrom(decoder.value.position())) throw;
            if (!failed || decoder.reading < failed->member) failed = Failure{decoder.reading, std::current_exception()};
            c = decoder.value;
            c.skip();
        }
        if (twice) c.restoreHold(hold);
        present |= decoder.present;
    }
    if (failed) return failed;
    PresentKeys keys{present};
    T::fields(out, keys);
    finish(out);
    return std::nullopt;
}

template <typename T>
void readEntries(Cursor& c, std::size_t count, T& out) {
    if (std::optional<Failure> failed = readEntriesNoting(c, count, out)) std::rethrow_exception(failed->error);
}

template <typename T>
void read(Cursor& c, std::string_view key, T& out) {
    if (c.next() != Cursor::Kind::Map) wrongType(key, "map");
    readEntries(c, c.map(), out);
}

// The next `count` elements of a list of records, appended to `out`.
template <typename T>
void readRecords(Cursor& c, std::string_view key, std::size_t count, std::vector<T>& out) {
    for (std::size_t i = 0; i < count; ++i) {
        if (c.next() != Cursor::Kind::Map) wrongType(key, "list of maps");
        read(c, key, out.emplace_back());
        c.release();  // what the records now hold, the reply need not
    }
}

// A list of at least this many records is read in two halves side by side, the second on a thread of
// its own: most of reading a million-file answer is the first touch of the memory its records take,
// which two cores do in half the time. The second half is found by stepping over the first, a fraction
// of the cost of reading it, before either starts: the first reader hands back what it has read, which
// the second must not be stepping over then.
inline constexpr std::size_t kListReadInHalves = 20'000;
inline thread_local bool readingHalf = false;  // no halves within a half

template <typename T>
void read(Cursor& c, std::string_view key, std::vector<T>& out) {
    if (c.next() != Cursor::Kind::List) wrongType(key, "list");
    const std::size_t n = c.list();
    out.clear();
    out.reserve(n);
    if (n < kListReadInHalves || readingHalf) return readRecords(c, key, n, out);

    const std::size_t half = n / 2;
    Cursor second = c;
    for (std::size_t i = 0; i < half; ++i) second.skip();
    second.releaseOnlyAhead();
    std::vector<T> tail;
    std::exception_ptr tailFailed;
    std::thread reader([&] {
        readingHalf = true;
        try {
            tail.reserve(n - half);
            readRecords(second, key, n - half, tail);
        } catch (...) {
            tailFailed = std::current_exception();
        }
    });
    try {
        readingHalf = true;
        readRecords(c, key, half, out);
        readingHalf = false;
    } catch (...) {
        readingHalf = false;
        reader.join();
        throw;  // the first fault in the list, as one reader would have met it
    }
    reader.join();
    if (tailFailed) std::rethrow_exception(tailFailed);
    std::move(tail.begin(), tail.end(), std::back_inserter(out));
    c = second;
}

template <typename T>
wire::Value write(const T& record) {
    Encoder encoder;
    T::fields(record, encoder);
    return std::move(encoder.map);
}

}  // namespace detail

// The wire value of a struct.
template <typename T>
wire::Value encode(const T& value) {
    return detail::write(value);
}

template <typename T>
wire::Value encode(const std::vector<T>& values) {
    return detail::write(values);
}

// A struct read from an answer: anything but a map reads as an empty map (every member its default).
// Throws DecodeError for a value of the wrong type.
template <typename T>
T decode(const wire::Value& value) {
    T out{};
    static const wire::Map empty;
    const wire::Map* map = value.asMap();
    detail::Decoder decoder{map != nullptr ? map : &empty};
    T::fields(out, decoder);
    detail::finish(out);
    return out;
}

// The same, read from a checked encoding without building it as a Value first.
template <typename T>
T decode(wire::StandardCodec::Cursor cursor) {
    T out{};
    if (cursor.next() == wire::StandardCodec::Cursor::Kind::Map) {
        detail::readEntries(cursor, cursor.map(), out);
    } else {
        detail::PresentKeys none{0};
        T::fields(out, none);
        detail::finish(out);
    }
    return out;
}

// A call's arguments, read the forgiving way: whatever is missing or of the wrong type takes the
// default, and nothing here fails, except the strict readers of what deletes or widens rights.
class Arguments {
public:
    // Anything but a map (absent, null, a list...) reads as an empty map.
    explicit Arguments(const wire::Value& raw);

    std::string string(std::string_view key, std::string fallback) const;
    // Any number; a fraction is cut off toward zero. Non-finite or out-of-range doubles take the fallback.
    std::int64_t number(std::string_view key, std::int64_t fallback) const;
    // An integer, or a double holding a whole number in range.
    std::int64_t integer(std::string_view key, std::int64_t fallback) const;
    bool boolean(std::string_view key, bool fallback) const;
    // A list of strings; a list holding anything else counts as wrong as a whole and reads as empty.
    std::vector<std::string> stringList(std::string_view key) const;

    // For what deletes or widens rights, where a misread must not act: a missing key takes `missing`,
    // any value but a boolean reads as false.
    bool strictBoolean(std::string_view key, bool missing) const;
    // Missing: empty. Anything but a list of strings throws `ArgumentError`.
    std::vector<std::string> strictStringList(std::string_view key) const;

    // For what a scan looks at, where a misread would scan something else (the home folder) and pass
    // for the answer: a missing key takes `missing`; a value of another type, null included, throws
    // `ArgumentError` naming the key. A number is an integer or a finite double in range (cut toward
    // zero); a whole number is one without a fraction.
    std::string checkedString(std::string_view key, std::string missing) const;
    std::int64_t checkedNumber(std::string_view key, std::int64_t missing) const;
    std::int64_t checkedInteger(std::string_view key, std::int64_t missing) const;
    bool checkedBoolean(std::string_view key, bool missing) const;
    // Missing: empty. Anything but a list of strings throws `ArgumentError`.
    std::vector<std::string> checkedStringList(std::string_view key) const;
    // Throws `ArgumentError` when arguments were sent that are not a map (a list, a number, text).
    void checkMap() const;

    // The value under `key`; nullptr when missing.
    const wire::Value* find(std::string_view key) const;

private:
    wire::Map map_;
    bool isMap_ = true;  // absent, null or a map
};

}  // namespace velarin::protocol
