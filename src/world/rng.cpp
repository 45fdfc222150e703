#include "world/rng.hpp"

#include <cstring>

#include "world/numeric.hpp"

namespace tolvane {

namespace {

std::uint32_t output(std::uint64_t old) {
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old >> 59);
    return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

}  // namespace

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

std::uint32_t Rng::next_u32() {
    const std::uint64_t old = state;
    state = old * kMultiplier + increment;
    return output(old);
}

std::uint32_t Rng::next_mod(std::uint32_t n) { return checked_rem(next_u32(), n); }

std::uint64_t Rng::next_index(std::uint64_t length) {
    return checked_rem(static_cast<std::uint64_t>(next_u32()), length);
}

}  // namespace tolvane
