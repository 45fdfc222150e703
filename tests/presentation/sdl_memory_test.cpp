/*
 * Checks the sdl_memory allocators by writing a position-dependent pattern into their blocks and
 * passing the blocks to the C library's own realloc and free. A shared table of sizes drives the
 * plain and the zeroed tests, in which blocks of at least large_block bytes must also start on a
 * huge_page boundary. Further tests cover requests that cannot be met and the allocator type that
 * std::vector uses.
 */
#include "presentation/platform/sdl_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace tolvane::presentation {
namespace sdl_memory_test {

using sdl_memory::huge_page;
using sdl_memory::large_block;

void fill(void* block, std::size_t size, std::uint8_t seed) {
    auto* bytes = static_cast<std::uint8_t*>(block);
    // i * 31 repeats every 256 bytes, so i >> 12 adds one per 4096-byte page and a page copied to
    // the wrong place shows up. With seed 3, byte 0 is 3, byte 1 is 34 and byte 4096 is 4.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 12));
}

bool holds(const void* block, std::size_t size, std::uint8_t seed) {
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<std::uint8_t>(seed + i * 31 + (i >> 12))) return false;
    }
    return true;
}

std::size_t nonzero_bytes(const void* block, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    return static_cast<std::size_t>(std::count_if(bytes, bytes + size, [](std::uint8_t b) { return b != 0; }));
}

std::uintptr_t address(const void* block) { return reinterpret_cast<std::uintptr_t>(block); }

// The table meets the large_block threshold from both sides, and its last size is no whole number
// of pages. Size 0 must still give a block that is not null.
const std::size_t sizes[] = {0, 1, 100, large_block - 1, large_block, 3 * 1024 * 1024 + 5};

// SDL, and the libraries under it, may hand a block to the C library's
// realloc or free: every block must be one of its own, content kept.
TEST(SdlMemory, BlocksAreTheCLibrarysOwnAndLargeOnesStartOnAHugePage) {
    for (const std::size_t size : sizes) {
        for (const std::size_t to : sizes) {
            SCOPED_TRACE(std::to_string(size) + " -> " + std::to_string(to));
            void* block = sdl_memory::allocate(size);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(address(block) % alignof(std::max_align_t), 0u);
            if (size >= large_block) {
                EXPECT_EQ(address(block) % huge_page, 0u);
            }
            fill(block, size, 3);
            void* moved = std::realloc(block, std::max<std::size_t>(to, 1));  // (0 would free it)
            ASSERT_NE(moved, nullptr);
            // realloc keeps only the shorter of the two lengths: going from 100 bytes to 1
            // compares one byte.
            EXPECT_TRUE(holds(moved, std::min(size, to), 3));
            std::free(moved);
        }
    }
}

// Large zeroed blocks are cleared even where the memory is reused.
TEST(SdlMemory, ZeroedBlocksAreZeroWhateverTheMemoryHeldBefore) {
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        // The second round may get back the memory that the first one dirtied and freed.
        for (int round = 0; round < 2; ++round) {
            void* block = sdl_memory::allocate_zeroed(size, 1);
            ASSERT_NE(block, nullptr);
            if (size >= large_block) {
                EXPECT_EQ(address(block) % huge_page, 0u);
            }
            EXPECT_EQ(nonzero_bytes(block, size), 0u);
            fill(block, size, 0x5A);
            std::free(block);
        }
        // The count is one more than the quotient, so size 100 asks for 4 * 26 = 104 bytes and
        // size 0 for 4.
        void* counted = sdl_memory::allocate_zeroed(4, size / 4 + 1);
        ASSERT_NE(counted, nullptr);
        EXPECT_EQ(nonzero_bytes(counted, 4 * (size / 4 + 1)), 0u);
        std::free(counted);
    }
}

TEST(SdlMemory, SizesBeyondMemoryGiveNull) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(sdl_memory::allocate(most), nullptr);
    // Rounding this size up to a multiple of huge_page wraps past zero, and the wrapped value
    // would pass for a small request.
    EXPECT_EQ(sdl_memory::allocate(most - huge_page / 2), nullptr);
    EXPECT_EQ(sdl_memory::allocate_zeroed(most / 2, 3), nullptr);
    EXPECT_EQ(sdl_memory::allocate_zeroed(3, most / 2), nullptr);
}

// Decoded pictures are held in vectors of these blocks.
TEST(SdlMemory, VectorsOfLargeBlocksStartOnAHugePageAndRefuseImpossibleSizes) {
    using Bytes = std::vector<std::uint8_t, sdl_memory::LargeBlockAllocator<std::uint8_t>>;
    Bytes picture(std::size_t{1} << 20, 7);
    EXPECT_EQ(address(picture.data()) % huge_page, 0u);
    picture.resize(3 * (std::size_t{1} << 20), 9);
    EXPECT_EQ(address(picture.data()) % huge_page, 0u);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), std::uint8_t{7}), std::ptrdiff_t{1} << 20);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), std::uint8_t{9}), std::ptrdiff_t{2} << 20);
    const Bytes small(10, 1);
    EXPECT_EQ(small, Bytes(10, 1));
    sdl_memory::LargeBlockAllocator<std::uint32_t> words;
    // max / 2 four-byte elements overflow the byte count, while max / 8 of them come to about max
    // / 2 bytes, which size_t can hold but memory cannot.
    EXPECT_THROW((void)words.allocate(std::numeric_limits<std::size_t>::max() / 2), std::bad_array_new_length);
    EXPECT_THROW((void)words.allocate(std::numeric_limits<std::size_t>::max() / 8), std::bad_alloc);
}

}  // namespace sdl_memory_test
}  // namespace tolvane::presentation
