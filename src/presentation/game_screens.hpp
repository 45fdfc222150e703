#pragma once
// The panels drawn over the world while the game is shown: the treasure
// counter, the game log, the selected fighter's details, the end-of-run panels
// and the level-up choice. There are no menus: which panels appear follows
// from the run's state each frame, and their buttons act in the frame they are
// activated, in drawing order (which is also what numbers them for 1 to 9).
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "presentation/frame_hooks.hpp"
#include "presentation/log_panel.hpp"
#include "world/dungeon.hpp"

namespace tolvane {

namespace leaderboard {
class LeaderboardClient;
}

// The level-up dialog: as wide as the window allows up to 900 pixels, taller
// as it gets narrower than 600 so the three columns keep room for their text,
// and never taller than the window.
SDL_Rect level_up_dialog_rect(std::int32_t width, std::int32_t height);

// The death panel's dialog, centred.
SDL_Rect death_dialog_rect(std::int32_t width, std::int32_t height);

class GameScreens {
public:
    // Draws the panels and carries out their buttons: a new run replaces
    // `dungeon` from the loop's next seed, a submission offers the run to the
    // client and turns leaderboard mode on for the next frame, a stat choice
    // performs the level-up.
    void draw(Frame& frame, Dungeon& dungeon, const std::optional<std::uint64_t>& selected,
              leaderboard::LeaderboardClient& client);

private:
    void draw_treasure_counter(Frame& frame, const Dungeon& dungeon);
    void draw_target_details(Frame& frame, const Dungeon& dungeon, const std::optional<std::uint64_t>& selected);
    // Returns whether "Submit" was chosen.
    bool draw_run_over_buttons(Frame& frame, Dungeon& dungeon, leaderboard::LeaderboardClient& client, SDL_Rect new_run,
                               SDL_Rect submit);
    void draw_level_up(Frame& frame, Dungeon& dungeon);

    LogPanel log_panel_;
};

}  // namespace tolvane
