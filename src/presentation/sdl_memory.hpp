#pragma once
// Where SDL's memory comes from. The software renderer keeps every texture as
// a block of plain memory that SDL clears as soon as it has it; the tile
// sheet's two textures alone are two megabytes, and on a virtual machine the
// first touch of each 4 KiB page of fresh memory costs dearly. Large blocks
// are therefore given pages of their own, aligned and marked for the
// system's huge pages (2 MiB), where one fault maps the whole page; small
// blocks come from the C library as before.
#include <cstddef>

namespace tolvane::presentation::sdl_memory {

// Blocks of at least this many bytes get pages of their own.
inline constexpr std::size_t large_block = std::size_t{256} * 1024;

// Makes SDL allocate through the functions below. To be called before SDL
// has allocated anything (first thing in game mode): SDL would hand the
// functions below blocks they did not make. False when SDL refused.
bool install() noexcept;

// malloc, calloc, realloc and free with the C library's contract: a block
// of any size (zero counts as one byte) aligned for any fundamental type, or
// null when there is no memory; zeroed memory from allocate_zeroed; the
// content kept up to the smaller size by reallocate, which leaves the block
// untouched when it fails; null passes through release and reallocate.
void* allocate(std::size_t size) noexcept;
void* allocate_zeroed(std::size_t count, std::size_t size) noexcept;
void* reallocate(void* block, std::size_t size) noexcept;
void release(void* block) noexcept;

// Whether a block from the functions above lies in pages of its own.
bool has_own_pages(const void* block) noexcept;

}  // namespace tolvane::presentation::sdl_memory
