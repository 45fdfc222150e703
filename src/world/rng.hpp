#pragma once
// The run's only source of chance: PCG-XSH-RR 64/32. A run is its seed plus its
// actions, so the sequence and the seeding below are fixed bit for bit.
#include <cstdint>

#include "world/numeric.hpp"

namespace tolvane::world {

struct Rng {
    std::uint64_t state = 0;
    std::uint64_t increment = 1;

    static constexpr std::uint64_t kMultiplier = 0x5851F42D4C957F2DULL;
    static constexpr std::uint64_t kSeedingIncrement = 0xA17654E46FBE17F3ULL;

    static Rng from_seed(std::uint64_t seed);
    // Inline, as a turn draws dozens of times.
    std::uint32_t next_u32() {
        const std::uint64_t old = state;
        state = old * kMultiplier + increment;
        return output(old);
    }

    // One draw reduced by an unsigned remainder ("draw mod n"); stops the
    // program when n is 0.
    std::uint32_t next_mod(std::uint32_t n) { return checked_rem(next_u32(), n); }
    // The same for list lengths: the draw is widened to 64 bits first.
    std::uint64_t next_index(std::uint64_t length) {
        return checked_rem(static_cast<std::uint64_t>(next_u32()), length);
    }

    // The permuted output of a state: xorshift high, then a random rotation.
    static std::uint32_t output(std::uint64_t old) {
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
        const auto rotation = static_cast<std::uint32_t>(old >> 59);
        return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
    }

    friend bool operator==(const Rng&, const Rng&) = default;
};

}  // namespace tolvane::world
