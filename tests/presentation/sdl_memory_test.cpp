#include "presentation/sdl_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace tolvane::presentation {
namespace {

using sdl_memory::large_block;

void fill(void* block, std::size_t size, std::uint8_t seed) {
    auto* bytes = static_cast<std::uint8_t*>(block);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 12));
}

bool holds(const void* block, std::size_t size, std::uint8_t seed) {
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<std::uint8_t>(seed + i * 31 + (i >> 12))) return false;
    }
    return true;
}

bool aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t) == 0; }

const std::size_t sizes[] = {0, 1, 100, large_block - 1, large_block, 3 * 1024 * 1024 + 5};

TEST(SdlMemory, BlocksOfEverySizeAreAlignedWritableAndOnTheirOwnPagesFromTheLargeSizeOn) {
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        void* block = sdl_memory::allocate(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(aligned(block));
        EXPECT_EQ(sdl_memory::has_own_pages(block), size >= large_block);
        fill(block, size, 3);
        EXPECT_TRUE(holds(block, size, 3));
        sdl_memory::release(block);

        void* zeroed = sdl_memory::allocate_zeroed(size, 1);
        ASSERT_NE(zeroed, nullptr);
        EXPECT_TRUE(aligned(zeroed));
        const auto* bytes = static_cast<const std::uint8_t*>(zeroed);
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < size; ++i) nonzero += bytes[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        sdl_memory::release(zeroed);
    }
    sdl_memory::release(nullptr);
}

// Growing and shrinking across the large size, both ways, keeps the content
// up to the smaller size.
TEST(SdlMemory, ReallocationKeepsTheContentAcrossEverySizePair) {
    for (const std::size_t from : sizes) {
        for (const std::size_t to : sizes) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            void* block = sdl_memory::allocate(from);
            ASSERT_NE(block, nullptr);
            fill(block, from, 9);
            void* moved = sdl_memory::reallocate(block, to);
            ASSERT_NE(moved, nullptr);
            EXPECT_TRUE(aligned(moved));
            EXPECT_EQ(sdl_memory::has_own_pages(moved), to >= large_block);
            EXPECT_TRUE(holds(moved, std::min(from, to), 9));
            fill(moved, to, 11);  // the whole new size is usable
            sdl_memory::release(moved);
        }
    }
    void* fresh = sdl_memory::reallocate(nullptr, 40);
    ASSERT_NE(fresh, nullptr);
    sdl_memory::release(fresh);
}

TEST(SdlMemory, SizesBeyondMemoryGiveNullAndLeaveTheBlock) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(sdl_memory::allocate(most), nullptr);
    EXPECT_EQ(sdl_memory::allocate(most - 8), nullptr);
    EXPECT_EQ(sdl_memory::allocate_zeroed(most / 2, 3), nullptr);
    EXPECT_EQ(sdl_memory::allocate_zeroed(3, most / 2), nullptr);
    for (const std::size_t size : {std::size_t{64}, large_block}) {
        void* block = sdl_memory::allocate(size);
        ASSERT_NE(block, nullptr);
        fill(block, size, 5);
        EXPECT_EQ(sdl_memory::reallocate(block, most - 8), nullptr);
        EXPECT_TRUE(holds(block, size, 5));
        sdl_memory::release(block);
    }
}

}  // namespace
}  // namespace tolvane::presentation
