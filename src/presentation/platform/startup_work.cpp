#include "presentation/platform/startup_work.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "base/thread_start.hpp"

namespace tolvane::presentation {

namespace {

Result<TileSheetPixels> decode_sheet() noexcept {
    try {
        return TilePainter::decode_embedded_sheet();
    } catch (const std::bad_alloc&) {
        return Error{"Png: out of memory"};
    } catch (const std::exception& error) {
        return Error{std::string("Png: ") + error.what()};
    }
}

// The caller falls back to making the same things itself, where a failure
// surfaces as it always has.
void run_preparation(const std::function<void()>& preparation) noexcept {
    if (!preparation) return;
    try {
        preparation();
    } catch (...) {
    }
}

}  // namespace

StartupWork::StartupWork(std::function<void()> preparation) : sheet_(sheet_promise_.get_future()) {
    auto thread = start_thread(
        [this, preparation = std::move(preparation), memory = memory_promise_.get_future()]() mutable {
            sheet_promise_.set_value(decode_sheet());
            run_preparation(preparation);
            fault_in(memory.get());
        });
    if (thread) {
        thread_ = std::move(thread).value();
    } else {
        // No thread to be had: the sheet is decoded here, the preparation is
        // left to the caller's own path and nothing is warmed up.
        sheet_promise_.set_value(decode_sheet());
    }
}

StartupWork::~StartupWork() { finish(); }

Result<TileSheetPixels> StartupWork::take_tile_sheet() { return sheet_.get(); }

void StartupWork::warm_up(std::span<const std::byte> memory) {
    if (memory_handed_) return;
    memory_handed_ = true;
    memory_promise_.set_value(memory);
}

void StartupWork::finish() {
    warm_up({});
    if (thread_.joinable()) thread_.join();
}

void fault_in(std::span<const std::byte> memory) noexcept {
    if (memory.empty()) return;
    const long reported_page = sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = reported_page > 0 ? static_cast<std::uintptr_t>(reported_page) : 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(memory.data());
    const std::uintptr_t end = begin + memory.size();
#ifdef MADV_POPULATE_WRITE
    // Only whole pages inside the memory; a kernel without the request
    // refuses it and the reads below do all the work.
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = end & ~(page - 1);
    if (first < last) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
    unsigned sum = 0;
    for (std::uintptr_t at = begin; at < end; at = (at & ~(page - 1)) + page) {
        sum += std::to_integer<unsigned>(*reinterpret_cast<const volatile std::byte*>(at));
    }
    [[maybe_unused]] volatile unsigned kept = sum;
}

}  // namespace tolvane::presentation
