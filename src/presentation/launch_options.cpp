/*
 * Turns the command line into a LaunchOptions value or an Error, and supplies the date-based seed
 * and the help text that go with it. parse_launch_options does no input or output: it receives
 * today's date as a parameter, which utc_today can provide, and passes it to daily_seed for
 * "--daily". The options that choose the first run are counted while parsing, so a conflict is
 * reported only after every argument has been read without error.
 */
#include "presentation/launch_options.hpp"

#include <string>

#include "base/number_text.hpp"

namespace tolvane::presentation {
namespace {

// Shared by both "--seed" errors so their wording agrees; the upper bound is 2^64 - 1, the largest
// std::uint64_t.
constexpr std::string_view kSeedExpected = "a decimal number from 0 to 18446744073709551615";

// A whole string of decimal digits that fits 64 bits; nothing else (no sign,
// no blanks, no trailing characters).
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

Result<LaunchOptions> parse_launch_options(std::span<const char* const> arguments,
                                           std::chrono::year_month_day today) {
    LaunchOptions options;
    // The list is asked for: nothing else is done, whatever else was given.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // The null test must come first, because building a string_view from a null pointer is
        // undefined.
        if (arguments[i] != nullptr && std::string_view(arguments[i]) == "--help") {
            options.help = true;
            return options;
        }
    }
    // Each of these chooses what runs first; only one may be given.
    int first_run_choices = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == nullptr) continue;
        const std::string_view argument = arguments[i];
        // Only looks ahead; an option that takes a value consumes it with ++i, so the loop does
        // not read the value again as an option.
        const bool has_value = i + 1 < arguments.size() && arguments[i + 1] != nullptr;
        if (argument == "--seed") {
            if (!has_value) return Error{"--seed expects " + std::string(kSeedExpected) + ", got nothing"};
            // The next argument is the value whatever it looks like: in "--seed --daily" the
            // second word is read as a seed, not as an option.
            const std::string_view value = arguments[++i];
            const auto seed = parse_decimal<std::uint64_t>(value);
            if (!seed) return Error{"--seed expects " + std::string(kSeedExpected) + ", got " + quoted(value)};
            options.first_seed = seed;
            ++first_run_choices;
        } else if (argument == "--daily") {
            if (!today.ok()) return Error{"--daily needs the current date, and the system clock gave none"};
            options.first_seed = daily_seed(today);
            ++first_run_choices;
        } else if (argument == "--write-keys") {
            // Not counted as a first-run choice, so it may stand beside one of them.
            options.write_keys = true;
        } else if (argument == "--replay") {
            if (!has_value || std::string_view(arguments[i + 1]).empty()) {
                return Error{"--replay expects the path of a run record file, got nothing"};
            }
            options.replay_file = std::filesystem::path(arguments[++i]);
            ++first_run_choices;
        }
    }
    // Repeats count too: "--seed 1 --seed 2" gives 2 and is refused, just like "--seed 1 --daily".
    if (first_run_choices > 1) return Error{"give at most one of --seed N, --daily and --replay FILE"};
    return options;
}

// Packs the date into decimal places: 7 March 2024 gives 2024 * 10000 + (3 * 100 + 7) = 20240307.
// The month and day keep two digits each, so different dates from year 0 on never share a seed.
std::uint64_t daily_seed(std::chrono::year_month_day date) {
    const auto year = static_cast<std::int64_t>(static_cast<int>(date.year()));
    const auto month = static_cast<std::int64_t>(static_cast<unsigned>(date.month()));
    const auto day = static_cast<std::int64_t>(static_cast<unsigned>(date.day()));
    // Years before 1 do not occur on a running system's clock.
    return static_cast<std::uint64_t>(year < 0 ? 0 : year) * 10000 + static_cast<std::uint64_t>(month * 100 + day);
}

std::chrono::year_month_day utc_today() {
    // The system clock counts UTC time.
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

// The view refers to a string literal, so it stays valid for the whole program.
std::string_view launch_help_text() {
    return "Usage: tolvane [--seed N | --daily | --replay FILE | --leaderboard-server | --write-keys | --help]\n"
           "  (no option)           play; resume the run left unfinished last time (tolvane-autosave.bin),\n"
           "                        or start one whose seed comes from the moment of start-up\n"
           "  --seed N              play; the first run uses the seed N, a decimal from 0 to 18446744073709551615\n"
           "  --daily               play; the first run uses today's UTC date as the seed YYYYMMDD, the same for everyone\n"
           "  --replay FILE         watch the run recorded in FILE (a quicksave, or a run kept by a leaderboard server)\n"
           "  --leaderboard-server  run the leaderboard server on TCP port 8582 instead of the game\n"
           "  --write-keys          write the default key settings to tolvane-keys.conf and exit\n"
           "  --help                show this list and exit\n";
}

}  // namespace tolvane::presentation
