#include "presentation/platform/sdl_memory.hpp"

#include <SDL.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tolvane::presentation::sdl_memory {

namespace {

void* huge_page_block(std::size_t size) {
    // No object may be larger than the largest pointer difference; asking the
    // C library for more anyway is refused outright by some allocators
    // (address-checking builds abort instead of returning null).
    if (size > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) - huge_page) return nullptr;
    const std::size_t rounded = (size + huge_page - 1) / huge_page * huge_page;
    void* block = std::aligned_alloc(huge_page, rounded);
    // Without huge pages (not configured, or none free) the pages come one by one as usual.
    if (block != nullptr) (void)madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

}  // namespace

bool install() noexcept { return SDL_SetMemoryFunctions(allocate, allocate_zeroed, std::realloc, std::free) == 0; }

void* allocate(std::size_t size) noexcept { return size >= large_block ? huge_page_block(size) : std::malloc(size); }

void* allocate_zeroed(std::size_t count, std::size_t size) noexcept {
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    const std::size_t total = count * size;
    if (total < large_block) return std::calloc(count, size);
    void* block = huge_page_block(total);
    if (block != nullptr) std::memset(block, 0, total);
    return block;
}

}  // namespace tolvane::presentation::sdl_memory
