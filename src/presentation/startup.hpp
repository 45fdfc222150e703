#pragma once
// Game mode from start to exit: brings up SDL, the window, the renderer, both
// painters, the cursors and the event pump in a fixed order, runs the main
// loop, and releases everything in the opposite order of need.
#include <functional>
#include <memory>

#include "presentation/frame_hooks.hpp"
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

// The hooks are made by a factory once the event pump exists, so that the
// game (and its dungeon) is released after the event pump and the cursors but
// before the painters, the renderer and the window it may have drawn with.
using FrameHooksFactory = std::function<std::unique_ptr<FrameHooks>()>;

// Runs the game. Reads the start instant first. Returns the process's exit
// status: 0 when the loop ends; nonzero after a failed start-up step, which
// is reported on standard error with the step's name and SDL's error text.
int run_game(const FrameHooksFactory& make_hooks);

}  // namespace tolvane::presentation
