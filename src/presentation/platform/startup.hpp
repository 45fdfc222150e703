#pragma once
// Game mode from start to exit: brings up SDL, the window, the renderer, both
// painters, the cursors and the event pump in a fixed order, runs the main
// loop, and releases everything in the opposite order of need.
#include <chrono>
#include <functional>
#include <memory>

#include "presentation/platform/frame_hooks.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// The smallest window the layout is made for (at a UI scale of 1): the key
// panel and the log fit in it.
inline constexpr int kMinimumWidth = 640;
inline constexpr int kMinimumHeight = 480;

// The hooks are made by a factory once the event pump exists, so that the
// game (and its dungeon) is released after the event pump and the cursors but
// before the painters, the renderer and the window it may have drawn with.
using FrameHooksFactory = std::function<std::unique_ptr<FrameHooks>()>;

// Work that needs no SDL, run on a thread of its own while SDL starts (e.g.
// making the first run from the start instant it is given), and done before
// the hooks are made: what it makes is for the factory to hand on. It must
// not call SDL. Should it throw, it is as if it had made nothing, so the
// hooks must be able to do without.
using StartupPreparation = std::function<void(std::chrono::steady_clock::time_point start_instant)>;

// Runs the game. Reads the start instant first. Returns the process's exit
// status: 0 when the loop ends; nonzero after a failed start-up step, which
// is reported on standard error with the step's name and SDL's error text.
int run_game(const FrameHooksFactory& make_hooks, const StartupPreparation& prepare = {});

}  // namespace tolvane::presentation
