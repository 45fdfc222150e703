#pragma once
// Where the leaderboard lives: the client's host and port, the server's port.
// Both come from the environment so one build serves any deployment.
#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace tolvane::leaderboard {

struct ServerAddress {
    std::string host = "localhost";
    std::uint16_t port = 8582;

    // TOLVANE_LEADERBOARD_HOST (default "localhost") and TOLVANE_LEADERBOARD_PORT.
    static ServerAddress from_environment();
};

// A port number from 1 to 65535 in decimal.
Result<std::uint16_t> parse_port(const std::string& text);

// TOLVANE_LEADERBOARD_PORT if set, else 8582; an error if it is set but not a port.
Result<std::uint16_t> port_from_environment();
// The same for the server, which also takes 0: listen on any free port.
Result<std::uint16_t> server_port_from_environment();

}  // namespace tolvane::leaderboard
