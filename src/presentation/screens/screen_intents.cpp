/*
 * Carries out the choices returned by the screens, in list order, by changing the dungeon, the
 * leaderboard client and the loop's flags. An empty list changes nothing.
 */
#include "presentation/screens/screen_intents.hpp"

#include "leaderboard/client.hpp"
#include "presentation/platform/frame_hooks.hpp"
#include "world/player_actions.hpp"

namespace tolvane::presentation {

namespace {

// Joins the lambdas into one object with an overloaded call operator, from which std::visit picks
// the handler for the intent held. An intent type that no handler takes does not compile.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

void apply_intents(const ScreenIntents& intents, Dungeon& dungeon, leaderboard::LeaderboardClient& client,
                   LoopState& loop) {
    for (const ScreenIntent& chosen : intents) {
        std::visit(Overloaded{
                       [&](const intent::NewRun&) { dungeon = Dungeon::create(loop.next_seed); },
                       [&](const intent::Submit&) {
                           client.offer(dungeon);
                           loop.leaderboard_mode = true;
                       },
                       [&](const intent::LevelUp& level_up) {
                           const PlayerAction action = PlayerAction::level_up(level_up.stat);
                           // A level-up that the dungeon does not allow at this moment is dropped
                           // without effect.
                           if (action_allowed(dungeon, action)) apply(dungeon, action);
                       },
                       [&](const intent::LeaveLeaderboard&) {
                           // The old reply is forgotten along with the mode, so it does not stay
                           // with the client after leaving.
                           client.forget_server_reply();
                           loop.leaderboard_mode = false;
                       },
                       [&](const intent::Quit&) { loop.quit_requested = true; },
                       // The game frame opens the viewer: it owns the fetch and the viewer.
                       [&](const intent::Watch&) {},
                   },
                   chosen);
    }
}

}  // namespace tolvane::presentation
