#pragma once
// The command line of the program: the game with its first run chosen (a seed,
// today's seed or a record to watch), the leaderboard server, or the list of
// options. Every argument must be an option of the table in launch_options.cpp
// (with its value where it takes one): an unknown option, a stray argument, a
// bad value or options that do not go together are an error that says what is
// wrong, and the program stops with kBadLaunchOptionStatus.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// The exit status for a command line that cannot be followed.
inline constexpr int kBadLaunchOptionStatus = 2;

struct LaunchOptions {
    bool help = false;
    // Serve the leaderboard instead of playing; no game option goes with it.
    bool leaderboard_server = false;
    // Write the default key settings file and exit.
    bool write_keys = false;
    // The seed of the first run; without one it comes from the start instant.
    std::optional<std::uint64_t> first_seed;
    // The first seed is the day's (--daily), not one the player gave.
    bool daily = false;
    // A run record to watch instead of playing.
    std::optional<std::filesystem::path> replay_file;
};

// `arguments` includes the program path first, as main receives them; a
// program path that is exactly "--leaderboard-server" selects the server too.
// `today` is the current UTC date, for --daily. "--help" anywhere wins over
// everything else, even over arguments that are wrong.
Result<LaunchOptions> parse_launch_options(std::span<const char* const> arguments,
                                           std::chrono::year_month_day today);

// The seed of the day: the date written as the decimal YYYYMMDD.
std::uint64_t daily_seed(std::chrono::year_month_day date);

// The current date in UTC.
std::chrono::year_month_day utc_today();

// One line for every option and mode, ending with a line break.
std::string_view launch_help_text();

}  // namespace tolvane::presentation
