/*
 * Gives SDL blocks that carry a header just in front of the address the caller sees. The header
 * keeps the requested size and, for a large block, the length of its mmap mapping. Allocation
 * picks malloc or mmap by size; resizing, releasing and the page query step back to the header to
 * learn which it was, so they accept only null or addresses handed out here.
 */
#include "presentation/sdl_memory.hpp"

#include <SDL.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tolvane::presentation::sdl_memory {

namespace {

constexpr std::size_t huge_page = std::size_t{2} * 1024 * 1024;

// In front of every block; its size keeps the block aligned as malloc's are.
struct alignas(std::max_align_t) Header {
    std::size_t mapping_bytes;  // the block's own pages, 0 for a block from malloc
    std::size_t size;           // what was asked for
};
constexpr std::size_t header_bytes = sizeof(Header);

Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }
const Header* header_of(const void* block) { return static_cast<const Header*>(block) - 1; }

void* small_block(std::size_t size) {
    auto* header = static_cast<Header*>(std::malloc(header_bytes + size));
    if (header == nullptr) return nullptr;
    *header = Header{0, size};
    return header + 1;
}

// Whole huge pages, aligned to one: a larger mapping is asked for and the
// unaligned ends are given back.
void* large_block_of(std::size_t size) {
    // The margin covers the header, the rounding up and the extra huge page, so none of the sums
    // below can wrap.
    if (size > std::numeric_limits<std::size_t>::max() - header_bytes - 2 * huge_page) return nullptr;
    // A request of 256 KiB takes 2 MiB; one of exactly 2 MiB takes 4 MiB, because the header must
    // fit too.
    const std::size_t bytes = (header_bytes + size + huge_page - 1) / huge_page * huge_page;
    void* mapped = mmap(nullptr, bytes + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // With start at 3 MiB and bytes of 2 MiB the mapping ends at 7 MiB. The aligned part runs from
    // 4 to 6, and the two ends are unmapped.
    const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + bytes + huge_page;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    // Without huge pages (not configured, or none free) the pages come one by one as usual.
    (void)madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    auto* header = reinterpret_cast<Header*>(aligned);
    *header = Header{bytes, size};
    return header + 1;
}

void* any_block(std::size_t size) {
    if (size == 0) size = 1;
    if (size >= large_block) return large_block_of(size);
    if (size > std::numeric_limits<std::size_t>::max() - header_bytes) return nullptr;
    return small_block(size);
}

}  // namespace

bool install() noexcept { return SDL_SetMemoryFunctions(allocate, allocate_zeroed, reallocate, release) == 0; }

void* allocate(std::size_t size) noexcept { return any_block(size); }

void* allocate_zeroed(std::size_t count, std::size_t size) noexcept {
    // Dividing finds an overflowing product before it is formed; the test for zero must come
    // first.
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    const std::size_t total = count * size;
    void* block = any_block(total);
    // Fresh mappings are zero already.
    if (block != nullptr && !has_own_pages(block)) std::memset(block, 0, std::max<std::size_t>(total, 1));
    return block;
}

void* reallocate(void* block, std::size_t size) noexcept {
    if (block == nullptr) return any_block(size);
    if (size == 0) size = 1;
    Header* header = header_of(block);
    if (header->mapping_bytes == 0 && size < large_block) {
        // realloc must get the header's address, the one malloc returned. The header moves along
        // with the content, so only its size needs renewing.
        auto* moved = static_cast<Header*>(std::realloc(header, header_bytes + size));
        if (moved == nullptr) return nullptr;
        moved->size = size;
        return moved + 1;
    }
    // A large block stays put while the new size fits its mapping: one of 300 KiB can grow to 2
    // MiB less the header. Crossing large_block in either direction takes the copying path below.
    if (header->mapping_bytes != 0 && size >= large_block && size <= header->mapping_bytes - header_bytes) {
        header->size = size;
        return block;
    }
    void* moved = any_block(size);
    if (moved == nullptr) return nullptr;
    // The old block is released only after the copy, so a failed allocation above leaves it
    // intact.
    std::memcpy(moved, block, std::min(header->size, size));
    release(block);
    return moved;
}

void release(void* block) noexcept {
    if (block == nullptr) return;
    Header* header = header_of(block);
    if (header->mapping_bytes == 0) {
        std::free(header);
    } else {
        munmap(header, header->mapping_bytes);
    }
}

bool has_own_pages(const void* block) noexcept { return block != nullptr && header_of(block)->mapping_bytes != 0; }

}  // namespace tolvane::presentation::sdl_memory
