#pragma once
// The command line of the game: which first run to play, or which record to
// watch, or the list of options. The server switch is decided before this
// (any argument exactly "--leaderboard-server" selects the server, the
// program path included), so it is only listed here. Arguments that are no
// option are ignored, as they always were; an option with a bad value is an
// error that names what is expected.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

// The exit status for a command line that cannot be followed.
inline constexpr int kBadLaunchOptionStatus = 2;

struct LaunchOptions {
    bool help = false;
    // Write the default key settings file and exit.
    bool write_keys = false;
    // The seed of the first run; without one it comes from the start instant.
    std::optional<std::uint64_t> first_seed;
    // A run record to watch instead of playing.
    std::optional<std::filesystem::path> replay_file;
};

// `arguments` includes the program path first, as main receives them.
// `today` is the current UTC date, for --daily.
Result<LaunchOptions> parse_launch_options(std::span<const char* const> arguments,
                                           std::chrono::year_month_day today);

// The seed of the day: the date written as the decimal YYYYMMDD.
std::uint64_t daily_seed(std::chrono::year_month_day date);

// The current date in UTC.
std::chrono::year_month_day utc_today();

// One line for every option and mode, ending with a line break.
std::string_view launch_help_text();

}  // namespace tolvane::presentation
