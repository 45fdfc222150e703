/*
 * Checks the generator in three ways: the numbers that seeding and drawing give, how copies
 * behave, and how a draw is reduced by a divisor. The generator is a plain value, so the tests
 * start two equal ones, use them differently and compare them with ==. Reductions are also judged
 * by the draws they use up, since one draw more or less would shift everything that follows.
 */
#include "world/rng.hpp"

#include <gtest/gtest.h>

namespace tolvane::world {
namespace rng_test {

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

// A remainder by one is 0 whatever is drawn, so a shortcut could return without touching the
// generator. Comparing with b, which made one plain draw, rules that out.
TEST(Rng, RemainderByOneStillDraws) {
    Rng a = Rng::from_seed(7);
    Rng b = a;
    EXPECT_EQ(a.next_mod(1), 0u);
    b.next_u32();
    EXPECT_EQ(a, b);
}

// Worked out independently from the algorithm text (seeding by four
// expansions, then PCG-XSH-RR draws), not taken from this code.
struct KnownSequence {
    std::uint64_t seed;
    std::uint64_t state;
    std::uint64_t increment;
    std::uint32_t draws[3];
};

TEST(Rng, SeedingAndFirstDrawsMatchValuesWorkedOutByHand) {
    const KnownSequence cases[] = {
        {0, 0xfc470875cce5f8beULL, 0xad6cad067346f087ULL, {298703107u, 4236525527u, 336081875u}},
        {42, 0xe8ca924090af6b0eULL, 0xb8140169cca1b8ebULL, {3400036912u, 3349765444u, 515166382u}},
        // The expanded second word is even here; OR 1 makes it odd.
        {3, 0x6a0351c5127a01d2ULL, 0xaf5c85578edd7c4dULL, {1170342731u, 636832815u, 4217149081u}},
        {~0ULL, 0x305f3eeafe2640c9ULL, 0x435ef92c952d5435ULL, {2553256318u, 1362994822u, 3759657484u}},
    };
    for (const auto& c : cases) {
        Rng rng = Rng::from_seed(c.seed);
        EXPECT_EQ(rng.state, c.state) << c.seed;
        EXPECT_EQ(rng.increment, c.increment) << c.seed;
        for (std::uint32_t expected : c.draws) EXPECT_EQ(rng.next_u32(), expected) << c.seed;
    }
}

// The expected values are the three seed 42 draws of the table above, in order, so a reduction
// that used two draws would fail on the line after it.
TEST(Rng, RemaindersReduceOneDrawEach) {
    Rng rng = Rng::from_seed(42);
    EXPECT_EQ(rng.next_mod(10), 3400036912u % 10);
    EXPECT_EQ(rng.next_index(4294967296ULL), 3349765444u);  // widened, so the draw survives whole
    EXPECT_EQ(rng.next_index(7), 515166382u % 7);
}

TEST(RngDeathTest, RemainderByZeroStops) {
    Rng rng = Rng::from_seed(1);
    EXPECT_DEATH(rng.next_mod(0), "attempt to calculate the remainder with a divisor of zero");
    EXPECT_DEATH(rng.next_index(0), "attempt to calculate the remainder with a divisor of zero");
}

}  // namespace rng_test
}  // namespace tolvane::world
