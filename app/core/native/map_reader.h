#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/native/records.h"
#include "wire/json.h"
#include "wire/value.h"

namespace velarin::app {

// Reads one answer map by the rules every record shares: a missing key or null gives the default, a
// value of another type fails the whole read.
class MapReader {
public:
    explicit MapReader(const wire::Value& map) : map_(map.asMap()) {}

    std::string text(std::string_view key) const {
        const wire::Value* v = find(key);
        if (v == nullptr) return {};
        if (const std::string* s = v->asString()) return *s;
        throw wrongType(key, "text");
    }

    std::int64_t integer(std::string_view key) const {
        const wire::Value* v = find(key);
        if (v == nullptr) return 0;
        if (const std::int64_t* i = v->asInt()) return *i;
        if (const double* d = v->asDouble()) {
            // A fraction is dropped toward zero; what no 64-bit integer can hold is not a number here.
            if (std::isfinite(*d) && *d > -9.2233720368547758e18 && *d < 9.2233720368547758e18)
                return static_cast<std::int64_t>(std::trunc(*d));
        }
        throw wrongType(key, "number");
    }

    bool flag(std::string_view key, bool missing = false) const {
        const wire::Value* v = find(key);
        if (v == nullptr) return missing;
        if (const bool* b = v->asBool()) return *b;
        throw wrongType(key, "flag");
    }

    // One map read as a record; the record's defaults when missing.
    template <typename Record>
    Record record(std::string_view key) const {
        const wire::Value* v = find(key);
        if (v == nullptr) return Record{};
        if (v->asMap() == nullptr) throw wrongType(key, "map");
        return Record::fromMap(*v);
    }

    template <typename Record>
    std::vector<Record> records(std::string_view key) const {
        std::vector<Record> out;
        const wire::Value* v = find(key);
        if (v == nullptr) return out;
        const wire::List* list = v->asList();
        if (list == nullptr) throw wrongType(key, "list");
        out.reserve(list->size());
        for (const wire::Value& element : *list) {
            if (element.asMap() == nullptr) throw wrongType(key, "list of maps");
            out.push_back(Record::fromMap(element));
        }
        return out;
    }

    // Whether the key holds a value (null counts as absent).
    bool has(std::string_view key) const { return find(key) != nullptr; }

    std::vector<std::string> texts(std::string_view key) const {
        std::vector<std::string> out;
        const wire::Value* v = find(key);
        if (v == nullptr) return out;
        const wire::List* list = v->asList();
        if (list == nullptr) throw wrongType(key, "list");
        for (const wire::Value& element : *list) {
            const std::string* s = element.asString();
            out.push_back(s != nullptr ? *s : wire::toJson(element));
        }
        return out;
    }

private:
    const wire::Value* find(std::string_view key) const {
        if (map_ == nullptr) return nullptr;
        auto it = map_->find(key);
        return it == map_->end() || it->second.isNull() ? nullptr : &it->second;
    }

    static RecordError wrongType(std::string_view key, std::string_view expected) {
        return RecordError("The answer's \"" + std::string(key) + "\" is not a " + std::string(expected) + ".");
    }

    const wire::Map* map_;
};

}  // namespace velarin::app
