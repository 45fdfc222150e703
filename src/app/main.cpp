// The one executable: main only chooses the mode and hands over.
#include <memory>

#include "leaderboard/server.hpp"
#include "presentation/game_frame.hpp"
#include "presentation/startup.hpp"
#include "base/diagnostics.hpp"

int main(int argc, char** argv) {
    tolvane::diagnostics::configure_from_environment();
    // Server mode never touches SDL.
    if (tolvane::leaderboard::server_mode_requested(argc, argv)) return tolvane::leaderboard::run_leaderboard_server();
    return tolvane::run_game([] { return std::make_unique<tolvane::GameFrame>(); });
}
