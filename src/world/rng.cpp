#include "world/rng.hpp"

#include <cstring>

#include "world/numeric.hpp"

namespace tolvane::world {

Rng Rng::from_seed(std::uint64_t seed) {
    std::uint64_t s = seed;
    std::uint32_t words[4];
    for (auto& word : words) {
        s = s * kMultiplier + kSeedingIncrement;
        word = output(s);
    }
    // Words are laid out little-endian in a 16-byte block and read back as two
    // little-endian 64-bit words; done arithmetically so the host order is irrelevant.
    const std::uint64_t s0 = std::uint64_t{words[0]} | (std::uint64_t{words[1]} << 32);
    const std::uint64_t s1 = std::uint64_t{words[2]} | (std::uint64_t{words[3]} << 32);
    Rng rng;
    rng.increment = s1 | 1;
    rng.state = (s0 + rng.increment) * kMultiplier + rng.increment;
    return rng;
}

}  // namespace tolvane::world
