#pragma once
// Where SDL's memory comes from. The software renderer keeps every texture as
// a block of plain memory that SDL clears as soon as it has it; the tile
// sheet's two textures alone are two megabytes, and on a virtual machine the
// first touch of each 4 KiB page of fresh memory costs dearly. Large blocks
// are therefore aligned to and rounded up to whole huge pages (2 MiB) and
// marked for them, so that where the system grants huge pages one fault maps
// a whole one. Every block is still the C library's own: free() and realloc()
// take it, as SDL and the libraries under it expect.
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

namespace tolvane::presentation::sdl_memory {

// Blocks of at least this many bytes are placed on huge pages of their own.
inline constexpr std::size_t large_block = std::size_t{256} * 1024;
inline constexpr std::size_t huge_page = std::size_t{2} * 1024 * 1024;

// Makes SDL allocate through the functions below, with the C library's
// realloc and free. To be called before SDL has allocated anything (first
// thing in game mode). False when SDL refused.
bool install() noexcept;

// malloc and calloc with their contract (a block of `size` bytes aligned for
// any fundamental type, or null); large blocks start on a huge page.
void* allocate(std::size_t size) noexcept;
void* allocate_zeroed(std::size_t count, std::size_t size) noexcept;

// The same blocks for the game's own large arrays (decoded pictures), as a
// standard allocator: std::vector<T, LargeBlockAllocator<T>>.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        void* block = sdl_memory::allocate(n * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { std::free(block); }

    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tolvane::presentation::sdl_memory
