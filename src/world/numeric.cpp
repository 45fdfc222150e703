#include "world/numeric.hpp"

#include <cstdio>
#include <cstdlib>

namespace tolvane::world {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

namespace {
constexpr std::string_view kRemainderByZero = "attempt to calculate the remainder with a divisor of zero";
}

void fatal_remainder_by_zero() { fatal(kRemainderByZero); }

}  // namespace tolvane::world
