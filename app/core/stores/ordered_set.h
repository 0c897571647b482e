#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velarin::app {

// A set of paths that remembers the order they were added in. Insert, erase and lookup are O(1); a copy
// shares the elements until one side changes (copy on write), so a state value that carries the set costs
// nothing to copy.
//
// A selection can hold most of a million-file result, so the paths live back to back in one buffer, in
// the order added, found through an open-addressed table of their places: about 80 bytes a path of 46
// characters, where a list and a hash map of strings take 180. An erased path leaves a gap, and the
// buffer is packed again once the gaps outweigh the paths.
class OrderedSet {
    struct Entry {
        std::size_t offset;
        std::uint32_t length;
        std::uint32_t hash;  // kept, so that a larger table needs no path hashed again
        bool gone() const { return length == kGone; }
    };
    static constexpr std::uint32_t kGone = 0xffffffffu;  // the length of an erased path

public:
    // Walks the paths in the order they were added, as views into the set, valid until it next changes.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return {chars_ + at_->offset, at_->length}; }
        const_iterator& operator++() {
            ++at_;
            skipGaps();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

    private:
        friend class OrderedSet;
        const_iterator(const Entry* at, const Entry* end, const char* chars) : at_(at), end_(end), chars_(chars) { skipGaps(); }
        void skipGaps() {
            while (at_ != end_ && at_->gone()) ++at_;
        }
        const Entry* at_ = nullptr;
        const Entry* end_ = nullptr;
        const char* chars_ = nullptr;
    };

    OrderedSet() = default;
    OrderedSet(std::initializer_list<std::string_view> items) {
        for (std::string_view s : items) insert(s);
    }
    template <typename Range>
    static OrderedSet of(const Range& items) {
        OrderedSet set;
        for (const auto& s : items) set.insert(s);
        return set;
    }

    bool contains(std::string_view s) const { return data_ && data_->find(s, hash(s)) != kNone; }
    // True when `s` was not in the set; it goes at the end.
    bool insert(std::string_view s) {
        const std::uint32_t h = hash(s);
        if (data_ && data_->find(s, h) != kNone) return false;
        own().add(s, h);
        return true;
    }
    // True when `s` was in the set.
    bool erase(std::string_view s) {
        const std::uint32_t h = hash(s);
        if (!data_ || data_->find(s, h) == kNone) return false;
        own().remove(s, h);
        return true;
    }
    template <typename Range>
    void eraseAll(const Range& items) {
        for (const auto& s : items) erase(s);
    }
    std::size_t size() const { return data_ ? data_->live : 0; }
    bool empty() const { return size() == 0; }
    // The elements in the order they were added.
    std::vector<std::string> items() const { return std::vector<std::string>(begin(), end()); }
    const_iterator begin() const {
        return data_ ? const_iterator(data_->entries.data(), data_->entries.data() + data_->entries.size(), data_->chars.data())
                     : const_iterator();
    }
    const_iterator end() const {
        if (!data_) return const_iterator();
        const Entry* last = data_->entries.data() + data_->entries.size();
        return const_iterator(last, last, data_->chars.data());
    }
    bool operator==(const OrderedSet& other) const {
        if (data_ == other.data_) return true;
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }
    // Changes with every insert or erase that changed the set; a copy keeps it until one side changes. Two
    // sets of one revision are equal without looking, so a store can tell a new selection in O(1).
    std::uint64_t revision() const { return revision_; }

private:
    static constexpr std::uint32_t kNone = 0xffffffffu;
    static std::uint32_t hash(std::string_view s) {
        const std::size_t h = std::hash<std::string_view>{}(s);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    struct Slot {
        std::uint32_t entry = kNone;  // kNone: empty
        std::uint32_t hash = 0;
    };

    struct Data {
        std::vector<char> chars;     // every path added, back to back
        std::vector<Entry> entries;  // in the order added; an erased one stays, marked gone, until packed
        std::vector<Slot> slots;     // linear probing, at most half full
        std::size_t live = 0;

        std::string_view text(std::uint32_t entry) const {
            const Entry& e = entries[entry];
            return {chars.data() + e.offset, e.length};
        }
        std::size_t mask() const { return slots.size() - 1; }

        // The slot that holds `s`, or kNone.
        std::uint32_t find(std::string_view s, std::uint32_t h) const {
            if (slots.empty()) return kNone;
            for (std::size_t at = h & mask();; at = (at + 1) & mask()) {
                const Slot& slot = slots[at];
                if (slot.entry == kNone) return kNone;
                if (slot.hash == h && text(slot.entry) == s) return static_cast<std::uint32_t>(at);
            }
        }

        void add(std::string_view s, std::uint32_t h) {
            if (2 * (live + 1) > slots.size()) rebuild(2 * (live + 1));
            // The characters first: if there is no room for the entry, they are only unused bytes.
            const std::size_t offset = chars.size();
            chars.insert(chars.end(), s.begin(), s.end());
            entries.push_back({offset, static_cast<std::uint32_t>(s.size()), h});
            place(static_cast<std::uint32_t>(entries.size() - 1), h);
            ++live;
        }

        void remove(std::string_view s, std::uint32_t h) {
            std::size_t hole = find(s, h);
            entries[slots[hole].entry].length = kGone;
            --live;
            // Backward-shift deletion: later slots of the same run move up, so no probe stops early.
            for (std::size_t at = (hole + 1) & mask(); slots[at].entry != kNone; at = (at + 1) & mask()) {
                const std::size_t home = slots[at].hash & mask();
                const bool movable = hole <= at ? (home <= hole || home > at) : (home <= hole && home > at);
                if (movable) {
                    slots[hole] = slots[at];
                    hole = at;
                }
            }
            slots[hole] = Slot{};
            if (entries.size() >= 64 && 2 * live < entries.size()) rebuild(2 * (live + 1));
        }

        void place(std::uint32_t entry, std::uint32_t h) {
            std::size_t at = h & mask();
            while (slots[at].entry != kNone) at = (at + 1) & mask();
            slots[at] = Slot{entry, h};
        }

        // Sizes the table for `room` / 2 paths or more, packing out the gaps when there are any.
        void rebuild(std::size_t room) {
            std::size_t size = 16;
            while (size < room) size *= 2;
            std::vector<Slot> table(size);
            if (live != entries.size()) {
                std::vector<char> packedChars;
                std::vector<Entry> packed;
                packedChars.reserve(chars.size());
                packed.reserve(live + 1);
                for (const Entry& e : entries) {
                    if (e.gone()) continue;
                    packed.push_back({packedChars.size(), e.length, e.hash});
                    packedChars.insert(packedChars.end(), chars.begin() + static_cast<std::ptrdiff_t>(e.offset),
                                       chars.begin() + static_cast<std::ptrdiff_t>(e.offset + e.length));
                }
                // Everything made before anything is replaced: running out of memory leaves the set as it was.
                chars = std::move(packedChars);
                entries = std::move(packed);
            }
            slots = std::move(table);
            for (std::uint32_t i = 0; i < entries.size(); ++i) place(i, entries[i].hash);
        }
    };

    Data& own() {
        static std::uint64_t next = 0;
        if (!data_) data_ = std::make_shared<Data>();
        else if (data_.use_count() > 1) data_ = std::make_shared<Data>(*data_);
        revision_ = ++next;
        return *data_;
    }

    std::shared_ptr<Data> data_;
    std::uint64_t revision_ = 0;
};

}  // namespace velarin::app
