#include "presentation/platform/launch_options.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/durable_file.hpp"
#include "game_driver.hpp"
#include "support/test_directory.hpp"
#include "world/run_record.hpp"

namespace tolvane::presentation {
namespace launch_options_test {

using namespace std::chrono_literals;

constexpr std::chrono::year_month_day kDay{2026y, std::chrono::December, 15d};

Result<LaunchOptions> parse(std::vector<const char*> arguments,
                            std::chrono::year_month_day today = kDay) {
    arguments.insert(arguments.begin(), "tolvane");
    return parse_launch_options(arguments, today);
}

struct Outcome {
    int exit_status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs the real game binary with no display. Every case here must end before
// SDL is touched, so a window never matters.
Outcome run_game_binary(const std::string& arguments) {
    const tolvane::testing::TestDirectory scratch;
    const std::string errors_file = (scratch.path() / "errors").string();
    // Should a case wrongly start the server, it listens on a free local port only.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 TOLVANE_LEADERBOARD_BIND=127.0.0.1 "
                                "TOLVANE_LEADERBOARD_PORT=0 timeout 30 '" TOLVANE_GAME_PATH
                                "' " + arguments + " 2>'" + errors_file + "'";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
    const int status = pclose(pipe);
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (auto bytes = read_whole_file(errors_file)) outcome.errors.assign(bytes->begin(), bytes->end());
    return outcome;
}

TEST(LaunchOptions, ChooseTheFirstRun) {
    struct Case {
        std::vector<const char*> arguments;
        std::optional<std::uint64_t> seed;
        const char* replay;
        bool daily = false;
    };
    const Case cases[] = {
        {{}, std::nullopt, nullptr},
        {{"--seed", "42"}, 42, nullptr},
        {{"--seed", "0"}, 0, nullptr},
        {{"--seed", "18446744073709551615"}, 18446744073709551615u, nullptr},
        {{"--seed", "007"}, 7, nullptr},
        {{"--seed", "20261215"}, 20261215, nullptr},  // the day's number, but not asked for as the day's
        {{"--daily"}, 20261215, nullptr, true},
        {{"--replay", "run.bin"}, std::nullopt, "run.bin"},
        {{"--replay", "--daily"}, std::nullopt, "--daily"},  // a value is taken as it stands
    };
    for (const Case& c : cases) {
        const auto options = parse(c.arguments);
        ASSERT_TRUE(options.ok()) << options.error();
        EXPECT_EQ(options->first_seed, c.seed);
        EXPECT_EQ(options->daily, c.daily);
        EXPECT_FALSE(options->help);
        EXPECT_FALSE(options->leaderboard_server);
        EXPECT_EQ(options->replay_file, c.replay ? std::optional<std::filesystem::path>(c.replay) : std::nullopt);
    }
}

TEST(LaunchOptions, TheServerSwitchStandsAlone) {
    const auto server = parse({"--leaderboard-server"});
    ASSERT_TRUE(server.ok()) << server.error();
    EXPECT_TRUE(server->leaderboard_server);
    EXPECT_FALSE(server->help);
    EXPECT_EQ(server->first_seed, std::nullopt);
    EXPECT_EQ(server->replay_file, std::nullopt);
    // The program path counts too: a program started under the switch's name.
    const std::vector<const char*> named{"--leaderboard-server"};
    const auto by_name = parse_launch_options(named, kDay);
    ASSERT_TRUE(by_name.ok()) << by_name.error();
    EXPECT_TRUE(by_name->leaderboard_server);
    EXPECT_FALSE(parse({})->leaderboard_server);
}

// Anything but the table's options, and options that do not go together, are
// refused with words that name the argument.
TEST(LaunchOptions, UnknownOptionsStrayArgumentsAndMismatchesAreRefused) {
    const std::string not_with_server = " does not go with --leaderboard-server (the server takes its settings "
                                        "from the environment)";
    struct Case {
        std::vector<const char*> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--sed", "42"}, "unknown option \"--sed\""},
        {{"--seed=3"}, "unknown option \"--seed=3\""},
        {{"--daily", "-x"}, "unknown option \"-x\""},
        {{"--SEED", "4"}, "unknown option \"--SEED\""},
        {{"--leaderboard-server-now"}, "unknown option \"--leaderboard-server-now\""},
        {{"play"}, "unexpected argument \"play\""},
        {{"-"}, "unexpected argument \"-\""},
        {{""}, "unexpected argument \"\""},
        {{"--seed", "5", "extra"}, "unexpected argument \"extra\""},
        {{"run.bin", "--replay", "run.bin"}, "unexpected argument \"run.bin\""},
        {{"--leaderboard-server", "--seed", "4"}, "--seed" + not_with_server},
        {{"--daily", "--leaderboard-server"}, "--daily" + not_with_server},
        {{"--leaderboard-server", "--replay", "run.bin"}, "--replay" + not_with_server},
        {{"--leaderboard-server", "--leaderboard-server"}, "--leaderboard-server is given twice"},
        {{"--daily", "--daily"}, "give at most one of --seed N, --daily and --replay FILE"},
        {{"--replay", ""}, "--replay expects the path of a run record file, got \"\""},
    };
    for (const Case& c : cases) {
        const auto options = parse(c.arguments);
        ASSERT_FALSE(options.ok()) << c.error;
        EXPECT_EQ(options.error(), c.error);
    }
    const std::vector<const char*> named{"--leaderboard-server", "--seed", "4"};
    const auto by_name = parse_launch_options(named, kDay);
    ASSERT_FALSE(by_name.ok());
    EXPECT_EQ(by_name.error(), "--seed" + not_with_server);
}

TEST(LaunchOptions, TheDailySeedIsTheUtcDateAsYyyymmdd) {
    using namespace std::chrono;
    struct Case {
        year_month_day date;
        std::uint64_t seed;
    };
    const Case cases[] = {
        {{2026y, December, 15d}, 20261215},
        {{2027y, January, 1d}, 20270101},
        {{1999y, December, 31d}, 19991231},
        {{2028y, February, 29d}, 20280229},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daily_seed(c.date), c.seed);
        const auto options = parse({"--daily"}, c.date);
        ASSERT_TRUE(options.ok());
        EXPECT_EQ(options->first_seed, c.seed);
    }
    // The clock's date is today's in UTC, whatever the local time zone says.
    const auto now = system_clock::to_time_t(system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    const std::uint64_t expected = static_cast<std::uint64_t>(utc.tm_year + 1900) * 10000 +
                                   static_cast<std::uint64_t>(utc.tm_mon + 1) * 100 +
                                   static_cast<std::uint64_t>(utc.tm_mday);
    EXPECT_EQ(daily_seed(utc_today()), expected);
}

// Bad values end the real program with status 2 and a message that says what
// was expected.
TEST(LaunchOptions, BadValuesEndTheProgramWithStatusTwo) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const std::string seed_expected = "--seed expects a decimal number from 0 to 18446744073709551615";
    const Case cases[] = {
        {"--seed", "got nothing"},
        {"--seed abc", "got \"abc\""},
        {"--seed -1", "got \"-1\""},
        {"--seed +1", "got \"+1\""},
        {"--seed 18446744073709551616", "got \"18446744073709551616\""},
        {"--seed 12x", "got \"12x\""},
        {"--seed ''", "got \"\""},
        {"--seed ' 4'", "got \" 4\""},
        {"--seed --daily", "got \"--daily\""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run_game_binary(c.arguments);
        EXPECT_EQ(outcome.exit_status, kBadLaunchOptionStatus) << c.arguments;
        EXPECT_NE(outcome.errors.find("tolvane: " + seed_expected + ", " + c.message), std::string::npos)
            << c.arguments << ": " << outcome.errors;
        EXPECT_NE(outcome.errors.find("--help"), std::string::npos) << outcome.errors;
    }
    const Case others[] = {
        {"--replay", "tolvane: --replay expects the path of a run record file, got nothing"},
        {"--seed 1 --daily", "tolvane: give at most one of --seed N, --daily and --replay FILE"},
        {"--daily --replay x.bin", "tolvane: give at most one of --seed N, --daily and --replay FILE"},
        {"--seed 1 --seed 2", "tolvane: give at most one of --seed N, --daily and --replay FILE"},
        {"--sed 42", "tolvane: unknown option \"--sed\""},
        {"play --daily", "tolvane: unexpected argument \"play\""},
        // Refused before the server starts: the process ends at once with status 2.
        {"--leaderboard-server --seed 4", "tolvane: --seed does not go with --leaderboard-server"},
    };
    for (const Case& c : others) {
        const Outcome outcome = run_game_binary(c.arguments);
        EXPECT_EQ(outcome.exit_status, kBadLaunchOptionStatus) << c.arguments;
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << c.arguments << ": " << outcome.errors;
    }
}

// A record that cannot be watched ends the real program before any window,
// with one line that names the file and what is wrong with it.
TEST(LaunchOptions, AReplayFileThatCannotBeReadOrDecodedEndsTheProgramWithStatusOne) {
    const tolvane::testing::TestDirectory temporary;
    const std::filesystem::path& directory = temporary.path();
    const std::filesystem::path missing = directory / "missing.bin";
    const std::filesystem::path truncated = directory / "truncated.bin";
    const std::filesystem::path garbage = directory / "garbage.bin";
    std::vector<std::uint8_t> record = to_save_bytes(Dungeon::create(5));
    record.resize(record.size() / 2);
    ASSERT_TRUE(write_file_atomically(truncated, record).ok());
    ASSERT_TRUE(write_file_atomically(garbage, std::vector<std::uint8_t>(40, 0xff)).ok());
    for (const std::filesystem::path& path : {missing, truncated, garbage}) {
        const Outcome outcome = run_game_binary("--replay '" + path.string() + "'");
        EXPECT_EQ(outcome.exit_status, 1) << path;
        const std::string prefix = "tolvane: cannot replay " + path.string() + ": ";
        ASSERT_EQ(outcome.errors.rfind(prefix, 0), 0u) << outcome.errors;
        // One line, and the reason after the name is not empty.
        EXPECT_GT(outcome.errors.size(), prefix.size() + 1) << outcome.errors;
        EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
        EXPECT_EQ(outcome.output, "");
    }
    EXPECT_NE(run_game_binary("--replay '" + missing.string() + "'").errors.find("No such file"), std::string::npos);
    EXPECT_NE(run_game_binary("--replay '" + garbage.string() + "'").errors.find(": not a Tolvane run record: "),
              std::string::npos);
}

// What is no record file is refused from what the opened file is, before a
// byte is read: an endless device, a pipe nobody writes to (which would hang a
// plain open) and a file far over the largest record each end the program with
// status 1, none after reading or waiting (the run's timeout would give 124).
TEST(LaunchOptions, AReplayPathThatIsNoRecordFileIsRefusedBeforeReading) {
    const tolvane::testing::TestDirectory temporary;
    const std::filesystem::path& directory = temporary.path();
    const std::filesystem::path fifo = directory / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path big = directory / "big.bin";
    std::ofstream(big).close();
    std::filesystem::resize_file(big, 50'000'000);  // sparse: no disk is spent on it
    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    const Case cases[] = {
        {"/dev/zero", "it is a device, not a regular file"},
        {fifo, "it is a pipe, not a regular file"},
        {directory, "it is a directory, not a regular file"},
        {big, "it is 50000000 bytes, and at most 1000000 are accepted"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run_game_binary("--replay '" + c.path.string() + "'");
        EXPECT_EQ(outcome.exit_status, 1) << c.path;
        EXPECT_EQ(outcome.errors, "tolvane: cannot replay " + c.path.string() + ": " + c.reason + "\n");
        EXPECT_EQ(outcome.output, "");
    }
}

TEST(LaunchOptions, HelpListsEveryOptionOnALineOfItsOwn) {
    // Asked for alone or among other arguments, even bad ones, it wins.
    for (const std::string arguments :
         {"--help", "--seed x --help", "--daily --help --seed 4", "--sed --help", "--leaderboard-server --help"}) {
        const Outcome outcome = run_game_binary(arguments);
        EXPECT_EQ(outcome.exit_status, 0) << arguments;
        EXPECT_EQ(outcome.errors, "") << arguments;
        EXPECT_EQ(outcome.output, launch_help_text()) << arguments;
    }
    const std::string help(launch_help_text());
    for (const std::string option :
         {"--leaderboard-server", "--seed N", "--daily", "--replay FILE", "--write-keys", "--help"}) {
        EXPECT_NE(help.find("\n  " + option + " "), std::string::npos) << option;
    }
    // The list is laid out from the option table: one column for the options, wide enough for the widest.
    EXPECT_EQ(help,
              "Usage: tolvane [--seed N | --daily | --replay FILE | --leaderboard-server | --write-keys | --help]\n"
              "  (no option)           play; resume the run left unfinished last time (tolvane-autosave.bin),\n"
              "                        or start one whose seed comes from the moment of start-up\n"
              "  --seed N              play; the first run uses the seed N, a decimal from 0 to 18446744073709551615\n"
              "  --daily               play; the first run uses today's UTC date as the seed YYYYMMDD, the same for "
              "everyone\n"
              "  --replay FILE         watch the run recorded in FILE (a quicksave, or a run kept by a leaderboard "
              "server)\n"
              "  --leaderboard-server  run the leaderboard server on TCP port 8582 instead of the game\n"
              "  --write-keys          write the default key settings to tolvane-keys.conf and exit\n"
              "  --help                show this list and exit\n");
}

// --write-keys writes the default key settings into the working directory,
// once: a second call leaves the player's file alone and says so.
TEST(LaunchOptions, WriteKeysWritesTheDefaultFileOnceAndExits) {
    const auto options = parse({"--write-keys"});
    ASSERT_TRUE(options.ok());
    EXPECT_TRUE(options->write_keys);
    EXPECT_FALSE(parse({})->write_keys);

    const tolvane::testing::TestDirectory temporary;
    const std::filesystem::path& directory = temporary.path();
    const std::string command = "cd '" + directory.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 '"
                                TOLVANE_GAME_PATH "' --write-keys >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
    auto written = read_whole_file(directory / "tolvane-keys.conf");
    ASSERT_TRUE(written.ok()) << written.error();
    const std::string text(written->begin(), written->end());
    EXPECT_NE(text.find("\n[keys]\n"), std::string::npos);
    EXPECT_NE(text.find("\nmove_up = W, K, Up\n"), std::string::npos);
    EXPECT_NE(text.find("\nnew_run = N\n"), std::string::npos);

    const std::string mine = "[keys]\nmove_up = I\n";
    ASSERT_TRUE(write_file_atomically(directory / "tolvane-keys.conf",
                                      std::span(reinterpret_cast<const std::uint8_t*>(mine.data()), mine.size()))
                    .ok());
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
    auto kept = read_whole_file(directory / "tolvane-keys.conf");
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(std::string(kept->begin(), kept->end()), mine);
}

// The chosen seed reaches the game frame: F5 in the real loop writes it into
// the record, and later runs take their seeds as before.
TEST(LaunchOptions, TheChosenSeedIsTheFirstRunsAndTheQuicksavesSeed) {
    const tolvane::testing::TestDirectory temporary;
    const std::filesystem::path& directory = temporary.path();
    for (const char* seed_text : {"42", "18446744073709551615"}) {
        const auto options = parse({"--seed", seed_text});
        ASSERT_TRUE(options.ok());
        testing::GameDriver driver(800, 600, options->first_seed);
        ASSERT_TRUE(driver.ready());
        const std::filesystem::path path = directory / "tolvane-quicksave.bin";
        driver.game.set_quicksave_path(path);
        driver.frame();
        driver.press(SDLK_F5);
        driver.frame();
        auto bytes = read_whole_file(path);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        auto save = decode_save(bytes.value());
        ASSERT_TRUE(save.ok()) << save.error();
        EXPECT_EQ(std::to_string(save->seed), seed_text);
        EXPECT_TRUE(driver.game.dungeon().same_state(Dungeon::create(save->seed)));

        // A new run (R with the debug overlay) follows the frame-time rule:
        // a 60 Hz frame of 16 666 667 ns is 0.016666668 s as a 32-bit float,
        // and that times 1e9 rounds to 16 666 668.
        driver.press(SDLK_F3);
        driver.press(SDLK_r);
        driver.frame();
        EXPECT_EQ(driver.game.dungeon().seed, 16'666'668u);
    }
}

}  // namespace launch_options_test
}  // namespace tolvane::presentation
