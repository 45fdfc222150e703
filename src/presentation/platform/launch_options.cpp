/*
 * Turns the command line into LaunchOptions, or into an error that names the offending argument.
 * The table kOptions drives everything: parse_launch_options looks each argument up there, checks
 * it against the rows already given, takes a value if the row names one and runs the row's apply
 * function. The help text and the list of first-run choices are built from the same rows, so they
 * follow the table. Whether options fit with the server is judged only after all of them have been
 * read.
 */
#include "presentation/platform/launch_options.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "base/number_text.hpp"

namespace tolvane::presentation {
namespace {

constexpr std::string_view kSeedExpected = "a decimal number from 0 to 18446744073709551615";
constexpr std::string_view kReplayExpected = "the path of a run record file";
constexpr std::string_view kServerOption = "--leaderboard-server";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "--seed expects a decimal number ..., got "abc"" or "..., got nothing".
Error bad_value(std::string_view option, std::string_view expected, std::optional<std::string_view> value) {
    // A missing value and an empty one read differently: the first says "got nothing", the second
    // shows an empty pair of quotes.
    return Error{std::string(option) + " expects " + std::string(expected) + ", got " +
                 (value ? quoted(*value) : std::string("nothing"))};
}

// What an option does to the options; `value` is empty for an option that
// takes none.
using ApplyOption = Status (*)(LaunchOptions& options, std::string_view value, std::chrono::year_month_day today);

// An empty value_name does two jobs: the parser then leaves the next argument alone, and the help
// shows the bare name. An option that takes a value must therefore have one.
struct OptionRow {
    std::string_view name;
    // The value's name in the help ("N", "FILE"); empty when it takes none.
    std::string_view value_name;
    // What the value must be, for the message when it is missing.
    std::string_view expected;
    std::string_view help;
    // At most one option that chooses the first run may be given.
    bool chooses_first_run;
    // The server reads its settings from the environment: only the options
    // marked here may be given with it.
    bool goes_with_server;
    ApplyOption apply;
};

// The options, in the order the help lists them. A new option is one row.
constexpr OptionRow kOptions[] = {
    {"--seed", "N", kSeedExpected, "play; the first run uses the seed N, a decimal from 0 to 18446744073709551615", true, false,
     [](LaunchOptions& options, std::string_view value, std::chrono::year_month_day) -> Status {
         const auto seed = parse_decimal<std::uint64_t>(value);
         if (!seed) return bad_value("--seed", kSeedExpected, value);
         options.first_seed = seed;
         return Done{};
     }},
    {"--daily", "", "", "play; the first run uses today's UTC date as the seed YYYYMMDD, the same for everyone", true, false,
     [](LaunchOptions& options, std::string_view, std::chrono::year_month_day today) -> Status {
         // A year_month_day can hold a date that does not exist, such as month 13, so it is
         // checked before it becomes a seed.
         if (!today.ok()) return Error{"--daily needs the current date, and the system clock gave none"};
         options.first_seed = daily_seed(today);
         options.daily = true;
         return Done{};
     }},
    {"--replay", "FILE", kReplayExpected, "watch the run recorded in FILE (a quicksave, or a run kept by a leaderboard server)", true,
     false,
     [](LaunchOptions& options, std::string_view value, std::chrono::year_month_day) -> Status {
         if (value.empty()) return bad_value("--replay", kReplayExpected, value);
         options.replay_file = std::filesystem::path(value);
         return Done{};
     }},
    {kServerOption, "", "", "run the leaderboard server on TCP port 8582 instead of the game", false, true,
     [](LaunchOptions& options, std::string_view, std::chrono::year_month_day) -> Status {
         options.leaderboard_server = true;
         return Done{};
     }},
    {"--write-keys", "", "", "write the default key settings to tolvane-keys.conf and exit", false, false,
     [](LaunchOptions& options, std::string_view, std::chrono::year_month_day) -> Status {
         options.write_keys = true;
         return Done{};
     }},
    {"--help", "", "", "show this list and exit", false, true,
     [](LaunchOptions& options, std::string_view, std::chrono::year_month_day) -> Status {
         options.help = true;
         return Done{};
     }},
};

// The pointer leads into the static table, so it stays valid and two pointers are equal exactly
// when they mean the same option.
const OptionRow* find_option(std::string_view name) {
    for (const OptionRow& row : kOptions) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Builds the list for the error message from the marked rows, with "and" before the last: "--seed
// N, --daily and --replay FILE".
std::string first_run_choices() {
    std::vector<std::string> names;
    for (const OptionRow& row : kOptions) {
        if (!row.chooses_first_run) continue;
        names.push_back(row.value_name.empty() ? std::string(row.name)
                                               : std::string(row.name) + " " + std::string(row.value_name));
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

std::string label_of(const OptionRow& row) {
    return row.value_name.empty() ? std::string(row.name) : std::string(row.name) + " " + std::string(row.value_name);
}

std::string make_help_text() {
    constexpr std::string_view kNoOption = "(no option)";
    std::size_t width = kNoOption.size();
    // The column is as wide as the longest label, so the subtraction in the line builder below
    // cannot go under zero.
    for (const OptionRow& row : kOptions) width = std::max(width, label_of(row).size());
    const auto line = [width](std::string_view label, std::string_view help) {
        // With the present rows the width is 20, from "--leaderboard-server". "--seed N" has 8
        // characters and gets 14 blanks, so its help starts after 24 characters, like the others.
        return "  " + std::string(label) + std::string(width - label.size() + 2, ' ') + std::string(help) + "\n";
    };
    std::string usage = "Usage: tolvane [";
    for (const OptionRow& row : kOptions) usage += (&row == kOptions ? "" : " | ") + label_of(row);
    std::string text = usage + "]\n";
    text += line(kNoOption, "play; resume the run left unfinished last time (tolvane-autosave.bin),");
    // Width plus 4 is the two leading blanks, the column and the two blanks after it, which puts
    // this continuation under the help text.
    text += std::string(width + 4, ' ') + "or start one whose seed comes from the moment of start-up\n";
    for (const OptionRow& row : kOptions) text += line(label_of(row), row.help);
    return text;
}

}  // namespace

Result<LaunchOptions> parse_launch_options(std::span<const char* const> arguments,
                                           std::chrono::year_month_day today) {
    LaunchOptions options;
    // The list is asked for: nothing else is done, whatever else was given.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // This pass runs before any checking, so "--seed --help" shows the list instead of
        // complaining about the seed.
        if (arguments[i] != nullptr && std::string_view(arguments[i]) == "--help") {
            options.help = true;
            return options;
        }
    }
    // A program started under the server switch's name is the server, as the
    // switch among the arguments would make it.
    if (!arguments.empty() && arguments[0] != nullptr && std::string_view(arguments[0]) == kServerOption) {
        // Only the flag is set and no row is added to the given ones, so the switch may still
        // appear once among the arguments.
        options.leaderboard_server = true;
    }
    std::vector<const OptionRow*> given;
    // Finds the first given row that passes the test. The tests capture nothing, which lets them
    // be passed as plain function pointers.
    const auto was_given = [&given](bool (*which)(const OptionRow&)) {
        return std::find_if(given.begin(), given.end(), [which](const OptionRow* row) { return which(*row); });
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == nullptr) continue;
        const std::string_view argument = arguments[i];
        const OptionRow* row = find_option(argument);
        if (row == nullptr) {
            // A lone "-" or an empty argument is not treated as an option and gets the other
            // message.
            if (argument.size() > 1 && argument.front() == '-') return Error{"unknown option " + quoted(argument)};
            return Error{"unexpected argument " + quoted(argument)};
        }
        // Tested before the check for repeats, so "--seed 1 --seed 2" is answered with the list of
        // choices, while a second "--write-keys" is reported as given twice.
        if (row->chooses_first_run &&
            was_given([](const OptionRow& other) { return other.chooses_first_run; }) != given.end()) {
            return Error{"give at most one of " + first_run_choices()};
        }
        if (std::find(given.begin(), given.end(), row) != given.end()) {
            return Error{std::string(row->name) + " is given twice"};
        }
        std::string_view value;
        if (!row->value_name.empty()) {
            if (i + 1 >= arguments.size() || arguments[i + 1] == nullptr) {
                return bad_value(row->name, row->expected, std::nullopt);
            }
            // The next argument is the value whatever it looks like, and the loop skips it:
            // "--replay --daily" names a file called "--daily".
            value = arguments[++i];
        }
        if (auto applied = row->apply(options, value, today); !applied) return Error{applied.error()};
        given.push_back(row);
    }
    // Checked after the loop so that the order of arguments does not matter, and so that it also
    // covers a server chosen by the program's name.
    if (options.leaderboard_server) {
        const auto other = was_given([](const OptionRow& row) { return !row.goes_with_server; });
        if (other != given.end()) {
            return Error{std::string((*other)->name) + " does not go with " + std::string(kServerOption) +
                         " (the server takes its settings from the environment)"};
        }
    }
    return options;
}

// Puts the date's digits side by side: 7 March 2024 gives 2024 * 10000 + 3 * 100 + 7 = 20240307.
// Month and day together reach at most 1231, so they never run into the year.
std::uint64_t daily_seed(std::chrono::year_month_day date) {
    const auto year = static_cast<std::int64_t>(static_cast<int>(date.year()));
    const auto month = static_cast<std::int64_t>(static_cast<unsigned>(date.month()));
    const auto day = static_cast<std::int64_t>(static_cast<unsigned>(date.day()));
    // Years before 1 do not occur on a running system's clock.
    return static_cast<std::uint64_t>(year < 0 ? 0 : year) * 10000 + static_cast<std::uint64_t>(month * 100 + day);
}

// Rounding down to whole days drops the time, so the date changes at midnight UTC wherever the
// player is.
std::chrono::year_month_day utc_today() {
    // The system clock counts UTC time.
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

std::string_view launch_help_text() {
    // Built on the first call and kept until the program ends, which keeps the returned view
    // valid.
    static const std::string text = make_help_text();
    return text;
}

}  // namespace tolvane::presentation
