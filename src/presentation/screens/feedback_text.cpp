/*
 * Words the short messages shown to the player, joining in a reason or a key's name where one is
 * needed. The results are returned as text and nothing is drawn here.
 */
#include "presentation/screens/feedback_text.hpp"

namespace tolvane::presentation::feedback {

std::string save_failed(std::string_view reason) { return "Save failed: " + std::string(reason); }

std::string load_failed(std::string_view reason) { return "Load failed: " + std::string(reason); }

// The views point at string literals, so they stay valid however long the caller keeps them.
std::string_view travel_halt(TravelHalt halt) {
    switch (halt) {
        case TravelHalt::NotSeen: return "You cannot see that cell";
        case TravelHalt::NoWay: return "No known way leads there";
        case TravelHalt::AlreadyThere: return "You are already there";
        case TravelHalt::EnemyAbout: return "An enemy is awake in this room";
        case TravelHalt::LevelUpWaits: return "Choose a stat first";
        case TravelHalt::RunOver: return "The run is over";
        case TravelHalt::Blocked: return "The way there is blocked";
        case TravelHalt::None:
        case TravelHalt::Other: break;
    }
    return {};
}

std::string resumed(SDL_Keycode new_run_key) {
    // SDL may reuse the returned name's buffer on a later call, so it is copied into the string at
    // once.
    return std::string("Your last run goes on where you left it. Press ") + SDL_GetKeyName(new_run_key) +
           " twice for a new run.";
}

std::string confirm_new_run(SDL_Keycode new_run_key) {
    return std::string("Press ") + SDL_GetKeyName(new_run_key) + " again to give up this run and start a new one.";
}

}  // namespace tolvane::presentation::feedback
