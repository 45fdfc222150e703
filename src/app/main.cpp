#include <cstdio>
#include <string_view>

#include "leaderboard/server.hpp"
#include "world/diagnostics.hpp"

namespace {

// Any argument, the program path included, selects the server when it is
// exactly "--leaderboard-server".
bool server_mode_requested(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--leaderboard-server") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (server_mode_requested(argc, argv)) {
        tolvane::diagnostics::configure_from_environment();
        tolvane::leaderboard::run_leaderboard_server();
    }
    std::puts("Tolvane: the game window arrives with the presentation layer.");
    return 0;
}
