/*
 * Checks command-line text helpers against tables of cases: byte counts shown as short sizes,
 * typed sizes read back into bytes, and file names quoted for a shell. The loops use EXPECT_EQ, so
 * a wrong row is reported with its input and the remaining rows still run. The tests share no
 * state and can run in any order.
 */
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

// As du reads them: a bare letter or "iB" after it is a power of 1024, "B" after it a power of 1000.
TEST(CliText, SizesAsPeopleTypeThem) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> bytes;
        const char* error;
    };
    // 1.5G is 1.5 * 2^30 = 1610612736. 7E (7 * 2^60) still fits in a signed 64-bit count, while 8E
    // is 2^63, one past its maximum, and so fails as too large rather than as malformed.
    const Case cases[] = {
        {"1048576", 1048576, ""},         {"100M", 100 << 20, ""},           {"100MiB", 100 << 20, ""},
        {"100MB", 100'000'000, ""},       {"10mb", 10'000'000, ""},          {"1.5G", 1610612736, ""},
        {"4KiB", 4096, ""},               {"4kB", 4000, ""},                 {"4K", 4096, ""},
        {"2 k", 2048, ""},                {"7b", 7, ""},                     {"1T", 1LL << 40, ""},
        {"2TB", 2'000'000'000'000, ""},   {"7E", 7LL << 60, ""},             {"0", 0, ""},
        {"", std::nullopt, "not a size"}, {"M", std::nullopt, "not a size"}, {"12Q", std::nullopt, "not a size"},
        {"1.2.3", std::nullopt, "not a size"}, {"-5", std::nullopt, "not a size"}, {"5MiBs", std::nullopt, "not a size"},
        {"5Mi", std::nullopt, "not a size"},   {"8E", std::nullopt, "too large"}, {"99999999999E", std::nullopt, "too large"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so a message left by an earlier failure cannot reach a row that
        // expects none.
        std::string error;
        EXPECT_EQ(parseSize(c.text, &error), c.bytes) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(CliText, QuotesOnlyWhatAShellWouldMisread) {
    struct Case {
        const char* name;
        const char* quoted;
    };
    // A lone apostrophe is held by double quotes, but with $HOME beside it they would let the
    // shell expand the variable, so single quotes are closed around an escaped apostrophe. The
    // override's literal is split before "exe" because a hex escape would otherwise take in the
    // "e" as another digit.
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
    // The same two bytes as above, C3 and A9, now come out in octal as 303 and 251.
    EXPECT_EQ(shellQuote("caf\xc3\xa9", false), "'caf'$'\\303\\251'") << "outside a UTF-8 locale";
}

}  // namespace
}  // namespace velarin::cli
