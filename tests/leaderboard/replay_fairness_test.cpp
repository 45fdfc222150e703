// One client address flooding the server with slow records must neither grow
// the replay queue without bound nor hold up another client's submission.
// On loopback every client comes from 127.0.0.1, so the test tells the server
// which connections count as the flooding source (ServerConfig::replay_source,
// here by the client's port); how the queue itself bounds and takes turns is
// covered without sockets in replay_queue_test.cpp.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/net.hpp"
#include "leaderboard/protocol.hpp"
#include "leaderboard/server.hpp"
#include "support/run_fixtures.hpp"
#include "support/test_directory.hpp"
#include "world/run_record.hpp"

namespace tolvane::leaderboard {
namespace replay_fairness_test {

using Bytes = std::vector<std::uint8_t>;

Bytes submission(std::string_view name, const Bytes& run) {
    const std::string head = "BEGIN THE MINING LOG>" + std::string(name) + "<";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), run.begin(), run.end());
    return out;
}

// A valid record that never ends: the player walks into a wall. Its replay
// takes long enough (hundreds of milliseconds or more) for every connection
// below to be read while the first one replays.
Bytes slow_record() {
    world::DungeonSave save{world::version_banner(), 1, {}};
    save.actions.assign(999'967, world::PlayerAction::up());
    return world::encode_save(save);
}

std::uint16_t port_of(int fd, bool peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return got == 0 ? ntohs(address.sin_port) : 0;
}

// The client ports that stand for the flooding address.
class Flooders {
public:
    void add(std::uint16_t port) {
        std::lock_guard lock(mutex_);
        ports_.insert(port);
    }
    std::string source_of(int fd) {
        const std::uint16_t port = port_of(fd, true);
        std::lock_guard lock(mutex_);
        return ports_.contains(port) ? "flooder" : "other " + std::to_string(port);
    }

private:
    std::mutex mutex_;
    std::set<std::uint16_t> ports_;
};

// The bytes the server has received from these client ports and not yet
// read, from the kernel's table of TCP sockets (its side of each connection:
// local port `server_port`); nothing while any of those sockets is missing.
std::optional<std::size_t> unread_by_server(std::uint16_t server_port, const std::vector<std::uint16_t>& clients) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    std::size_t found = 0, unread = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto port = [](const std::string& address) {
            return static_cast<std::uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
        };
        if (local.empty() || remote.empty() || port(local) != server_port) continue;
        if (std::find(clients.begin(), clients.end(), port(remote)) == clients.end()) continue;
        ++found;
        unread += std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    if (found != clients.size()) return std::nullopt;
    return unread;
}

// Replies in the order they were complete, each with the client's index.
class Replies {
public:
    void add(std::size_t client, std::string reply) {
        std::lock_guard lock(mutex_);
        order_.emplace_back(client, std::move(reply));
    }
    std::vector<std::pair<std::size_t, std::string>> order() {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::size_t, std::string>> order_;
};

TEST(ReplayFairness, AFloodingAddressIsRefusedPastItsShareAndAnotherClientIsReplayedInTurn) {
    auto ended = testing::find_ended_run(1, false);
    ASSERT_TRUE(ended);
    testing::TestDirectory directory;
    Flooders flooders;
    ServerConfig config;
    config.bind_address = "127.0.0.1";
    config.port = 0;
    config.data_directory = directory.path();
    config.replay_workers = 1;
    config.replay_queue.max_jobs_per_source = 6;
    config.replay_source = [&flooders](int fd) { return flooders.source_of(fd); };
    auto started = Server::start(config);
    ASSERT_TRUE(started) << started.error();
    auto& server = *started.value();

    // Twelve slow records from the flooding address and then one game's run,
    // all sent whole and read by the server before any of them ends its data,
    // so that they reach the replay queue together: one replays, six wait
    // (five when the worker has not yet taken the first off the queue), the
    // others are refused.
    constexpr std::size_t kFlood = 12;
    const Bytes slow = submission("SLO", slow_record());
    std::vector<net::Socket> sockets;
    std::vector<std::uint16_t> client_ports;
    for (std::size_t i = 0; i <= kFlood; ++i) {
        auto socket = net::connect("127.0.0.1", server.port(), std::chrono::seconds(5));
        ASSERT_TRUE(socket) << socket.error();
        ASSERT_TRUE(socket->set_timeout(std::chrono::seconds(120)));
        client_ports.push_back(port_of(socket->fd(), false));
        if (i < kFlood) {
            flooders.add(client_ports.back());
            ASSERT_TRUE(socket->send_all(slow));
        } else {
            ASSERT_TRUE(socket->send_all(submission("GAM", ended->bytes)));
        }
        sockets.push_back(std::move(socket).value());
    }
    // Ending the data only once the server holds every byte makes the
    // submissions complete within one turn of its event loop, well within
    // one replay, however busy the machine.
    const auto read_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (unread_by_server(server.port(), client_ports) != std::optional<std::size_t>(0) &&
           std::chrono::steady_clock::now() < read_deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(unread_by_server(server.port(), client_ports), std::optional<std::size_t>(0));

    // Replies are put in order as their readers wake, so every reader waits
    // before any reply can come: a reader started late on a busy machine
    // would put its reply behind replays that ended after it.
    Replies replies;
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        readers.emplace_back([&, i] {
            auto reply = sockets[i].receive_to_end(64);
            replies.add(i, reply ? std::string(reply->begin(), reply->end()) : "(failed: " + reply.error() + ")");
        });
    }
    for (auto& socket : sockets) EXPECT_TRUE(socket.shutdown_write());  // no return while readers run
    // Waits for the game's reply; the flooder's queued replays are not waited
    // for: closing their connections below cancels them.
    const std::size_t game = kFlood;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    const auto game_answered = [&] {
        const auto order = replies.order();
        return std::any_of(order.begin(), order.end(), [&](const auto& reply) { return reply.first == game; });
    };
    while (!game_answered() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto order = replies.order();
    for (auto& socket : sockets) ::shutdown(socket.fd(), SHUT_RDWR);  // ends the readers' waits
    for (auto& reader : readers) reader.join();
    server.stop();

    const auto game_at = std::find_if(order.begin(), order.end(), [&](const auto& reply) { return reply.first == game; });
    ASSERT_NE(game_at, order.end()) << "the game's run was never answered";
    EXPECT_EQ(game_at->second, std::string(kReplyOk));
    std::size_t refused = 0, replayed_before_game = 0;
    for (auto reply = order.begin(); reply != game_at; ++reply) {
        if (reply->second == kReplyServerError) ++refused;
        else if (reply->second == kReplyNoEarlyExits) ++replayed_before_game;
        else ADD_FAILURE() << "flooder " << reply->first << " got \"" << reply->second << "\"";
    }
    // Past its share the flooder is refused at once, before the game's run
    // (which waits for at least one slow replay) is answered...
    EXPECT_GE(refused, kFlood - 7);
    EXPECT_LE(refused, kFlood - 6);
    // ...and the game's run waits for the replay under way when it came and
    // at most one more of the flooder's (whose turn came first), not for the
    // six queued before it: first come, first served would make that seven.
    EXPECT_LE(replayed_before_game, 3u);
}

}  // namespace replay_fairness_test
}  // namespace tolvane::leaderboard
