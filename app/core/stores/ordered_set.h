#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace velarin::app {

// A set of paths that remembers the order they were added in.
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

    bool contains(const std::string& s) const { return index_.contains(s); }
    bool insert(const std::string& s) {
        if (!index_.insert(s).second) return false;
        items_.push_back(s);
        return true;
    }
    bool erase(const std::string& s) {
        if (index_.erase(s) == 0) return false;
        std::erase(items_, s);
        return true;
    }
    // Erases every element of `items` in one pass over the set, however many there are.
    template <typename Range>
    void eraseAll(const Range& items) {
        std::size_t before = index_.size();
        for (const auto& s : items) index_.erase(s);
        if (index_.size() != before) std::erase_if(items_, [this](const std::string& s) { return !index_.contains(s); });
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<std::string>& items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    bool operator==(const OrderedSet& other) const { return items_ == other.items_; }

private:
    std::vector<std::string> items_;
    std::unordered_set<std::string> index_;
};

}  // namespace velarin::app
