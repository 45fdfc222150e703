/*
 * Holds the key lists for the game and the viewer, and draws the key panel and the small hint box.
 * The caller picks a list through one of the two accessors and passes it to KeyHelp::draw(), which
 * sizes the panel by the number of rows and writes the goal's two lines above them. The layout
 * constants are shared by the sizing and the drawing, so both must change together.
 */
#include "presentation/screens/key_help.hpp"
#include "presentation/paint/palette.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "presentation/paint/screen_paint.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/widgets.hpp"

namespace tolvane::presentation {
namespace {

constexpr float kRowSize = 16.0f;
constexpr std::int32_t kHelpRowHeight = 22;
constexpr std::int32_t kPadding = 14;
constexpr std::int32_t kKeyColumn = 210;
// The goal's two lines and the gap under them.
constexpr std::int32_t kGoalHeight = 2 * kHelpRowHeight + 12;

constexpr std::array<KeyRow, 11> kGameRows{{
    {"W A S D, H J K L, arrows", "step, strike, open a door or try a lock"},
    {"Right click", "travel to a cell you can see; any key or click stops"},
    {"Left click, Tab", "select a fighter in your room to see its details"},
    {"1 to 9", "the numbered buttons"},
    {"N", "a new run (press twice while a run is going)"},
    {"F5", "quicksave to tolvane-quicksave.bin"},
    {"F9", "quickload from tolvane-quicksave.bin"},
    {"F11, Alt+Enter", "fullscreen on or off"},
    {"F3", "help overlay with the frame rate"},
    {"R", "a new run, while the help overlay is on"},
    {"F1", "show or hide this list"},
}};
// Ties the row index constants to the rows they stand for: moving one of these rows without
// changing its constant stops the build.
static_assert(kGameRows[kMoveKeysRow].keys.starts_with("W A S D") && kGameRows[kNewRunKeysRow].keys == "N" &&
              kGameRows[kQuicksaveKeysRow].keys == "F5" && kGameRows[kQuickloadKeysRow].keys == "F9" &&
              kGameRows[kFullscreenKeysRow].keys.starts_with("F11") && kGameRows[kPanelKeysRow].keys == "F1");

// Sets no maximum width, so a long line is cut only by the clip the caller has set.
void draw_line(SDL_Renderer* renderer, TextPainter& text, std::string_view line, Face face, Colour colour, float x,
               float y, float size) {
    const TextSegment segment{std::string(line), size, face, colour};
    TextLayout layout;
    layout.x = x;
    layout.y = y;
    (void)text.draw_text(renderer, std::span<const TextSegment>(&segment, 1), layout);
}

}  // namespace

constexpr std::array<KeyRow, 10> kViewerRows{{
    {"Space", "play or pause"},
    {"+ and -", "faster or slower: 1, 2, 5, 10, 20, 50, 200 actions a second"},
    {"Left, Right", "one action back or forward (pauses)"},
    {"Home, End", "to the start or the end of the run"},
    {"Click the bar at the top", "go to that point of the run"},
    {"Tab", "select a fighter in the player's room to see its details"},
    {"Enter", "take over: play on from here as a normal game"},
    {"Escape", "leave the viewer"},
    {"F3", "help overlay with the frame rate"},
    {"F1", "show or hide this list"},
}};

// The arrays last as long as the program, so the spans can be kept.
std::span<const KeyRow> game_key_rows() { return kGameRows; }
std::span<const KeyRow> viewer_key_rows() { return kViewerRows; }

// The window's size plays no part. The box starts at 160, 10 pixels to the right of the treasure
// counter, which ends at 150.
SDL_Rect key_hint_rect(std::int32_t, std::int32_t) { return SDL_Rect{160, 10, 70, 24}; }

SDL_Rect key_panel_rect(std::int32_t width, std::int32_t height, std::size_t row_count) {
    const std::int32_t w = std::min(width - 20, 680);
    // The cap keeps the cast and the height sum below well within 32 bits, whatever the list's
    // length.
    const std::int32_t rows = static_cast<std::int32_t>(std::min<std::size_t>(row_count, 100));
    // The 11 game rows need 28 + 56 + 242 = 326 pixels. In a 640 by 480 window that fits, and the
    // panel is placed at (10, 77); in a window lower than 346 the height is cut and the last rows
    // may not show.
    const std::int32_t h = std::min(height - 20, 2 * kPadding + kGoalHeight + rows * kHelpRowHeight);
    return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

void draw_key_hint(SDL_Renderer* renderer, TextPainter& text, std::int32_t width, std::int32_t height) {
    const SDL_Rect box = key_hint_rect(width, height);
    fill_rect(renderer, box, palette::kPanelTranslucent);
    outline_rect(renderer, box, palette::kOutline);
    const TextSegment segment{std::string(kKeyHintText), kHintSize, Face::Regular, palette::kHintColour};
    TextLayout layout;
    layout.x = static_cast<float>(box.x);
    layout.y = static_cast<float>(box.y);
    layout.max_width = static_cast<float>(box.w);
    layout.max_height = static_cast<float>(box.h);
    layout.horizontal_align = HorizontalAlign::Centre;
    layout.vertical_align = VerticalAlign::Middle;
    // Keeps the hint's text inside its box; the clip must be cleared afterwards or it would cut
    // whatever is drawn next.
    set_clip(renderer, box);
    (void)text.draw_text(renderer, std::span<const TextSegment>(&segment, 1), layout);
    clear_clip(renderer);
}

void KeyHelp::draw(SDL_Renderer* renderer, TextPainter& text, std::int32_t width, std::int32_t height,
                   std::span<const KeyRow> rows) const {
    if (!shown_) return;
    const SDL_Rect box = key_panel_rect(width, height, rows.size());
    fill_rect(renderer, box, palette::kPanelOpaque);
    // Set because the rows are drawn without checking the panel's height: those below a shortened
    // panel are cut here.
    set_clip(renderer, box);
    const float left = static_cast<float>(box.x + kPadding);
    float y = static_cast<float>(box.y + kPadding);
    draw_line(renderer, text, kGoalLine1, Face::Regular, palette::kWhite, left, y, kRowSize);
    y += kHelpRowHeight;
    draw_line(renderer, text, kGoalLine2, Face::Regular, palette::kWhite, left, y, kRowSize);
    // Together with the step above this adds up to kGoalHeight, 56 pixels, so the first row starts
    // where key_panel_rect() reckons with it.
    y += kHelpRowHeight + 12;
    for (const KeyRow& row : rows) {
        draw_line(renderer, text, row.keys, Face::Bold, palette::kKeyColour, left, y, kRowSize);
        // The descriptions start at a fixed offset, not after the key text, so a key text wider
        // than kKeyColumn would run into its description.
        draw_line(renderer, text, row.does, Face::Regular, palette::kWhite, left + kKeyColumn, y, kRowSize);
        y += kHelpRowHeight;
    }
    clear_clip(renderer);
    // Drawn last and without the clip, so that the border lies over any text that reaches the
    // edge.
    outline_rect(renderer, box, palette::kOutline);
}

}  // namespace tolvane::presentation
