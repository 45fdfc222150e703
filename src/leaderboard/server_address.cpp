/*
 * Reads the leaderboard's host and port from the environment; client and server share one port
 * parser but differ on 0 and on a bad value, which only the server's caller gets as an error.
 */
#include "leaderboard/server_address.hpp"

#include <cstdlib>
#include <string_view>

#include "base/number_text.hpp"
#include "leaderboard/protocol.hpp"

namespace tolvane::leaderboard {

Result<std::uint16_t> parse_port(const std::string& text) {
    const auto port = parse_decimal<std::uint16_t>(text, 1);
    if (!port) return Error{"\"" + text + "\" is not a port number (1 to 65535)"};
    return *port;
}

Result<std::uint16_t> port_from_environment() {
    const char* setting = std::getenv("TOLVANE_LEADERBOARD_PORT");
    // Only an unset variable gives the default; one set to empty text still goes through
    // parse_port.
    if (setting == nullptr) return kDefaultPort;
    auto port = parse_port(setting);
    if (!port) return Error{"TOLVANE_LEADERBOARD_PORT: " + port.error()};
    return port;
}

Result<std::uint16_t> server_port_from_environment() {
    const char* setting = std::getenv("TOLVANE_LEADERBOARD_PORT");
    // The null test comes first because a string_view must not be built from null. Only the exact
    // text "0" matches; "00" goes on to parse_port.
    if (setting != nullptr && std::string_view(setting) == "0") return std::uint16_t{0};
    return port_from_environment();
}

ServerAddress ServerAddress::from_environment() {
    ServerAddress address;
    // An empty host counts as unset, so "localhost" stays.
    if (const char* host = std::getenv("TOLVANE_LEADERBOARD_HOST"); host != nullptr && *host != '\0')
        address.host = host;
    // A bad port setting must not stop the game: the default port stands.
    if (auto port = port_from_environment()) address.port = port.value();
    return address;
}

}  // namespace tolvane::leaderboard
