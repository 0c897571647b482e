#include <gtest/gtest.h>

#include "host/cli/text.h"

namespace velarin::cli {
namespace {

TEST(CliText, SizesInTheChosenPowers) {
    struct Case {
        std::int64_t bytes;
        bool si;
        const char* shown;
    };
    const Case cases[] = {
        {0, false, "0 B"},           {1023, false, "1023 B"},      {1024, false, "1.0 KiB"},
        {1048575, false, "1.0 MiB"},  // 1023.999 KiB rounds to the next unit, never "1024.0 KiB"
        {1000, true, "1.0 kB"},      {999, true, "999 B"},         {150'000'000, true, "150 MB"},
        {5'368'709'120, false, "5.0 GiB"}, {-2048, false, "-2.0 KiB"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatSize(c.bytes, c.si), c.shown) << c.bytes;
}

TEST(CliText, SizesAsPeopleTypeThem) {
    struct Case {
        const char* text;
        bool si;
        std::optional<std::int64_t> bytes;
    };
    const Case cases[] = {
        {"1048576", false, 1048576}, {"100M", false, 100 << 20}, {"100M", true, 100'000'000},
        {"1.5G", false, 1610612736}, {"10MB", true, 10'000'000}, {"4KiB", true, 4096},
        {"2 k", false, 2048},        {"7b", false, 7},            {"", false, std::nullopt},
        {"M", false, std::nullopt},  {"12Q", false, std::nullopt}, {"1.2.3", false, std::nullopt},
        {"-5", false, std::nullopt}, {"99999999999E", false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSize(c.text, c.si), c.bytes) << c.text;
}

TEST(CliText, QuotesOnlyWhatAShellWouldMisread) {
    struct Case {
        const char* name;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain-name_1.txt", "plain-name_1.txt"},
        {"", "''"},
        {"two words", "'two words'"},
        {"it's", "\"it's\""},
        {"it's $HOME", "'it'\\''s $HOME'"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\n", "$'\\n'"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},        // printable in UTF-8: as it is
        {"caf\xe9", "'caf'$'\\351'"},          // not UTF-8: the byte, escaped
        {"\xe2\x80\xae" "exe", "$'\\342\\200\\256''exe'"},  // a right-to-left override never shows raw
        {"~x", "'~x'"},
        {"x~", "x~"},
    };
    for (const Case& c : cases) EXPECT_EQ(shellQuote(c.name), c.quoted) << c.name;
    EXPECT_EQ(shellQuote("caf\xc3\xa9", false), "'caf'$'\\303\\251'") << "outside a UTF-8 locale";
}

}  // namespace
}  // namespace velarin::cli
