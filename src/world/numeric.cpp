/*
 * Keeps the failure path of checked_rem out of line, so the inlined remainder carries only a call.
 */
#include "world/numeric.hpp"

#include <string_view>

#include "base/fatal.hpp"

namespace tolvane::world {

namespace {
constexpr std::string_view kRemainderByZero = "attempt to calculate the remainder with a divisor of zero";
}

void fatal_remainder_by_zero() { fatal(kRemainderByZero); }

}  // namespace tolvane::world
