#pragma once
// What the player chose on a screen during one frame. Screens only draw and
// report their buttons; the game frame carries the choices out once per frame,
// after the screens, in the order they were made. No drawing call therefore
// replaces the run, performs an action or switches between the game and the
// leaderboard.
#include <variant>
#include <vector>

#include "leaderboard/entry.hpp"
#include "world/dungeon.hpp"
#include "world/fighter.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::leaderboard {
class LeaderboardClient;
}  // namespace tolvane::leaderboard

namespace tolvane::presentation {
struct LoopState;

namespace intent {
struct NewRun {};            // replace the run with a new dungeon from the loop's next seed
struct Submit {};            // offer the current run and show the leaderboard screens
struct LevelUp {             // perform the level-up with this stat
    Stat stat = Stat::Arm;
    friend bool operator==(const LevelUp&, const LevelUp&) = default;
};
struct LeaveLeaderboard {};  // back to the game
struct Quit {};              // end the program after this frame
struct Watch {               // fetch this row's kept run and show it in the replay viewer
    leaderboard::LeaderboardEntry row;
    std::uint64_t occurrence = 0;  // which of the rows equal to it: 0 for the first in stored order
    friend bool operator==(const Watch&, const Watch&) = default;
};

inline bool operator==(const NewRun&, const NewRun&) { return true; }
inline bool operator==(const Submit&, const Submit&) { return true; }
inline bool operator==(const LeaveLeaderboard&, const LeaveLeaderboard&) { return true; }
inline bool operator==(const Quit&, const Quit&) { return true; }
}  // namespace intent

using ScreenIntent = std::variant<intent::NewRun, intent::Submit, intent::LevelUp, intent::LeaveLeaderboard,
                                  intent::Quit, intent::Watch>;
using ScreenIntents = std::vector<ScreenIntent>;

// Carries out one frame's choices in order. A Submit offers whatever run is
// current at that point (a New run chosen before it in the same frame has
// already replaced it). A level-up is performed only while one is pending, so
// two stat choices in one frame record one action. Leaving the leaderboard
// also forgets a refused submission's reply, so the next submission starts on
// the name entry again.
void apply_intents(const ScreenIntents& intents, Dungeon& dungeon, leaderboard::LeaderboardClient& client,
                   LoopState& loop);

}  // namespace tolvane::presentation
