#pragma once
// Every colour the screens paint with, by what it is for, so that a change of
// look is made in one place. (Text colours by role are the view's text styles;
// the map's fog and health pips keep theirs beside the arithmetic that picks them.)
#include "presentation/paint/colour.hpp"

namespace tolvane::presentation::palette {

// The help overlay.
inline constexpr Colour kHelpColour{255, 255, 136, 255};

// The log panel.
inline constexpr Colour kLogPanelFill{68, 68, 68, 170};
inline constexpr Colour kLogPanelOutline{119, 136, 136, 255};

// Buttons, panels and their outlines.
inline constexpr Colour kButtonFace{85, 85, 85, 255};
inline constexpr Colour kButtonFaceDisabled{74, 74, 74, 255};
inline constexpr Colour kButtonFaceHover{102, 102, 102, 255};
inline constexpr Colour kButtonFacePressed{93, 93, 93, 255};
inline constexpr Colour kOutline{119, 136, 136, 255};
inline constexpr Colour kPanelOpaque{68, 68, 68, 255};
inline constexpr Colour kPanelTranslucent{68, 68, 68, 170};
inline constexpr Colour kShortcutHint{221, 221, 221, 255};

// A travel path's marks.
inline constexpr Colour kMarkFill{255, 255, 136, 96};
inline constexpr Colour kGoalOutline{255, 255, 136, 160};

// The replay viewer's timeline bar.
inline constexpr Colour kBarText{255, 255, 255, 255};
inline constexpr Colour kTrack{40, 40, 40, 255};
inline constexpr Colour kPlayed{110, 150, 210, 255};
inline constexpr Colour kHead{255, 255, 136, 255};

// The status line.
inline constexpr Colour kStatusColour{221, 221, 221, 255};

// The key panel.
inline constexpr Colour kWhite{255, 255, 255, 255};
inline constexpr Colour kKeyColour{255, 255, 136, 255};
inline constexpr Colour kHintColour{221, 221, 221, 255};

// Notices.
inline constexpr Colour kNoticeColour{255, 255, 136, 255};

// The treasure counter and the level-up choice.
inline constexpr Colour kCounterFill{68, 68, 68, 170};
inline constexpr Colour kLevelUpShade{51, 51, 51, 187};

// The leaderboard table and its messages.
inline constexpr Colour kReplyColour{255, 255, 0, 255};
inline constexpr Colour kOwnRow{58, 85, 58, 255};
inline constexpr Colour kOddRow{58, 58, 58, 255};
inline constexpr Colour kEvenRow{68, 68, 68, 255};
inline constexpr Colour kScrollTrack{58, 58, 58, 255};
inline constexpr Colour kScrollThumb{85, 85, 85, 255};
inline constexpr Colour kSelectedRow{54, 72, 120, 255};
inline constexpr Colour kSelectedOutline{150, 180, 255, 255};
inline constexpr Colour kWatchMessage{255, 255, 136, 255};

}  // namespace tolvane::presentation::palette
