#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velarin::app {

// A set of paths that remembers the order they were added in. Insert, erase and lookup are O(1); a copy
// shares the elements until one side changes (copy on write), so a state value that carries the set costs
// nothing to copy.
class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<std::string> items) {
        for (const std::string& s : items) insert(s);
    }
    template <typename Range>
    static OrderedSet of(const Range& items) {
        OrderedSet set;
        for (const auto& s : items) set.insert(s);
        return set;
    }

    bool contains(std::string_view s) const { return data_ && data_->index.contains(s); }
    // True when `s` was not in the set; it goes at the end.
    bool insert(const std::string& s) {
        if (contains(s)) return false;
        Data& d = own();
        d.order.push_back(s);
        d.index.emplace(std::string_view(d.order.back()), std::prev(d.order.end()));
        return true;
    }
    // True when `s` was in the set.
    bool erase(std::string_view s) {
        if (!contains(s)) return false;
        Data& d = own();
        const auto at = d.index.find(s);
        const auto node = at->second;
        d.index.erase(at);
        d.order.erase(node);
        return true;
    }
    template <typename Range>
    void eraseAll(const Range& items) {
        for (const auto& s : items) erase(s);
    }
    std::size_t size() const { return data_ ? data_->order.size() : 0; }
    bool empty() const { return size() == 0; }
    // The elements in the order they were added.
    std::vector<std::string> items() const { return data_ ? std::vector<std::string>(begin(), end()) : std::vector<std::string>{}; }
    std::list<std::string>::const_iterator begin() const { return data_ ? data_->order.cbegin() : empty_().cbegin(); }
    std::list<std::string>::const_iterator end() const { return data_ ? data_->order.cend() : empty_().cend(); }
    bool operator==(const OrderedSet& other) const {
        if (data_ == other.data_) return true;
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }
    // Changes with every insert or erase that changed the set; a copy keeps it until one side changes. Two
    // sets of one revision are equal without looking, so a store can tell a new selection in O(1).
    std::uint64_t revision() const { return revision_; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Data {
        std::list<std::string> order;
        // Keys view the strings held by `order`, whose nodes never move.
        std::unordered_map<std::string_view, std::list<std::string>::iterator, Hash, std::equal_to<>> index;
        Data() = default;
        Data(const Data& other) {
            for (const std::string& s : other.order) {
                order.push_back(s);
                index.emplace(std::string_view(order.back()), std::prev(order.end()));
            }
        }
    };
    Data& own() {
        static std::uint64_t next = 0;
        revision_ = ++next;
        if (!data_) data_ = std::make_shared<Data>();
        else if (data_.use_count() > 1) data_ = std::make_shared<Data>(*data_);
        return *data_;
    }
    static const std::list<std::string>& empty_() {
        static const std::list<std::string> none;
        return none;
    }
    std::shared_ptr<Data> data_;
    std::uint64_t revision_ = 0;
};

}  // namespace velarin::app
