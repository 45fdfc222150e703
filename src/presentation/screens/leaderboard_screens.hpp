#pragma once
// The three screens shown instead of the world in leaderboard mode: the
// refused submission's error, the name entry and the table. Which one shows is
// the client's decision; these draw it, call the client's own operations
// (typing, erasing, confirming, sorting) from their buttons, return the
// choices that reach beyond the leaderboard (a new run, quitting) to the game
// frame, and keep the table's scroll position between frames.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

#include "leaderboard/entry.hpp"
#include "presentation/platform/frame_hooks.hpp"
#include "presentation/screens/screen_intents.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::leaderboard {
class LeaderboardClient;
}  // namespace tolvane::leaderboard

namespace tolvane::presentation {

// The scroll bar's thumb for a view of `view_height` pixels over `rows` table
// rows of 36 pixels scrolled by `scroll` (0 or negative), at window width `width`.
SDL_Rect scroll_thumb_rect(std::int32_t width, std::int32_t view_height, std::int32_t scroll, std::size_t rows);

// The line beside the title after an accepted submission: the own run's
// place in the table shown, and on a seeded run's screen which table that is.
// Empty before any accepted submission.
std::string rank_line(const leaderboard::LeaderboardClient& client);

class LeaderboardScreens {
public:
    // Draws the screen the client asks for. "New run" (on the table and the
    // error screen) comes back as a new run and leaving the leaderboard;
    // otherwise "Quit" comes back as the end of the program.
    ScreenIntents draw(Frame& frame, leaderboard::LeaderboardClient& client);

    // The keys of the screens, as they are pressed. In the name entry
    // Backspace erases the last character, Enter confirms and Escape goes
    // back to the game (to the end-of-run panel); while the run is on its
    // way Escape gives the exchange up. When the run was not sent Enter
    // sends it again. Escape leaves the other screens too. On a seeded run's
    // table Tab switches between its seed's table and all runs.
    ScreenIntents key_pressed(Frame& frame, SDL_Keycode key, leaderboard::LeaderboardClient& client);

    std::int32_t scroll() const { return scroll_; }
    std::int32_t scroll_target() const { return scroll_target_; }

    // The table row last clicked, if it is still in the table. While there is
    // one, a "Watch" button after the others asks for its kept run.
    const std::optional<leaderboard::LeaderboardEntry>& selected_row() const { return selected_row_; }
    // A short line shown beside the buttons while a row is selected (what
    // became of Watch); cleared when another row is selected.
    void set_watch_message(std::string message) { watch_message_ = std::move(message); }
    const std::string& watch_message() const { return watch_message_; }

private:
    void draw_error(Frame& frame, const leaderboard::LeaderboardClient& client);
    void draw_name_entry(Frame& frame, leaderboard::LeaderboardClient& client);
    void draw_sending(Frame& frame);
    void draw_not_sent(Frame& frame, leaderboard::LeaderboardClient& client);
    void draw_rank(Frame& frame, const leaderboard::LeaderboardClient& client);
    void draw_table(Frame& frame, leaderboard::LeaderboardClient& client);
    // "New run" and "Quit", shared by the table and the error screen.
    void draw_way_out(Frame& frame);
    // The "Watch" button and the line of what became of it, for the selected row.
    void draw_watch(Frame& frame);
    // The seed over a seeded run's table and the button to the other table.
    void draw_seed_heading(Frame& frame, const leaderboard::LeaderboardClient& client);
    void draw_table_switch(Frame& frame, leaderboard::LeaderboardClient& client);
    // The other table from its top.
    void switch_table(leaderboard::LeaderboardClient& client);
    void scroll_rows(const Frame& frame, std::int32_t view_height, std::size_t rows);

    std::int32_t scroll_target_ = 0;
    std::int32_t scroll_ = 0;
    bool new_run_requested_ = false;  // this frame's choices
    bool quit_requested_ = false;
    std::optional<leaderboard::LeaderboardEntry> watch_requested_;
    std::optional<leaderboard::LeaderboardEntry> selected_row_;
    // Which of the rows equal to the selected one it is. Sorting is stable, so
    // equal rows keep their stored order and this counts in that order too.
    std::uint64_t selected_occurrence_ = 0;
    std::uint64_t watch_occurrence_ = 0;
    std::string watch_message_;
};

}  // namespace tolvane::presentation
