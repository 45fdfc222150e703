#pragma once
// The part of start-up that needs no SDL, done on a thread of its own while
// the main thread brings up SDL's video, the window and the renderer (which
// takes the longest and must stay on the main thread): the tile sheet is
// decoded into memory, the caller's own preparation is run (the first run's
// dungeon), and once the renderer exists, the memory of the window's
// framebuffer is faulted in before the first frame draws into it.
// Every SDL call stays on the main thread; the thread only touches plain
// memory.
#include <cstddef>
#include <functional>
#include <future>
#include <span>
#include <thread>

#include "base/result.hpp"
#include "presentation/paint/tile_painter.hpp"

namespace tolvane::presentation {

class StartupWork {
public:
    // Starts the thread. `preparation`, if any, runs on it after the sheet is
    // decoded; what it makes is the caller's to take after finish(). Should it
    // throw, it is as if it had made nothing.
    explicit StartupWork(std::function<void()> preparation = {});
    // Hands over no framebuffer if none was, and waits for the thread.
    ~StartupWork();
    StartupWork(const StartupWork&) = delete;
    StartupWork& operator=(const StartupWork&) = delete;

    // The decoded tile sheet, or why it could not be decoded (the error
    // TilePainter::create would give). Waits for the decoding; call once.
    Result<TileSheetPixels> take_tile_sheet();

    // Hands the thread memory to fault in, read-only: the window's framebuffer,
    // which is fresh memory. The first frame's clear would otherwise take a
    // page fault per page of it on the main thread. Nothing may write to the
    // memory until finish() has returned. Call at most once; an empty span
    // hands over nothing.
    void warm_up(std::span<const std::byte> memory);

    // Waits for the thread to end: the preparation is done and the memory is
    // warm. Called before the first frame draws.
    void finish();

private:
    std::promise<Result<TileSheetPixels>> sheet_promise_;
    std::future<Result<TileSheetPixels>> sheet_;
    std::promise<std::span<const std::byte>> memory_promise_;
    bool memory_handed_ = false;
    std::thread thread_;
};

// Makes every page of the memory present, as a first write would, without
// changing a byte of it: one request to the kernel for the whole range where
// the system has it, then a read of one byte per page, which costs far less
// on a virtual machine than the first write to an absent page.
void fault_in(std::span<const std::byte> memory) noexcept;

}  // namespace tolvane::presentation
