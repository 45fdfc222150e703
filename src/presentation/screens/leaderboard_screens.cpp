/*
 * Draws whichever leaderboard screen the client reports and turns clicks and keys on it into
 * client calls or intents for the game frame. draw() clears last frame's requests, runs one
 * screen's drawing, in which a pressed button calls the client directly or sets a request, and
 * then turns the requests into intents; key_pressed() handles the same screens by key and returns
 * its intents at once. The table's scroll position and the selected row live in the object between
 * frames. A button is drawn and tested in one call, so drawing order is also the order in which
 * presses act.
 */
#include "presentation/screens/leaderboard_screens.hpp"
#include "presentation/paint/palette.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "leaderboard/client.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/protocol.hpp"
#include "presentation/paint/screen_paint.hpp"
#include "presentation/paint/text_painter.hpp"
#include "view/text_style.hpp"
#include "presentation/paint/widgets.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace {

constexpr std::int32_t kRowHeight = 36;
// The table keeps this much room above and below it: draw_table's view height of height - 156 and
// its stop at height - 78 are written for this value and must change with it.
constexpr std::int32_t kTableTop = 78;
// One wheel step moves the table by a row and a half.
constexpr std::int32_t kWheelStep = 54;
// The selected row: blue, so that it stands apart from the player's own green row.

std::int32_t clamp_to_int(std::int64_t value) {
    // Row positions and scroll sums are worked out in 64 bits and brought back here, so a very
    // long table ends at the nearest 32-bit limit instead of wrapping round.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// True only when all three places hold a character allowed in a name; the name entry enables its
// buttons by this.
bool complete(const std::array<char32_t, 3>& characters) {
    return std::all_of(characters.begin(), characters.end(),
                       [](char32_t c) { return leaderboard::is_name_character(c); });
}

void draw_in_box(Frame& frame, const std::vector<TextSegment>& segments, float x, float y, float width,
                 HorizontalAlign align) {
    TextLayout layout;
    layout.x = x;
    layout.y = y;
    layout.max_width = width;
    layout.horizontal_align = align;
    layout.vertical_align = VerticalAlign::Top;
    (void)frame.text.draw_text(frame.renderer, segments, layout);
}

}  // namespace

// Scales the view by the ratio of view to table height. With a view of 444, 20 rows and a scroll
// of -276, the top is 78 + 170 = 248 and the height 273, so the thumb ends at 521, against the
// track's end at 522. The height stays at 30 or more so that a long table still has a visible
// thumb. The division needs at least one row; draw_table calls this only for a table that is not
// empty.
SDL_Rect scroll_thumb_rect(std::int32_t width, std::int32_t view_height, std::int32_t scroll, std::size_t rows) {
    const std::int64_t vh = view_height;
    const auto n = static_cast<std::int64_t>(rows);
    const std::int64_t top = kTableTop - (vh * scroll / kRowHeight) / n;
    const std::int64_t height = std::max<std::int64_t>(30, (vh * vh / kRowHeight) / n);
    return SDL_Rect{width - 30, clamp_to_int(top), 20, clamp_to_int(height)};
}

// The request fields are filled by the screen drawn below and must be empty before it, or a press
// from an earlier frame would be returned again. A new run needs both of its intents: NewRun
// replaces the dungeon, and LeaveLeaderboard switches the loop back to the game.
ScreenIntents LeaderboardScreens::draw(Frame& frame, leaderboard::LeaderboardClient& client) {
    new_run_requested_ = false;
    quit_requested_ = false;
    watch_requested_.reset();
    switch (client.screen()) {
        case leaderboard::LeaderboardScreen::Error: draw_error(frame, client); break;
        case leaderboard::LeaderboardScreen::NameEntry: draw_name_entry(frame, client); break;
        case leaderboard::LeaderboardScreen::Table: draw_table(frame, client); break;
        case leaderboard::LeaderboardScreen::NotSent: draw_not_sent(frame, client); break;
    }
    // A new run wins over quitting when both were chosen in one frame.
    if (new_run_requested_) return {intent::NewRun{}, intent::LeaveLeaderboard{}};
    if (quit_requested_) return {intent::Quit{}};
    // The occurrence goes along with the entry because equal rows cannot be told apart by their
    // contents.
    if (watch_requested_) return {intent::Watch{*watch_requested_, watch_occurrence_}};
    return {};
}

ScreenIntents LeaderboardScreens::key_pressed(Frame& frame, SDL_Keycode key, leaderboard::LeaderboardClient& client) {
    const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
    switch (client.screen()) {
        case leaderboard::LeaderboardScreen::NameEntry:
            // While the run is being sent the name must not change, so every key but Escape is
            // ignored.
            if (client.sending()) {
                if (key == SDLK_ESCAPE) client.cancel();
                return {};
            }
            if (key == SDLK_ESCAPE) return {intent::LeaveLeaderboard{}};
            // Only Backspace and Enter depend on the typing that came before them; for other keys
            // the text is left for draw_name_entry to take.
            if (key != SDLK_BACKSPACE && !enter) return {};
            // What was typed before the key in this frame comes first; the
            // frame's drawing then has nothing left to type.
            if (!frame.input.text_input.empty()) {
                // A higher count afterwards shows that the client accepted a character; only then
                // is the digit key kept from also pressing a numbered button.
                const std::size_t typed = client.name_entry()->typed;
                client.type(frame.input.text_input);
                if (client.name_entry()->typed > typed && frame.input.text_key) {
                    frame.input.swallow_number_key(*frame.input.text_key);
                }
                // Without this, draw_name_entry would type the same text a second time in this
                // frame.
                frame.input.text_input.clear();
            }
            if (key == SDLK_BACKSPACE) {
                client.erase_last();
            } else {
                client.start_confirm();
            }
            return {};
        case leaderboard::LeaderboardScreen::NotSent:
            if (enter) client.retry();
            if (key == SDLK_ESCAPE) return {intent::LeaveLeaderboard{}};
            return {};
        case leaderboard::LeaderboardScreen::Table:
            // Tab does nothing unless there is a seed table to switch to.
            if (key == SDLK_TAB && client.has_seed_table()) switch_table(client);
            if (key == SDLK_ESCAPE) return {intent::LeaveLeaderboard{}};
            return {};
        case leaderboard::LeaderboardScreen::Error:
            if (key == SDLK_ESCAPE) return {intent::LeaveLeaderboard{}};
            return {};
    }
    return {};
}

void LeaderboardScreens::draw_not_sent(Frame& frame, leaderboard::LeaderboardClient& client) {
    const std::vector<TextSegment> segments{
        TextSegment{"Not sent: the server did not answer.\n", 24.0f, Face::Regular, palette::kWhite},
        TextSegment{"Your run is kept: Retry (Enter) sends it again, Escape goes back.", 18.0f,
                    Face::Regular, palette::kReplyColour},
    };
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    draw_in_box(frame, segments, 20.0f, 20.0f, static_cast<float>(std::min(width - 20, 600)), HorizontalAlign::Left);
    const TextSegment caption{"Retry", 16.0f, Face::Regular, palette::kWhite};
    // Stands left of the two buttons of draw_way_out: at a width of 800 Retry starts at 130, New
    // run at 270 and Quit at 410. It is disabled while an exchange is running, so a click cannot
    // start a second one.
    if (button(frame.renderer, frame.text, frame.input, std::span<const TextSegment>(&caption, 1),
               SDL_Rect{(width - 240) / 2 - 150, height - 60, 120, 40}, !client.sending())) {
        client.retry();
    }
    draw_way_out(frame);
}

// Gives, for a place of 3 among 20, "Rank 3 of 20 on this seed" or "Rank 3 of 20 of all runs" on a
// seeded run's screen, and "Your run is on the table: rank 3 of 20" otherwise. An accepted run
// without a known rank gets the text without numbers.
std::string rank_line(const leaderboard::LeaderboardClient& client) {
    if (!client.accepted()) return {};
    const auto& rank = client.accepted_rank();
    if (client.table_seed()) {
        // Short, to leave the header's right half to the seed.
        const bool on_seed = client.showing_seed_table();
        if (!rank) return on_seed ? "Your run is on this seed's table" : "Your run is on the table of all runs";
        return "Rank " + std::to_string(rank->place) + " of " + std::to_string(rank->of) +
               (on_seed ? " on this seed" : " of all runs");
    }
    std::string text = "Your run is on the table";
    if (rank) text += ": rank " + std::to_string(rank->place) + " of " + std::to_string(rank->of);
    return text;
}

void LeaderboardScreens::draw_rank(Frame& frame, const leaderboard::LeaderboardClient& client) {
    std::string text = rank_line(client);
    if (text.empty()) return;
    const std::vector<TextSegment> line{TextSegment{std::move(text), 18.0f, Face::Regular, palette::kWatchMessage}};
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    // Starts right of the title and leaves 10 pixels at the window's edge; in a very narrow window
    // the width stays at 40 rather than reaching zero or less.
    draw_in_box(frame, line, 250.0f, 14.0f, static_cast<float>(std::max(width - 260, 40)), HorizontalAlign::Left);
}

// A missing server reply is shown as empty text below the heading. The text is at most 600 wide.
void LeaderboardScreens::draw_error(Frame& frame, const leaderboard::LeaderboardClient& client) {
    const std::vector<TextSegment> segments{
        TextSegment{"Error during submission. Server response:\n", 24.0f, Face::Regular, palette::kWhite},
        TextSegment{client.server_reply().value_or(std::string()), 24.0f, Face::Regular, palette::kReplyColour},
    };
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    draw_in_box(frame, segments, 20.0f, 20.0f, static_cast<float>(std::min(width - 20, 600)),
                HorizontalAlign::Left);
    draw_way_out(frame);
}

void LeaderboardScreens::draw_name_entry(Frame& frame, leaderboard::LeaderboardClient& client) {
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    // What this frame types shows, and counts for the buttons, from the next
    // frame on; Confirm itself takes the name with this frame's typing.
    const auto shown_characters = client.name_entry()->characters;
    const std::size_t shown_typed = client.name_entry()->typed;
    // Read once, before Confirm can start the sending, so the frame in which Confirm is pressed is
    // still drawn with its buttons.
    const bool sending = client.sending();
    if (!sending) {
        client.type(frame.input.text_input);
        // A digit key whose press went into the name is typing, not a button.
        if (client.name_entry()->typed > shown_typed && frame.input.text_key) {
            frame.input.swallow_number_key(*frame.input.text_key);
        }
    }

    panel(frame.renderer, frame.text, screen::NamePrompt{}, SDL_Rect{width / 2 - 230, height / 2 - 180, 460, 360},
          false);
    std::vector<TextSegment> segments;
    for (std::int32_t i = 0; i < 3; ++i) {
        // The boxes are 200 wide but only 100 apart, so they overlap and the centred characters
        // stand 100 apart. At a width of 800 the boxes start at 200, 300 and 400, which puts the
        // middle character at 400, the window's centre.
        const auto x = static_cast<float>(width / 2 - 200 + 100 * i);
        segments.clear();
        view::append_styled_text(screen::Glyph{shown_characters[static_cast<std::size_t>(i)]}, segments);
        draw_in_box(frame, segments, x, static_cast<float>(height / 2 - 60), 200.0f, HorizontalAlign::Centre);
        // The underscore of the next place to fill is the one not drawn idle; with three
        // characters typed, all of them are idle.
        const bool idle = static_cast<std::size_t>(i) != shown_typed;
        segments.clear();
        view::append_styled_text(screen::Glyph{U'_', idle}, segments);
        draw_in_box(frame, segments, x, static_cast<float>(height / 2 - 50), 200.0f, HorizontalAlign::Centre);
    }

    // While the run is on its way the name is final: no buttons, only the
    // news that it is being sent.
    if (sending) {
        draw_sending(frame);
        return;
    }
    // Judged by the characters as shown, before this frame's typing, so the buttons match what the
    // player sees.
    const bool enabled = complete(shown_characters);
    if (button(frame.renderer, frame.text, frame.input, screen::ConfirmButton{},
               SDL_Rect{(width - 200) / 2, height / 2 + 110, 200, 50}, enabled)) {
        client.start_confirm();
    }
    // Confirm just above may have started the sending in this same frame, and the name must then
    // stay as it is. The check comes after button() so that the button is drawn either way.
    if (button(frame.renderer, frame.text, frame.input, screen::EraseButton{},
               SDL_Rect{(width - 200) / 2 + 220, height / 2 + 115, 95, 40}, enabled) &&
        !client.sending()) {
        client.erase();
    }
}

void LeaderboardScreens::draw_sending(Frame& frame) {
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    const std::vector<TextSegment> line{TextSegment{"Sending your run...", 28.0f, Face::Regular, palette::kWhite}};
    // Where the buttons stand otherwise, across the width of the prompt.
    draw_in_box(frame, line, static_cast<float>(width / 2 - 230), static_cast<float>(height / 2 + 120), 460.0f,
                HorizontalAlign::Centre);
}

void LeaderboardScreens::scroll_rows(const Frame& frame, std::int32_t view_height, std::size_t rows) {
    // The scroll at which the last row touches the bottom of the view: 444 - 36 * 20 = -276 for 20
    // rows. For a table that fits, this is positive and the outer limit of 0 below wins, so a
    // short table does not scroll.
    const std::int64_t lowest = std::int64_t{view_height} - std::int64_t{kRowHeight} * static_cast<std::int64_t>(rows);
    const std::int64_t wanted = std::int64_t{scroll_target_} + std::int64_t{frame.input.wheel} * kWheelStep;
    scroll_target_ = clamp_to_int(std::min<std::int64_t>(std::max(wanted, lowest), 0));

    // scroll_ follows the target with a step in proportion to the distance left, so it starts fast
    // and slows down. At a frame time of 0.02 a distance of 270 gives a step of about 108, and the
    // least distance counted, 30, about 12, which keeps the end of the movement from crawling.
    const std::int64_t distance = std::llabs(std::int64_t{scroll_target_} - scroll_);
    const float speed = frame.loop.dt * 20.0f * static_cast<float>(std::max<std::int64_t>(30, distance));
    const std::int64_t step = saturating_cast<std::int32_t>(speed);
    if (scroll_ < scroll_target_) {
        // Limiting the step to the target stops the table from overshooting and swinging back.
        scroll_ = clamp_to_int(std::min<std::int64_t>(std::int64_t{scroll_} + step, scroll_target_));
    } else if (scroll_ > scroll_target_) {
        scroll_ = clamp_to_int(std::max<std::int64_t>(std::int64_t{scroll_} - step, scroll_target_));
    }
}

// Only notes the choice; draw() turns it into an intent once the whole screen is drawn.
void LeaderboardScreens::draw_way_out(Frame& frame) {
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    if (button(frame.renderer, frame.text, frame.input, screen::NewRunButton{},
               SDL_Rect{(width - 240) / 2 - 10, height - 60, 120, 40}, true)) {
        new_run_requested_ = true;
    }
    if (button(frame.renderer, frame.text, frame.input, screen::QuitButton{},
               SDL_Rect{(width - 240) / 2 + 130, height - 60, 120, 40}, true)) {
        quit_requested_ = true;
    }
}

void LeaderboardScreens::draw_table(Frame& frame, leaderboard::LeaderboardClient& client) {
    SDL_Renderer* renderer = frame.renderer;
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    // Width beyond 800 is shared out between the columns: at 1100, t is 100, so the treasure
    // header moves from 178 to 278 and the finish time header from 473 to 673. The row texts and
    // the sort buttons use the same t and must move with the headers.
    const std::int32_t t = std::max(width - 800, 0) / 3;

    label(renderer, frame.text, screen::LeaderboardsTitle{}, 10, 10);
    draw_rank(frame, client);
    if (client.table_seed()) draw_seed_heading(frame, client);
    label(renderer, frame.text, screen::NameHeader{}, 10, 50);
    label(renderer, frame.text, screen::TreasureHeader{}, t + 178, 50);
    label(renderer, frame.text, screen::FinishTimeHeader{}, 2 * t + 473, 50);

    const auto& table = client.table();
    // The table can change between frames, through a switch to the other table for instance. A
    // selection no longer in it is dropped before drawing, together with its message, so that
    // Watch is not offered for a row that is not there.
    if (selected_row_ && std::find(table.begin(), table.end(), *selected_row_) == table.end()) {
        selected_row_.reset();
        watch_message_.clear();
    }
    if (!table.empty()) {
        const std::int32_t view_height = height - 156;
        // Rows partly above or below the view are drawn whole and cut off here, which keeps them
        // out of the headers and the buttons.
        set_clip(renderer, SDL_Rect{10, kTableTop, width - 10, view_height});
        // Must come before the rows, whose positions use the scroll_ it updates.
        scroll_rows(frame, view_height, table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::int64_t top = kTableTop + std::int64_t{kRowHeight} * static_cast<std::int64_t>(i) + scroll_;
            const std::int64_t bottom = top + kRowHeight;
            // With a scroll of -100, rows 0 and 1 end at 14 and 50 and are skipped, while row 2
            // spans 50 to 86 and shows its last 8 pixels.
            if (bottom < kTableTop) continue;
            const auto& row = table[i];
            const std::int32_t y = clamp_to_int(top);
            const SDL_Rect row_rect{10, y, width - 45, kRowHeight};
            // Only the part of the row inside the table's view takes the click.
            if (frame.input.left_clicked && point_in_rect(row_rect, frame.input.mouse_x, frame.input.mouse_y) &&
                point_in_rect(SDL_Rect{10, kTableTop, width - 10, view_height}, frame.input.mouse_x,
                              frame.input.mouse_y)) {
                // Tells equal entries apart, so that clicking one of two identical rows selects
                // that one alone. Clicking the selected row again keeps its message.
                const std::uint64_t occurrence = leaderboard::occurrence_in_table(table, i);
                if (selected_row_ != row || selected_occurrence_ != occurrence) watch_message_.clear();
                selected_row_ = row;
                selected_occurrence_ = occurrence;
            }
            // Worked out after the click test, so a clicked row is marked in the same frame.
            const bool selected = selected_row_ && *selected_row_ == row &&
                                  leaderboard::occurrence_in_table(table, i) == selected_occurrence_;
            // The selection's colour goes before that of the player's own row, and that before the
            // alternating stripes.
            const Colour fill = selected ? palette::kSelectedRow
                                         : (client.is_highlighted(row) ? palette::kOwnRow : (i % 2 == 1 ? palette::kOddRow : palette::kEvenRow));
            fill_rect(renderer, row_rect, fill);
            if (selected) outline_rect(renderer, row_rect, palette::kSelectedOutline);
            label(renderer, frame.text, screen::EntryName{row.name}, 18, y + 8);
            label(renderer, frame.text, screen::EntryTreasure{row.treasure}, t + 186, y + 8);
            label(renderer, frame.text, screen::EntryFinishTime{row.rounds}, 2 * t + 481, y + 8);
            // The view ends at height - 78, so once a row reaches past that edge the ones after it
            // would be invisible.
            if (bottom > height - 78) break;
        }
        fill_rect(renderer, SDL_Rect{width - 30, kTableTop, 20, view_height}, palette::kScrollTrack);
        fill_rect(renderer, scroll_thumb_rect(width, view_height, scroll_, table.size()), palette::kScrollThumb);
        clear_clip(renderer);
    } else {
        label(renderer, frame.text, screen::LeaderboardsEmpty{}, (width - 300) / 2, height / 2);
    }

    // Drawn outside the clip, which would cut off the buttons below the table.
    draw_way_out(frame);
    InputState& input = frame.input;
    // The rows above are already drawn, so a new order shows from the next frame on.
    if (button(renderer, frame.text, input, screen::SortByButton{}, SDL_Rect{68, 49, 105, 22}, true)) {
        client.sort_by_name();
    }
    if (button(renderer, frame.text, input, screen::SortByButton{}, SDL_Rect{t + 363, 49, 105, 22}, true)) {
        client.sort_by_treasure();
    }
    if (button(renderer, frame.text, input, screen::SortByButton{}, SDL_Rect{2 * t + 690, 49, 105, 22}, true)) {
        client.sort_by_finish_time();
    }
    // Before Watch, so that its number does not depend on a selected row.
    if (client.has_seed_table()) draw_table_switch(frame, client);
    // Comes after the rows, so Watch appears in the same frame as the click that selects one.
    if (selected_row_) draw_watch(frame);
}

// Needs a seeded run's table, since the seed is read without a check; draw_table asks for it
// first.
void LeaderboardScreens::draw_seed_heading(Frame& frame, const leaderboard::LeaderboardClient& client) {
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    std::vector<TextSegment> segments;
    const leaderboard::ChosenSeed& seed = *client.table_seed();
    view::append_styled_text(screen::SeedHeading{seed.seed, seed.daily, client.seed_tables_unknown()}, segments);
    // The right half of the header: the rank line takes the left of it.
    draw_in_box(frame, segments, static_cast<float>(width / 2), 14.0f, static_cast<float>(std::max(width / 2 - 10, 40)),
                HorizontalAlign::Right);
}

void LeaderboardScreens::draw_table_switch(Frame& frame, leaderboard::LeaderboardClient& client) {
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    // Right of where Watch stands, in the row of the other buttons.
    if (button(frame.renderer, frame.text, frame.input, screen::TableSwitchButton{client.showing_seed_table()},
               SDL_Rect{width - 120, height - 60, 110, 40}, true)) {
        switch_table(client);
    }
}

// Both values go to 0 so that the other table appears at its top at once instead of gliding there.
// The selection is left to draw_table, which drops it if the row is not in the new table.
void LeaderboardScreens::switch_table(leaderboard::LeaderboardClient& client) {
    client.switch_table();
    scroll_target_ = 0;
    scroll_ = 0;
}

// Copies the selection into the request that draw() returns as an intent. At a width of 800 the
// message runs from 10 to 260 and so ends 10 pixels before New run.
void LeaderboardScreens::draw_watch(Frame& frame) {
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    const TextSegment caption{"Watch", 16.0f, Face::Regular, palette::kWhite};
    if (button(frame.renderer, frame.text, frame.input, std::span<const TextSegment>(&caption, 1),
               SDL_Rect{(width - 240) / 2 + 270, height - 60, 120, 40}, true)) {
        watch_requested_ = selected_row_;
        watch_occurrence_ = selected_occurrence_;
    }
    if (!watch_message_.empty()) {
        const std::vector<TextSegment> line{TextSegment{watch_message_, 16.0f, Face::Regular, palette::kWatchMessage}};
        draw_in_box(frame, line, 10.0f, static_cast<float>(height - 70), static_cast<float>(std::max((width - 240) / 2 - 30, 40)),
                    HorizontalAlign::Left);
    }
}

}  // namespace tolvane::presentation
