#include <gtest/gtest.h>

#include <stdexcept>

#include "wire/standard_codec.h"
#include "wire/value.h"

using namespace wire;

namespace {

std::vector<std::string> keys(const Map& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}

TEST(Map, KeepsKeysSortedAndUniqueLikeAnOrderedMap) {
    Map m{{"b", 2}, {"a", 1}, {"b", 3}, {"", 0}};  // the first "b" wins
    EXPECT_EQ(keys(m), (std::vector<std::string>{"", "a", "b"}));
    EXPECT_EQ(m.at("b"), Value(2));
    EXPECT_THROW(m.at("zz"), std::out_of_range);

    EXPECT_FALSE(m.emplace("a", 9).second);  // no overwrite
    EXPECT_EQ(m.at("a"), Value(1));
    EXPECT_FALSE(m.insert_or_assign("a", 9).second);
    EXPECT_EQ(m.at("a"), Value(9));
    m["c"] = "x";
    EXPECT_TRUE(m["d"].isNull());
    EXPECT_EQ(keys(m), (std::vector<std::string>{"", "a", "b", "c", "d"}));

    // A hint that is not the end, or a key out of order, still lands in its place.
    m.emplace_hint(m.end(), "aa", 4);
    m.emplace_hint(m.begin(), "zz", 5);
    EXPECT_EQ(keys(m), (std::vector<std::string>{"", "a", "aa", "b", "c", "d", "zz"}));
    EXPECT_EQ(m.erase("aa"), 1u);
    EXPECT_EQ(m.erase("aa"), 0u);
    EXPECT_EQ(m.find("aa"), m.end());
    EXPECT_EQ(m.count("zz"), 1u);

    // Equal maps compare equal whatever the order they were built in; they encode alike.
    const Map x{{"k", 1}, {"j", List{Map{{"n", "v"}}}}};
    Map y;
    y["j"] = List{Map{{"n", "v"}}};
    y["k"] = 1;
    EXPECT_EQ(x, y);
    EXPECT_EQ(StandardCodec::encode(x), StandardCodec::encode(y));
    EXPECT_EQ(StandardCodec::decode(StandardCodec::encode(x)), Value(x));
}

}  // namespace
