#pragma once
// The short lines the game tells the player with (see notice.hpp): what a
// save or load came to, why a right click started no walk, what happens to a
// resumed or a replaced run. Kept together so the wording is seen in one place.
#include <SDL.h>

#include <string>
#include <string_view>

#include "presentation/modes/travel.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation::feedback {

inline constexpr std::string_view kSaved = "Saved";
inline constexpr std::string_view kLoaded = "Loaded";
std::string save_failed(std::string_view reason);
std::string load_failed(std::string_view reason);

// Why a right click started no walk; empty when there is nothing worth saying.
std::string_view travel_halt(TravelHalt halt);

// Said at the start when the run left unfinished last time was resumed;
// `new_run_key` is the key that starts a new run instead.
std::string resumed(SDL_Keycode new_run_key);
// Said on the first press of the new-run key while a run is going.
std::string confirm_new_run(SDL_Keycode new_run_key);

}  // namespace tolvane::presentation::feedback
