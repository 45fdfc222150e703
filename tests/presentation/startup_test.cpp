#include "presentation/platform/startup.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tolvane::presentation {
namespace startup_test {

struct Outcome {
    int exit_status = -1;
    std::string error_output;
};

// Runs the real game binary with no display to talk to. `driver` is the SDL
// video driver to ask for; stdout is dropped, stderr is captured.
Outcome run_game_binary(const std::string& driver, const std::string& arguments = "") {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=" + driver +
                                " timeout 30 '" TOLVANE_GAME_PATH "' " + arguments + " 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    Outcome outcome;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.error_output.append(buffer, n);
    const int status = pclose(pipe);
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The text SDL gave after the step's name, e.g. "x11 not available".
std::string error_text_after(const std::string& output, const std::string& step) {
    const std::string marker = step + " failed: ";
    const auto at = output.find(marker);
    if (at == std::string::npos) return {};
    const auto begin = at + marker.size();
    return output.substr(begin, output.find('\n', begin) - begin);
}

TEST(Startup, WithoutADisplayStopsAtTheVideoSubsystemWithSdlsText) {
    for (const std::string driver : {"x11", "no-such-driver"}) {
        const Outcome outcome = run_game_binary(driver);
        EXPECT_NE(outcome.exit_status, 0) << driver;
        EXPECT_NE(outcome.exit_status, 124) << driver << ": timed out, a window must have opened";
        EXPECT_NE(outcome.error_output.find("video subsystem"), std::string::npos) << outcome.error_output;
        EXPECT_NE(error_text_after(outcome.error_output, "video subsystem"), "") << outcome.error_output;
        EXPECT_EQ(outcome.error_output.find("window failed"), std::string::npos);
    }
    // SDL names the driver it could not bring up.
    EXPECT_NE(run_game_binary("no-such-driver").error_output.find("no-such-driver"), std::string::npos);
}

TEST(Startup, APlatformWithoutSystemCursorsStopsAtTheCursorStep) {
    // The dummy driver opens a window and a software renderer, so both painters
    // are made, but it has no cursors at all, not even the arrow fallback.
    const Outcome outcome = run_game_binary("dummy");
    EXPECT_NE(outcome.exit_status, 0);
    EXPECT_NE(outcome.exit_status, 124) << "timed out";
    EXPECT_NE(error_text_after(outcome.error_output, "arrow cursor"), "") << outcome.error_output;
}

TEST(Startup, OnlyTheExactServerSwitchLeavesGameMode) {
    // Near misses neither start the server nor the game: each is refused as
    // the argument it is, before SDL is touched.
    struct Case {
        const char* arguments;
        const char* refusal;
    };
    const Case cases[] = {
        {"--leaderboard-server-now", "tolvane: unknown option \"--leaderboard-server-now\""},
        {"--LEADERBOARD-SERVER", "tolvane: unknown option \"--LEADERBOARD-SERVER\""},
        {"-leaderboard-server", "tolvane: unknown option \"-leaderboard-server\""},
        {"leaderboard-server", "tolvane: unexpected argument \"leaderboard-server\""},
        {"' --leaderboard-server'", "tolvane: unexpected argument \" --leaderboard-server\""},
        {"--leaderboard", "tolvane: unknown option \"--leaderboard\""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run_game_binary("x11", c.arguments);
        EXPECT_EQ(outcome.exit_status, 2) << c.arguments;
        EXPECT_EQ(outcome.error_output.rfind(c.refusal, 0), 0u) << c.arguments << ": " << outcome.error_output;
        EXPECT_EQ(outcome.error_output.find("video subsystem"), std::string::npos) << outcome.error_output;
    }
}

TEST(Startup, TheGameDoesNotLoadTheDatabaseClient) {
    // The database store is a module loaded only by a server with a database:
    // the client libraries behind it would cost the game's start-up dearly.
    FILE* pipe = popen("ldd '" TOLVANE_GAME_PATH "' 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) libraries.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << libraries;
    ASSERT_NE(libraries.find("libSDL2"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libpq"), std::string::npos) << libraries;
}

}  // namespace startup_test
}  // namespace tolvane::presentation
