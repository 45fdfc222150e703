// The one executable: main only chooses the mode and hands over.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/server_settings.hpp"
#include "presentation/game_frame.hpp"
#include "presentation/launch_options.hpp"
#include "presentation/replay_viewer.hpp"
#include "presentation/startup.hpp"
#include "presentation/startup_trace.hpp"
#include "base/diagnostics.hpp"

int main(int argc, char** argv) {
    tolvane::presentation::startup_trace::mark("main");
    tolvane::diagnostics::configure_from_environment();
    // Server mode never touches SDL.
    if (tolvane::app::server_mode_requested(argc, argv)) return tolvane::app::run_leaderboard_server();
    const auto options = tolvane::presentation::parse_launch_options({argv, static_cast<std::size_t>(argc)}, tolvane::presentation::utc_today());
    if (!options) {
        std::fprintf(stderr, "tolvane: %s\nRun 'tolvane --help' for the list of options.\n", options.error().c_str());
        return tolvane::presentation::kBadLaunchOptionStatus;
    }
    if (options->help) {
        const std::string_view help = tolvane::presentation::launch_help_text();
        std::fwrite(help.data(), 1, help.size(), stdout);
        return 0;
    }
    std::optional<tolvane::world::DungeonSave> replay;
    if (options->replay_file) {
        auto save = tolvane::presentation::read_run_record(*options->replay_file);
        if (!save) {
            std::fprintf(stderr, "tolvane: cannot replay %s: %s\n", options->replay_file->string().c_str(),
                         save.error().c_str());
            return 1;
        }
        replay = std::move(save).value();
    }
    const std::optional<std::uint64_t> first_seed = options->first_seed;
    // Made while SDL starts; the game frame makes it itself should that fail.
    std::optional<tolvane::world::Dungeon> first_run;
    return tolvane::presentation::run_game(
        [first_seed, &replay, &first_run] {
            auto game = std::make_unique<tolvane::presentation::GameFrame>(first_seed, std::move(first_run));
            if (replay) game->open_viewer(*replay, tolvane::presentation::GameFrame::ViewerExit::EndProgram);
            return game;
        },
        [first_seed, &first_run](std::chrono::steady_clock::time_point start_instant) {
            first_run = tolvane::presentation::GameFrame::make_first_run(first_seed, start_instant);
        });
}
