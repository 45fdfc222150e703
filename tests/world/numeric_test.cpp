/*
 * Checks the numeric helpers at the edges of their ranges, where the plain C++ operation would be
 * undefined: float to integer conversion out of range, remainder by zero and signed overflow. The
 * expected answers are, in turn, the nearest limit (or 0 for NaN), a stop with a message, and
 * wrapping around.
 */
#include "world/numeric.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tolvane::world {
namespace numeric_test {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct FloatToI32 {
    float value;
    std::int32_t expected;
};

TEST(SaturatingCast, FloatToI32TruncatesTowardZeroAndSaturates) {
    // Floats just below 2^31 are 128 apart, hence 2147483520, and those just past -2^31 are 256
    // apart, hence -2147483904. kMax32 itself has no float and rounds up to 2^31, so a bounds
    // check that converts it to float must also saturate on equality.
    const std::vector<FloatToI32> cases = {
        {0.0f, 0},
        {-0.0f, 0},
        {0.99f, 0},
        {-0.99f, 0},
        {1.9f, 1},
        {-1.9f, -1},
        {-33.5f, -33},
        {2147483520.0f, 2147483520},  // the largest float below 2^31 converts exactly
        {2147483648.0f, kMax32},      // 2^31 is one past the limit
        {1e20f, kMax32},
        {kInf, kMax32},
        {-2147483648.0f, kMin32},
        {-2147483904.0f, kMin32},  // the next float below -2^31
        {-1e20f, kMin32},
        {-kInf, kMin32},
        {kNaN, 0},
        {-kNaN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturating_cast<std::int32_t>(c.value), c.expected) << c.value;
    }
}

TEST(SaturatingCast, FloatToU64GivesZeroBelowAndMaximumAbove) {
    constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(saturating_cast<std::uint64_t>(-1.0f), 0u);
    EXPECT_EQ(saturating_cast<std::uint64_t>(-kInf), 0u);
    EXPECT_EQ(saturating_cast<std::uint64_t>(kNaN), 0u);
    // Below 2^24 = 16777216 every whole number has an exact float, so nothing is lost here.
    EXPECT_EQ(saturating_cast<std::uint64_t>(16666666.0f), 16666666u);
    EXPECT_EQ(saturating_cast<std::uint64_t>(18446744073709551616.0f), kMax64);  // 2^64
    EXPECT_EQ(saturating_cast<std::uint64_t>(1e30f), kMax64);
    EXPECT_EQ(saturating_cast<std::uint64_t>(kInf), kMax64);
}

TEST(SaturatingCast, DoubleAndNarrowTargets) {
    // A double can hold these fractions. Truncation toward zero brings both this value and the
    // next exactly onto the limits.
    EXPECT_EQ(saturating_cast<std::int32_t>(2147483647.9), kMax32);
    EXPECT_EQ(saturating_cast<std::int32_t>(-2147483648.9), kMin32);
    EXPECT_EQ(saturating_cast<std::int32_t>(-2147483647.9), -2147483647);
    // The limits are those of the target type, here 0 to 255, not those of int.
    EXPECT_EQ(saturating_cast<std::uint8_t>(300.0f), 255);
    EXPECT_EQ(saturating_cast<std::uint8_t>(-3.0f), 0);
    EXPECT_EQ(saturating_cast<std::int8_t>(-200.0), -128);
}

TEST(CheckedRem, IsThePlainUnsignedRemainder) {
    EXPECT_EQ(checked_rem(std::uint32_t{4294967295u}, std::uint32_t{10}), 5u);
    EXPECT_EQ(checked_rem(std::uint32_t{7}, std::uint32_t{1}), 0u);
    // The divisor is 2^32, which would become 0 if the operands were narrowed to 32 bits.
    EXPECT_EQ(checked_rem(std::uint64_t{4294967295u}, std::uint64_t{4294967296ULL}), 4294967295u);
    EXPECT_EQ(checked_rem(std::uint64_t{123456789}, std::uint64_t{1000}), 789u);
}

// EXPECT_DEATH runs the call in a child process and matches the text against its standard error,
// so the test itself carries on to the second width.
TEST(CheckedRemDeathTest, StopsWithTheMessageOnAZeroDivisor) {
    EXPECT_DEATH(checked_rem(std::uint32_t{5}, std::uint32_t{0}),
                 "attempt to calculate the remainder with a divisor of zero");
    EXPECT_DEATH(checked_rem(std::uint64_t{5}, std::uint64_t{0}),
                 "attempt to calculate the remainder with a divisor of zero");
}

// Signed overflow is undefined in C++, so a plain signed + could not promise these results at the
// limits.
TEST(WrappingAdd, WrapsAroundTheSignedRange) {
    EXPECT_EQ(wrapping_add(kMax32, 1), kMin32);
    EXPECT_EQ(wrapping_add(kMin32, -1), kMax32);
    EXPECT_EQ(wrapping_add(-5, 3), -2);
}

}  // namespace numeric_test
}  // namespace tolvane::world
