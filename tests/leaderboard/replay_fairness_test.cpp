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
#include <atomic>
#include <cerrno>
#include <cstring>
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

// A valid record that never ends: the player walks into a wall this many
// times. With the most actions a record holds, its replay takes long enough
// (a hundred milliseconds or more) for every connection below to be read
// while the first one replays.
Bytes unfinished_record(std::uint64_t seed, std::size_t steps) {
    world::DungeonSave save{world::version_banner(), seed, {}};
    save.actions.assign(steps, world::PlayerAction::up());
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

// A client's reply and when its first bytes reached the client's socket, by
// the kernel's clock: the order of arrival, however late the reading thread
// wakes on a busy machine.
struct Reply {
    std::string text;
    std::optional<std::chrono::nanoseconds> arrived;
};

// Asks the kernel to stamp what arrives on the socket from now on.
bool stamp_arrivals(int fd) {
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

// Reads to the end of the data, or until the socket is shut down; the
// stamp is that of the first bytes.
Reply read_reply(int fd) {
    Reply reply;
    for (;;) {
        char data[256];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec chunk{data, sizeof data};
        msghdr message{};
        message.msg_iov = &chunk;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &message, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return reply;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (reply.arrived || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            reply.arrived = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
        }
        reply.text.append(data, static_cast<std::size_t>(n));
    }
}

TEST(ReplayFairness, AFloodingAddressIsRefusedPastItsShareAndAnotherClientIsReplayedInTurn) {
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
    // others are refused. The game's run is short and unfinished too, so its
    // reply follows its replay at once: an accepted run's would wait for the
    // disk, while the worker goes on with the flooder's.
    constexpr std::size_t kFlood = 12;
    const Bytes slow = submission("SLO", unfinished_record(1, 999'967));
    std::vector<net::Socket> sockets;
    std::vector<std::uint16_t> client_ports;
    for (std::size_t i = 0; i <= kFlood; ++i) {
        auto socket = net::connect("127.0.0.1", server.port(), std::chrono::seconds(5));
        ASSERT_TRUE(socket) << socket.error();
        ASSERT_TRUE(socket->set_timeout(std::chrono::seconds(120)));
        ASSERT_TRUE(stamp_arrivals(socket->fd())) << std::strerror(errno);
        client_ports.push_back(port_of(socket->fd(), false));
        if (i < kFlood) {
            flooders.add(client_ports.back());
            ASSERT_TRUE(socket->send_all(slow));
        } else {
            ASSERT_TRUE(socket->send_all(submission("GAM", unfinished_record(2, 40))));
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

    std::vector<Reply> replies(sockets.size());
    std::vector<std::thread> readers;
    std::atomic<bool> game_answered = false;
    const std::size_t game = kFlood;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        readers.emplace_back([&, i] {
            replies[i] = read_reply(sockets[i].fd());
            if (i == game) game_answered = true;
        });
    }
    for (auto& socket : sockets) EXPECT_TRUE(socket.shutdown_write());  // no return while readers run
    // Waits for the game's reply; the flooder's queued replays are not waited
    // for: closing their connections below cancels them.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!game_answered && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto& socket : sockets) ::shutdown(socket.fd(), SHUT_RDWR);  // ends the readers' waits
    for (auto& reader : readers) reader.join();
    server.stop();

    ASSERT_TRUE(replies[game].arrived) << "the game's run was never answered";
    EXPECT_EQ(replies[game].text, std::string(kReplyNoEarlyExits));
    std::size_t refused = 0, replayed_before_game = 0;
    for (std::size_t i = 0; i < kFlood; ++i) {
        const Reply& reply = replies[i];
        if (!reply.arrived) {
            EXPECT_EQ(reply.text, "") << "flooder " << i << ": a reply with no arrival stamp";
            continue;
        }
        if (*reply.arrived > *replies[game].arrived) continue;
        if (reply.text == kReplyServerError) ++refused;
        else if (reply.text == kReplyNoEarlyExits) ++replayed_before_game;
        else ADD_FAILURE() << "flooder " << i << " got \"" << reply.text << "\"";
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
