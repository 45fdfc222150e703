/*
 * Draws the panels that lie over the world, choosing them afresh each frame from the dungeon's
 * state. draw() goes from the counter, log and fighter details to the death, treasure and level-up
 * panels, so later ones cover earlier ones. One list of intents is passed down through the
 * helpers, which append to it when a button is chosen; the dungeon is only read, and carrying out
 * the intents is left to the caller.
 */
#include "presentation/screens/game_screens.hpp"
#include "presentation/paint/palette.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "presentation/paint/screen_paint.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/tile_painter.hpp"
#include "presentation/paint/widgets.hpp"

namespace tolvane::presentation {
namespace {

constexpr std::uint8_t kTreasureTile = 25;
// Serves as the counter's background and as the clip for its number.
constexpr SDL_Rect kCounterRect{10, 10, 140, 46};

std::int32_t output_width(const Frame& frame) { return static_cast<std::int32_t>(frame.loop.width); }
std::int32_t output_height(const Frame& frame) { return static_cast<std::int32_t>(frame.loop.height); }

}  // namespace

SDL_Rect level_up_dialog_rect(std::int32_t width, std::int32_t height) {
    // In a 640 by 480 window the dialog is 620 wide and 380 high. At a width of 500 it is 480 wide
    // and asks for 380 + 2 * 120 = 620 in height, which the next limit cuts to 470 if the window
    // is 480 high.
    const std::int32_t dw = std::min(width - 20, 900);
    std::int32_t dh = dw <= 600 ? 380 + 2 * (600 - dw) : 380;
    dh = std::min(height - 10, dh);
    return SDL_Rect{(width - dw) / 2, (height - dh) / 2, dw, dh};
}

SDL_Rect death_dialog_rect(std::int32_t width, std::int32_t height) {
    return SDL_Rect{(width - 400) / 2, (height - 140) / 2, 400, 140};
}

ScreenIntents GameScreens::draw(Frame& frame, const Dungeon& dungeon, const std::optional<std::uint64_t>& selected,
                                Buttons buttons) {
    const std::int32_t width = output_width(frame);
    ScreenIntents chosen;

    draw_treasure_counter(frame, dungeon);
    log_panel_.draw(frame.renderer, frame.text, dungeon.log, frame.loop.width, frame.loop.height);
    draw_target_details(frame, dungeon, selected);

    if (dungeon.player_dead()) {
        const SDL_Rect dialog = death_dialog_rect(width, output_height(frame));
        panel(frame.renderer, frame.text, screen::PlayerIncapacitated{dungeon.player().name}, dialog, true);
        if (buttons == Buttons::Offered) {
            // The buttons are 36 high and start 46 above the dialog's lower edge, leaving 10
            // beneath them. Across, they cover 10 to 170 and 180 to 340 of the dialog's 400.
            draw_run_over_buttons(frame, SDL_Rect{dialog.x + 10, dialog.y + 140 - 46, 160, 36},
                                  SDL_Rect{dialog.x + 180, dialog.y + 140 - 46, 160, 36}, chosen);
        }
    }

    // With the debug overlay a run can be offered at any time; the server then
    // refuses runs that have not ended.
    if (frame.loop.debug_overlay || (dungeon.treasure_found() && !dungeon.player_dead())) {
        // The panel keeps 10 pixels from the window's right edge, and its buttons sit at the same
        // offsets, 10 and 180, as in the death dialog. With the debug overlay on and the player
        // dead, both panels are drawn and add to the same list.
        panel(frame.renderer, frame.text, screen::TreasureFound{}, SDL_Rect{width - 460, 10, 450, 160}, false);
        if (buttons == Buttons::Offered) {
            draw_run_over_buttons(frame, SDL_Rect{width - 450, 10 + 160 - 46, 160, 36},
                                  SDL_Rect{width - 280, 10 + 160 - 46, 160, 36}, chosen);
        }
    }

    // Comes last because its shade covers the whole window, including the panels above.
    if (dungeon.level_up_pending) draw_level_up(frame, dungeon, buttons, chosen);
    return chosen;
}

void GameScreens::draw_treasure_counter(Frame& frame, const Dungeon& dungeon) {
    fill_rect(frame.renderer, kCounterRect, palette::kCounterFill);
    outline_rect(frame.renderer, kCounterRect, palette::kOutline);
    // Drawn before the clip is set, so that the counter's box does not cut the tile.
    frame.tiles.draw_tile(frame.renderer, kTreasureTile, -2, 4, false, false);

    const TextSegment amount{std::to_string(dungeon.player().treasure), 26.0f, Face::Regular, palette::kWhite};
    TextLayout layout;
    layout.x = 18.0f;
    layout.y = 18.0f;
    // The text area runs from 18 to 142, so the right-aligned amount ends 8 pixels inside the box,
    // whose right edge is at 150.
    layout.max_width = 124.0f;
    layout.horizontal_align = HorizontalAlign::Right;
    layout.vertical_align = VerticalAlign::Top;
    set_clip(frame.renderer, kCounterRect);
    (void)frame.text.draw_text(frame.renderer, std::span<const TextSegment>(&amount, 1), layout);
    clear_clip(frame.renderer);
}

void GameScreens::draw_target_details(Frame& frame, const Dungeon& dungeon,
                                      const std::optional<std::uint64_t>& selected) {
    // A selection left over from a replaced run may point past the fighter
    // list; it is not shown and the next preparation clears it.
    if (!selected || *selected >= dungeon.fighters.size()) return;
    const Fighter& fighter = dungeon.fighters[static_cast<std::size_t>(*selected)];
    // Filled by position: maximum health comes before current health, and the order must match the
    // fields of FighterInfo.
    const screen::FighterInfo info{fighter.max_health, fighter.health, fighter.arm, fighter.leg,
                                fighter.finger,     fighter.id,     fighter.name};
    panel(frame.renderer, frame.text, info,
          SDL_Rect{output_width(frame) - 310, output_height(frame) - 347, 300, 125}, false);
}

void GameScreens::draw_run_over_buttons(Frame& frame, SDL_Rect new_run, SDL_Rect submit, ScreenIntents& chosen) {
    // Buttons are numbered as they are drawn, so swapping these two blocks would swap their number
    // keys as well as the order of the intents.
    if (button(frame.renderer, frame.text, frame.input, screen::NewRunButton{}, new_run, true)) {
        chosen.emplace_back(intent::NewRun{});
    }
    if (button(frame.renderer, frame.text, frame.input, screen::SubmitButton{}, submit, true)) {
        chosen.emplace_back(intent::Submit{});
    }
}

void GameScreens::draw_level_up(Frame& frame, const Dungeon& dungeon, Buttons buttons, ScreenIntents& chosen) {
    const std::int32_t width = output_width(frame);
    const std::int32_t height = output_height(frame);
    fill_rect(frame.renderer, SDL_Rect{0, 0, width, height}, palette::kLevelUpShade);

    const SDL_Rect dialog = level_up_dialog_rect(width, height);
    const std::uint64_t index = dungeon.level_index;
    // Levels 0 and 1 both give depth 0, and level 5 gives 4. The test also keeps the unsigned
    // subtraction from wrapping at 0.
    const auto depth = static_cast<std::uint32_t>(index < 2 ? 0 : index - 1);
    panel(frame.renderer, frame.text, screen::LevelIntro{depth}, dialog, true);

    // Each column's share includes the 10-pixel gap on its left; the 10 taken off first is the
    // margin on the right. A dialog 620 wide gives shares of 203, so the columns start at 10, 213
    // and 416 and are 193 wide.
    const std::int32_t column_width = (dialog.w - 10) / 3;
    const Stat stats[] = {Stat::Arm, Stat::Leg, Stat::Finger};
    for (std::int32_t i = 0; i < 3; ++i) {
        const SDL_Rect column{dialog.x + i * column_width + 10, dialog.y + 160, column_width - 10, dialog.h - 170};
        panel(frame.renderer, frame.text, screen::StatDescription{stats[i]}, column, true);
        const SDL_Rect choice{column.x + 10, column.y + column.h - 46, column.w - 20, 36};
        // The test for Offered comes first, so with hidden buttons button() is not called at all
        // and the panel stands alone.
        if (buttons == Buttons::Offered && button(frame.renderer, frame.text, frame.input, screen::StatChoice{stats[i]}, choice, true)) {
            chosen.emplace_back(intent::LevelUp{stats[i]});
        }
    }
}

}  // namespace tolvane::presentation
