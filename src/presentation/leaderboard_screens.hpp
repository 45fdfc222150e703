#pragma once
// The three screens shown instead of the world in leaderboard mode: the
// refused submission's error, the name entry and the table. Which one shows is
// the client's decision; these draw it, call the client's operations from
// their buttons, and keep the table's scroll position between frames.
#include <SDL.h>

#include <cstdint>

#include "presentation/frame_hooks.hpp"
#include "world/dungeon.hpp"

namespace tolvane {

namespace leaderboard {
class LeaderboardClient;
}

// The scroll bar's thumb for a view of `view_height` pixels over `rows` table
// rows of 36 pixels scrolled by `scroll` (0 or negative), at window width `width`.
SDL_Rect scroll_thumb_rect(std::int32_t width, std::int32_t view_height, std::int32_t scroll, std::size_t rows);

class LeaderboardScreens {
public:
    // Draws the screen the client asks for. "New run" replaces `dungeon` from
    // the loop's next seed and leaves leaderboard mode; "Quit" asks the loop
    // to end.
    void draw(Frame& frame, Dungeon& dungeon, leaderboard::LeaderboardClient& client);

    std::int32_t scroll() const { return scroll_; }
    std::int32_t scroll_target() const { return scroll_target_; }

private:
    void draw_error(Frame& frame, const leaderboard::LeaderboardClient& client);
    void draw_name_entry(Frame& frame, leaderboard::LeaderboardClient& client);
    void draw_table(Frame& frame, leaderboard::LeaderboardClient& client);
    void scroll_rows(const Frame& frame, std::int32_t view_height, std::size_t rows);

    std::int32_t scroll_target_ = 0;
    std::int32_t scroll_ = 0;
    bool new_run_requested_ = false;
    bool quit_requested_ = false;
};

}  // namespace tolvane
