#pragma once
// The panels drawn over the world while the game is shown: the treasure
// counter, the game log, the selected fighter's details, the end-of-run panels
// and the level-up choice. There are no menus: which panels appear follows
// from the run's state each frame. Their buttons are numbered for 1 to 9 in
// drawing order; what they choose is returned to the game frame, which carries
// it out after the screens.
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "presentation/platform/frame_hooks.hpp"
#include "presentation/paint/log_panel.hpp"
#include "presentation/screens/screen_intents.hpp"
#include "world/dungeon.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// The level-up dialog: as wide as the window allows up to 900 pixels, taller
// as it gets narrower than 600 so the three columns keep room for their text,
// and never taller than the window.
SDL_Rect level_up_dialog_rect(std::int32_t width, std::int32_t height);

// The death panel's dialog, centred.
SDL_Rect death_dialog_rect(std::int32_t width, std::int32_t height);

class GameScreens {
public:
    // Whether the panels offer their buttons: a live run does; a watched one
    // shows the same panels with nothing to press, since a recording cannot
    // start a run, be submitted or choose a stat.
    enum class Buttons : std::uint8_t { Offered, Hidden };

    // Draws the panels over the run as it stands and returns the buttons
    // chosen, in drawing order: New run, Submit (which turns leaderboard mode
    // on for the next frame) and a stat of the level-up choice.
    ScreenIntents draw(Frame& frame, const Dungeon& dungeon, const std::optional<std::uint64_t>& selected,
                       Buttons buttons = Buttons::Offered);

private:
    void draw_treasure_counter(Frame& frame, const Dungeon& dungeon);
    void draw_target_details(Frame& frame, const Dungeon& dungeon, const std::optional<std::uint64_t>& selected);
    void draw_run_over_buttons(Frame& frame, SDL_Rect new_run, SDL_Rect submit, ScreenIntents& chosen);
    void draw_level_up(Frame& frame, const Dungeon& dungeon, Buttons buttons, ScreenIntents& chosen);

    LogPanel log_panel_;
};

}  // namespace tolvane::presentation
