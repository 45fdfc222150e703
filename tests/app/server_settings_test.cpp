// The server mode's choice and settings: the program's argument, and the
// environment read into the server's configuration.
#include "app/server_settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::app {
namespace server_settings_test {

// The flag counts after other arguments and even at index 0, but only as a whole text: other
// capitals, a single dash, a leading space or a trailing value make it no match.
TEST(CommandLine, ServerModeNeedsOneArgumentThatMatchesExactly) {
    struct Case {
        std::vector<const char*> argv;
        bool server;
    };
    const Case cases[] = {
        {{"tolvane"}, false},
        {{"tolvane", "--leaderboard-server"}, true},
        {{"tolvane", "--fullscreen", "x", "--leaderboard-server"}, true},
        {{"--leaderboard-server"}, true},  // the program path counts too
        {{"tolvane", "--leaderboard-server=1"}, false},
        {{"tolvane", "--Leaderboard-Server"}, false},
        {{"tolvane", "-leaderboard-server"}, false},
        {{"tolvane", " --leaderboard-server"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server_mode_requested(static_cast<int>(c.argv.size()), c.argv.data()), c.server)
            << c.argv.back();
    }
}

// Sets the server's environment for one case and takes it all back after.
class Environment {
public:
    using Settings = std::vector<std::pair<const char*, const char*>>;
    // The constructor clears these names, and the destructor puts back these alone. A setting
    // missing here would let a value from the machine running the tests leak into a case, and a
    // case that set it would leave it behind.
    static constexpr const char* kNames[] = {
        "TOLVANE_LEADERBOARD_PORT",           "TOLVANE_LEADERBOARD_BIND",
        "TOLVANE_LEADERBOARD_PORT_FILE",      "TOLVANE_LEADERBOARD_MAX_CONNECTIONS",
        "TOLVANE_LEADERBOARD_DEADLINE_SECONDS", "TOLVANE_LEADERBOARD_DATABASE",
        "TOLVANE_LEADERBOARD_HTTP_PORT",      "TOLVANE_LEADERBOARD_ADMIN_TOKEN",
    };
    Environment() : Environment(Settings{}) {}
    // Clears every listed name before setting the given ones, so a case sees just what it asked
    // for among them. The object must be a named local that outlives the read: a temporary would
    // restore the old values at the end of its own statement.
    explicit Environment(const Settings& settings) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, since the pointer from getenv may not outlast a
            // change to the environment. nullopt keeps a name that was unset apart from one set to
            // empty text.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        for (const auto& [name, value] : settings) ::setenv(name, value, 1);
    }
    // Undoes both the clearing and the case's own settings: a name that had no value is removed
    // again rather than left empty.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ServerSettings, UnsetSettingsTakeTheirDefaults) {
    const Environment environment;
    const auto settings = server_settings_from_environment();
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->config.bind_address, "0.0.0.0");
    EXPECT_EQ(settings->config.port, 8582);
    EXPECT_EQ(settings->config.max_connections, 1024u);
    EXPECT_EQ(settings->config.deadline, std::chrono::seconds(120));
    EXPECT_EQ(settings->config.database, "");
    EXPECT_EQ(settings->config.data_directory, ".");
    EXPECT_FALSE(settings->port_file);
    EXPECT_EQ(settings->config.http_port, std::optional<std::uint16_t>(8583));
    EXPECT_EQ(settings->config.admin_token, "");
}

TEST(ServerSettings, TheHttpPortMayBeAnyFreeOneOrNone) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    // 0 stays a port value in the settings, distinct from the nullopt that "off" gives; the empty
    // text falls back to 8583.
    for (const Case& c : {Case{"8080", 8080}, Case{"0", 0}, Case{"off", std::nullopt}, Case{"", 8583}}) {
        SCOPED_TRACE(c.text);
        // Built anew in each pass, so the previous port text is gone before the next is set. The
        // space in the token checks that it is taken whole.
        const Environment environment({{"TOLVANE_LEADERBOARD_HTTP_PORT", c.text},
                                       {"TOLVANE_LEADERBOARD_ADMIN_TOKEN", "tok en"}});
        const auto settings = server_settings_from_environment();
        ASSERT_TRUE(settings) << settings.error();
        EXPECT_EQ(settings->config.http_port, c.port);
        EXPECT_EQ(settings->config.admin_token, "tok en");
    }
}

TEST(ServerSettings, EverySettingIsReadAndEmptyTextsCountAsUnset) {
    {
        // Port 0, 1000000 connections and a deadline of 1 second sit at accepted ends. The braces
        // end this environment before the next one is built, so nothing set here reaches the
        // second half.
        const Environment environment({{"TOLVANE_LEADERBOARD_PORT", "0"},
                                       {"TOLVANE_LEADERBOARD_BIND", "127.0.0.1"},
                                       {"TOLVANE_LEADERBOARD_PORT_FILE", "/run/port"},
                                       {"TOLVANE_LEADERBOARD_MAX_CONNECTIONS", "1000000"},
                                       {"TOLVANE_LEADERBOARD_DEADLINE_SECONDS", "1"},
                                       {"TOLVANE_LEADERBOARD_DATABASE", "dbname=board"}});
        const auto settings = server_settings_from_environment();
        ASSERT_TRUE(settings) << settings.error();
        EXPECT_EQ(settings->config.bind_address, "127.0.0.1");
        EXPECT_EQ(settings->config.port, 0);
        EXPECT_EQ(settings->config.max_connections, 1'000'000u);
        EXPECT_EQ(settings->config.deadline, std::chrono::seconds(1));
        EXPECT_EQ(settings->config.database, "dbname=board");
        EXPECT_EQ(settings->port_file, std::filesystem::path("/run/port"));
    }
    // The other end of the deadline, 86400 seconds (24 hours), passes here. The empty bind
    // address, port file and database must come out just as in the test of defaults.
    const Environment environment({{"TOLVANE_LEADERBOARD_PORT", "9000"},
                                   {"TOLVANE_LEADERBOARD_BIND", ""},
                                   {"TOLVANE_LEADERBOARD_PORT_FILE", ""},
                                   {"TOLVANE_LEADERBOARD_DEADLINE_SECONDS", "86400"},
                                   {"TOLVANE_LEADERBOARD_DATABASE", ""}});
    const auto settings = server_settings_from_environment();
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->config.port, 9000);
    EXPECT_EQ(settings->config.bind_address, "0.0.0.0");
    EXPECT_EQ(settings->config.deadline, std::chrono::seconds(86'400));
    EXPECT_EQ(settings->config.database, "");
    EXPECT_FALSE(settings->port_file);
}

TEST(ServerSettings, ABadSettingIsAnErrorThatNamesIt) {
    // Several of these lie one step outside a range: 65536, 1000001 and 86401 above, 0 below for
    // connections and deadline. An empty connection limit is an error, unlike the empty bind
    // address, port file, database and HTTP port, which take their defaults.
    const std::pair<const char*, const char*> cases[] = {
        {"TOLVANE_LEADERBOARD_PORT", "65536"},
        {"TOLVANE_LEADERBOARD_PORT", "-1"},
        {"TOLVANE_LEADERBOARD_PORT", "http"},
        {"TOLVANE_LEADERBOARD_MAX_CONNECTIONS", "0"},
        {"TOLVANE_LEADERBOARD_MAX_CONNECTIONS", "1000001"},
        {"TOLVANE_LEADERBOARD_MAX_CONNECTIONS", "+5"},
        {"TOLVANE_LEADERBOARD_MAX_CONNECTIONS", ""},
        {"TOLVANE_LEADERBOARD_DEADLINE_SECONDS", "0"},
        {"TOLVANE_LEADERBOARD_DEADLINE_SECONDS", "86401"},
        {"TOLVANE_LEADERBOARD_DEADLINE_SECONDS", "2m"},
        {"TOLVANE_LEADERBOARD_HTTP_PORT", "65536"},
        {"TOLVANE_LEADERBOARD_HTTP_PORT", "OFF"},
        {"TOLVANE_LEADERBOARD_HTTP_PORT", "-1"},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        const Environment environment(Environment::Settings{{name, value}});
        const auto settings = server_settings_from_environment();
        // The message is looked at only once the read has failed, so a value wrongly accepted ends
        // the test here.
        ASSERT_FALSE(settings);
        EXPECT_NE(settings.error().find(name), std::string::npos) << settings.error();
    }
}

}  // namespace server_settings_test
}  // namespace tolvane::app
