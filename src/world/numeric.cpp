#include "world/numeric.hpp"

#include <cstdio>
#include <cstdlib>

namespace tolvane {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

namespace {
constexpr std::string_view kRemainderByZero = "attempt to calculate the remainder with a divisor of zero";
}

std::uint32_t checked_rem(std::uint32_t value, std::uint32_t divisor) {
    if (divisor == 0) fatal(kRemainderByZero);
    return value % divisor;
}

std::uint64_t checked_rem(std::uint64_t value, std::uint64_t divisor) {
    if (divisor == 0) fatal(kRemainderByZero);
    return value % divisor;
}

}  // namespace tolvane
