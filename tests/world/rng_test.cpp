#include "world/rng.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(Rng, SeedingExpandsIntoAnOddIncrement) {
    for (std::uint64_t seed : {0ULL, 1ULL, 12345678ULL, ~0ULL}) {
        EXPECT_EQ(Rng::from_seed(seed).increment & 1, 1u) << seed;
    }
}

TEST(Rng, CopyContinuesTheSameSequence) {
    Rng a = Rng::from_seed(42);
    a.next_u32();
    Rng b = a;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next_u32(), b.next_u32());
}

TEST(Rng, RemainderByOneStillDraws) {
    Rng a = Rng::from_seed(7);
    Rng b = a;
    EXPECT_EQ(a.next_mod(1), 0u);
    b.next_u32();
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tolvane
