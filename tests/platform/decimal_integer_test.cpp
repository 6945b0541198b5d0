#include "platform/decimal_integer.h"

#include <gtest/gtest.h>

#include <QString>

#include <limits>

namespace vandril::platform {
namespace {

// Ports typed into the panel, ports and levels read from files: one strict
// reading for all of them, the same from UTF-16 and from UTF-8.
TEST(DecimalInteger, ParsesStrictly)
{
    struct Case {
        const char* text;
        std::optional<qint64> value;
    };
    const Case cases[] = {
        {"8080", 8080},
        {"+8081", 8081},
        {"-1", -1},
        {"0", 0},
        {"-0", 0},
        {"00080", 80},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"0000000000000000000000000000042", 42},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"--1", std::nullopt},
        {"80 ", std::nullopt},
        {" 80", std::nullopt},
        {"80 81", std::nullopt},
        {"8o80", std::nullopt},
        {"0x50", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"\xd9\xa8\xd9\xa0", std::nullopt},        // Arabic-Indic digits
        {"\xef\xbc\x98\xef\xbc\x90", std::nullopt}, // full-width digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDecimalInteger(QString::fromUtf8(c.text)), c.value);
        EXPECT_EQ(parseDecimalInteger(std::string_view(c.text)), c.value);
    }
}

} // namespace
} // namespace vandril::platform
