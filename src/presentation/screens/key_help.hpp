#pragma once
// The keys on screen: F1 shows a panel listing every key and mouse action of
// the current mode and the goal of the game, and a one-line hint in a corner
// says so. A mode passes its own rows, so another mode (a viewer, say) shows
// its own keys with the same panel.
#include <SDL.h>

#include <cstdint>
#include <span>
#include <string_view>
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

class TextPainter;

struct KeyRow {
    std::string_view keys;  // as the player presses them, e.g. "W A S D"
    std::string_view does;  // what they do, in a few words
};

// Every key and mouse action of the running game, with the default keys.
std::span<const KeyRow> game_key_rows();
// The rows whose keys the player can change.
inline constexpr std::size_t kMoveKeysRow = 0;
inline constexpr std::size_t kNewRunKeysRow = 4;
inline constexpr std::size_t kQuicksaveKeysRow = 5;
inline constexpr std::size_t kQuickloadKeysRow = 6;
inline constexpr std::size_t kFullscreenKeysRow = 7;
inline constexpr std::size_t kPanelKeysRow = 10;

// Every key and mouse action of the replay viewer, with the default keys.
std::span<const KeyRow> viewer_key_rows();
// Its rows whose keys the player can change.
inline constexpr std::size_t kViewerPlayKeysRow = 0;
inline constexpr std::size_t kViewerSpeedKeysRow = 1;
inline constexpr std::size_t kViewerStepKeysRow = 2;
inline constexpr std::size_t kViewerEndsKeysRow = 3;
inline constexpr std::size_t kViewerTakeOverKeysRow = 6;
inline constexpr std::size_t kViewerLeaveKeysRow = 7;
inline constexpr std::size_t kViewerPanelKeysRow = 9;

// The goal of the game, as two lines of text.
inline constexpr std::string_view kGoalLine1 =
    "Find each level's rope: it leads down. Climb down all four levels,";
inline constexpr std::string_view kGoalLine2 =
    "gather treasure and take the great treasure at the bottom alive.";

inline constexpr std::string_view kKeyHintText = "F1: keys";

// The hint's box for a renderer output of width by height pixels: at the top,
// just right of the treasure counter, above the level-up dialog and left of
// the end-of-run panel at the top right (free at 800 by 600 and larger; only
// the debug overlay, drawn over everything, reaches it).
SDL_Rect key_hint_rect(std::int32_t width, std::int32_t height);

// The panel's box: centred, sized to the rows.
SDL_Rect key_panel_rect(std::int32_t width, std::int32_t height, std::size_t row_count);

void draw_key_hint(SDL_Renderer* renderer, TextPainter& text, std::int32_t width, std::int32_t height);

class KeyHelp {
public:
    void toggle() { shown_ = !shown_; }
    bool shown() const { return shown_; }

    // Draws the panel when shown: the goal, then one line per row.
    void draw(SDL_Renderer* renderer, TextPainter& text, std::int32_t width, std::int32_t height,
              std::span<const KeyRow> rows) const;

private:
    bool shown_ = false;
};

}  // namespace tolvane::presentation
