#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane {
namespace number_text_test {

TEST(ParseDecimal, ReadsTheWholeTextWithinTheRange) {
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> value;
    };
    const Case unsigned_cases[] = {
        {"0", 0},
        {"8582", 8582},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},  // one past the type's range
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : unsigned_cases) {
        EXPECT_EQ(parse_decimal<std::uint64_t>(c.text), c.value) << '"' << c.text << '"';
    }

    // A narrower range of the caller's choosing: ports.
    EXPECT_EQ(parse_decimal<std::uint16_t>("65535", 1), std::optional<std::uint16_t>(65535));
    EXPECT_EQ(parse_decimal<std::uint16_t>("65536", 1), std::nullopt);
    EXPECT_EQ(parse_decimal<std::uint16_t>("0", 1), std::nullopt);

    // Signed types take a minus sign, and the bounds count on both sides.
    EXPECT_EQ(parse_decimal<int>("-3"), std::optional<int>(-3));
    EXPECT_EQ(parse_decimal<int>("-", 0, 3), std::nullopt);
    EXPECT_EQ(parse_decimal<int>("-1", 0, 3), std::nullopt);
    EXPECT_EQ(parse_decimal<int>("3", 0, 3), std::optional<int>(3));
    EXPECT_EQ(parse_decimal<int>("4", 0, 3), std::nullopt);
}

}  // namespace number_text_test
}  // namespace tolvane
