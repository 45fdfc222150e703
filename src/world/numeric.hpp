#pragma once
// Arithmetic helpers shared by every rule that a replay depends on.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tolvane::world {

// Float to integer the way the rules expect: truncate toward zero, saturate at
// the limits of the target type, and give 0 for not-a-number.
template <typename Int, typename Float>
constexpr Int saturating_cast(Float value) {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (value != value) return 0;
    // The bounds are compared in the float's own type; 2^63 and friends are exact there.
    constexpr Float lowest = static_cast<Float>(std::numeric_limits<Int>::lowest());
    constexpr Float upper = static_cast<Float>(std::numeric_limits<Int>::max());  // rounds up to 2^k
    if (value <= lowest) return std::numeric_limits<Int>::lowest();
    if (value >= upper) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// Unsigned remainder that stops the program on a zero divisor instead of
// invoking undefined behaviour. Inline: every die of every turn goes through it.
[[noreturn]] void fatal_remainder_by_zero();
inline std::uint32_t checked_rem(std::uint32_t value, std::uint32_t divisor) {
    if (divisor == 0) fatal_remainder_by_zero();
    return value % divisor;
}
inline std::uint64_t checked_rem(std::uint64_t value, std::uint64_t divisor) {
    if (divisor == 0) fatal_remainder_by_zero();
    return value % divisor;
}

// Two's-complement wrapping addition: crafted records can push treasure past
// its range, and the result must be defined (and sanitizer-clean).
constexpr std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
// The same for subtraction and multiplication: screen positions and offsets
// are presentation only and must never be undefined.
constexpr std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace tolvane::world
