// The one executable: main only chooses the mode and hands over.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/server_settings.hpp"
#include "presentation/modes/autosave.hpp"
#include "presentation/modes/game_frame.hpp"
#include "presentation/platform/key_bindings.hpp"
#include "presentation/platform/launch_options.hpp"
#include "presentation/modes/replay_viewer.hpp"
#include "presentation/platform/startup.hpp"
#include "presentation/platform/startup_trace.hpp"
#include "base/diagnostics.hpp"
#include "webview/viewer_files.hpp"
#include "world/record_file.hpp"

// Turns the launch options into one of several modes and returns that mode's exit status. The
// checks run in a fixed order, and the first that applies wins: bad options, help, leaderboard
// server, writing the key file, then the game. The game gets two callables that share locals of
// main by reference: one prepares the first run, the other builds the game frame from it.
int main(int argc, char** argv) {
    tolvane::presentation::startup_trace::mark("main");
    tolvane::diagnostics::configure_from_environment();
    const auto options = tolvane::presentation::parse_launch_options({argv, static_cast<std::size_t>(argc)}, tolvane::presentation::utc_today());
    if (!options) {
        std::fprintf(stderr, "tolvane: %s\nRun 'tolvane --help' for the list of options.\n", options.error().c_str());
        return tolvane::presentation::kBadLaunchOptionStatus;
    }
    if (options->help) {
        const std::string_view help = tolvane::presentation::launch_help_text();
        // The text is a string_view, which need not end in a null, so it is written by its length.
        std::fwrite(help.data(), 1, help.size(), stdout);
        return 0;
    }
    // Server mode never touches SDL.
    if (options->leaderboard_server) {
        // The browser viewer's files, built into the program, served as they are.
        std::vector<tolvane::leaderboard::StaticFile> files;
        for (const tolvane::webview::EmbeddedFile& file : tolvane::webview::viewer_files())
            files.push_back({std::string(file.path), std::string(file.content_type), file.bytes});
        return tolvane::app::run_leaderboard_server(std::move(files));
    }
    if (options->write_keys) {
        const auto written = tolvane::presentation::write_default_key_file(tolvane::presentation::kKeyFileName);
        if (!written) {
            std::fprintf(stderr, "tolvane: cannot write the key settings: %s\n", written.error().c_str());
            return 1;
        }
        std::printf("Wrote the default key settings to %s.\n", tolvane::presentation::kKeyFileName.data());
        return 0;
    }
    std::optional<tolvane::world::DungeonSave> replay;
    if (options->replay_file) {
        // Read before the game starts, so an unreadable record ends with a message and status 1
        // and no window opens.
        auto save = tolvane::world::read_run_record(*options->replay_file);
        if (!save) {
            std::fprintf(stderr, "tolvane: cannot replay %s: %s\n", options->replay_file->string().c_str(),
                         save.error().c_str());
            return 1;
        }
        replay = std::move(save).value();
    }
    const std::optional<std::uint64_t> first_seed = options->first_seed;
    const bool daily = options->daily;
    // A plain start resumes the run left unfinished last time.
    const bool may_resume = !first_seed && !replay;
    const std::filesystem::path autosave(tolvane::presentation::kAutosavePath);
    // Made while SDL starts; the game frame makes it itself should that fail.
    std::optional<tolvane::world::Dungeon> first_run;
    bool resumed = false;
    // The callables hold references to main's locals, which stay alive because run_game is called
    // from within main's return statement.
    return tolvane::presentation::run_game(
        [first_seed, daily, &replay, &first_run, &resumed, &autosave] {
            // Moves the prepared run out, so this callable can use it only once and needs the
            // other to have finished first.
            auto game = std::make_unique<tolvane::presentation::GameFrame>(first_seed, std::move(first_run), daily);
            game->set_autosave_path(autosave);
            // A separate flag is needed because first_run is filled for a fresh run as well as for
            // a resumed one.
            if (resumed) game->announce_resumed();
            tolvane::presentation::apply_key_file(*game, tolvane::presentation::key_file_places());
            if (replay) game->open_viewer(*replay, tolvane::presentation::GameFrame::ViewerExit::EndProgram);
            return game;
        },
        [first_seed, may_resume, &first_run, &resumed, &autosave](std::chrono::steady_clock::time_point start_instant) {
            // Without permission to resume, or without a run to resume, first_run stays empty and
            // a new one is made below.
            if (may_resume) first_run = tolvane::presentation::resume_autosave(autosave);
            // Has to be read before the next line, which fills first_run in any case and would
            // make a fresh run look resumed.
            resumed = first_run.has_value();
            if (!first_run) first_run = tolvane::presentation::GameFrame::make_first_run(first_seed, start_instant);
        });
}
