#include "leaderboard/server.hpp"

#include <fmt/format.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/protocol.hpp"
#include "leaderboard/verdict_reply.hpp"
#include "leaderboard/server_address.hpp"
#include "base/diagnostics.hpp"

namespace tolvane::leaderboard {

namespace {

constexpr int kBacklog = 128;
constexpr std::size_t kRunChunk = 1024;
constexpr std::size_t kRunInitialCapacity = 10'000;
// After replying, what the client still sends is read and dropped for a short
// while: closing a socket with unread input resets the connection, and the
// reset can destroy the reply before the client has read it.
constexpr std::chrono::milliseconds kDrainTimeout{1'000};
constexpr std::size_t kDrainLimit = 2 * 1024 * 1024;

spdlog::logger& log() { return diagnostics::server(); }

void finish(net::Socket& socket) {
    if (!socket.shutdown_write()) return;
    if (!socket.set_timeout(kDrainTimeout)) return;
    std::uint8_t chunk[4096];
    std::size_t drained = 0;
    while (drained < kDrainLimit) {
        auto n = socket.receive(chunk);
        if (!n || n.value() == 0) break;
        drained += n.value();
    }
}

// Sends one reply text (its result is of no use: the connection ends either way).
void reply(net::Socket& socket, std::string_view text) {
    [[maybe_unused]] auto sent = socket.send_all(text);
    finish(socket);
}

bool valid_name_frame(const std::vector<std::uint8_t>& frame) {
    return frame[0] == '>' && frame[4] == '<' && is_name_character(frame[1]) && is_name_character(frame[2]) &&
           is_name_character(frame[3]);
}

}  // namespace

Server::Server(ServerConfig config, net::Listener listener)
    : config_(std::move(config)),
      listener_(std::move(listener)),
      store_(config_.data_directory / kTableFileName) {}

Server::~Server() { stop(); }

Result<std::unique_ptr<Server>> Server::bind(ServerConfig config) {
    auto listener = net::Listener::bind(config.bind_address, config.port, kBacklog);
    if (!listener) return Error{listener.error()};
    return std::unique_ptr<Server>(new Server(std::move(config), std::move(listener).value()));
}

Result<std::unique_ptr<Server>> Server::start(ServerConfig config) {
    auto server = bind(std::move(config));
    if (!server) return server;
    Server* raw = server->get();
    raw->accept_thread_ = std::thread([raw] { raw->serve(); });
    return server;
}

void Server::serve() {
    while (!stopping_.load()) {
        auto socket = listener_.accept();
        if (!socket) {
            // A failed accept is dropped and the loop goes on; the pause keeps a
            // lasting failure (out of descriptors, say) from spinning a core.
            if (!stopping_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        {
            std::lock_guard lock(active_mutex_);
            ++active_connections_;
        }
        try {
            std::thread([this, connection = std::move(socket).value()]() mutable {
                handle_connection(std::move(connection));
                connection_ended();
            }).detach();
        } catch (const std::system_error& error) {
            // The connection went with the failed thread's state; keep serving.
            log().error("Could not start a thread for a connection: {}", error.what());
            connection_ended();
        }
    }
}

void Server::connection_ended() {
    std::lock_guard lock(active_mutex_);
    --active_connections_;
    active_changed_.notify_all();
}

void Server::stop() {
    if (stopping_.exchange(true)) return;
    listener_.wake();
    if (accept_thread_.joinable()) accept_thread_.join();
    std::unique_lock lock(active_mutex_);
    active_changed_.wait(lock, [this] { return active_connections_ == 0; });
}

void Server::handle_connection(net::Socket socket) {
    log().debug("Client connected: {}", socket.describe());
    [[maybe_unused]] auto timeout_set = socket.set_timeout(config_.io_timeout);

    auto marker = socket.receive_exact(kMarkerLength);
    if (!marker) {
        log().debug("Failed to read magic string: {}", marker.error());
        reply(socket, kReplyMagicMissing);
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(marker->data()), marker->size());
    if (text == kTableMarker) {
        log().debug("Client wants the leaderboards, sending them over.");
        handle_table_request(socket);
        return;
    }
    if (text != kSubmitMarker) {
        log().debug("Client did not start with a valid string of bytes, dropping connection.");
        reply(socket, kReplyWrongMagic);
        return;
    }
    log().debug("Client wants to submit a new run, listening for a name.");
    handle_submission(socket);
}

void Server::handle_table_request(net::Socket& socket) {
    // A copy taken under the lock: a slow reader holds up nobody.
    const std::vector<std::uint8_t> table = store_.snapshot();
    if (auto sent = socket.send_all(table); !sent) {
        log().debug("> Error writing the leaderboard data to the client: {}", sent.error());
    } else {
        log().debug("> Done.");
    }
    finish(socket);
}

void Server::handle_submission(net::Socket& socket) {
    auto frame = socket.receive_exact(kNameFrameLength);
    if (!frame) {
        log().debug("> Failed to read name: {}", frame.error());
        reply(socket, kReplyNameMissing);
        return;
    }
    if (!valid_name_frame(frame.value())) {
        log().debug("> Invalid name format.");
        reply(socket, kReplyInvalidName);
        return;
    }
    LeaderboardEntry entry;
    for (int i = 0; i < 3; ++i) entry.name[i] = frame.value()[1 + i];
    log().debug("> Name {} is ok, listening for the run.", name_to_utf8(entry.name));

    std::vector<std::uint8_t> run;
    run.reserve(kRunInitialCapacity);
    std::uint8_t chunk[kRunChunk];
    for (;;) {
        auto received = socket.receive(chunk);
        if (!received) {
            log().error("> Error while receiving run: {}", received.error());
            reply(socket, kReplyConnectionIssue);
            return;
        }
        if (received.value() == 0) break;
        run.insert(run.end(), chunk, chunk + received.value());
        if (run.size() > kMaxRunBytes) {
            log().debug("> Client tried to upload over 1MB of run data, dropping connection.");
            reply(socket, kReplyNoSpam);
            return;
        }
    }

    log().debug("> Run received, deserializing.");
    const RunVerdict verdict = verify_run(run);
    if (verdict.outcome == RunOutcome::Undecodable) {
        log().debug("> Deserialization error: {}", verdict.error);
        reply(socket, verdict_reply(verdict.outcome));
        return;
    }
    log().debug("> Deserialization successful, updating leaderboards.");
    if (verdict.outcome == RunOutcome::MovesAfterDeath) {
        log().debug("> Got a run with moves after death, dropping.");
        reply(socket, verdict_reply(verdict.outcome));
        return;
    }
    log().debug("> Name: ['{}', '{}', '{}'], {} treasure, {} rounds.", static_cast<char>(entry.name[0]),
                static_cast<char>(entry.name[1]), static_cast<char>(entry.name[2]), verdict.treasure,
                verdict.round);
    if (verdict.outcome == RunOutcome::NotEnded) {
        log().debug("> Got a run that hadn't ended, dropping.");
        reply(socket, verdict_reply(verdict.outcome));
        return;
    }
    entry.treasure = verdict.treasure;
    if (verdict.outcome == RunOutcome::FoundTreasure) entry.rounds = verdict.round;
    entry.size = run.size();

    if (auto stored = store_.append(entry); !stored) {
        reply(socket, kReplyServerError);
        return;
    }
    reply(socket, verdict_reply(verdict.outcome));
}

void tune_allocator_for_replays() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

bool server_mode_requested(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && std::string_view(argv[i]) == "--leaderboard-server") return true;
    }
    return false;
}

int run_leaderboard_server() {
    auto port = port_from_environment();
    if (!port) {
        std::fprintf(stderr, "tolvane: leaderboard server: %s\n", port.error().c_str());
        return 1;
    }
    log().info("Starting up leaderboard server on 0.0.0.0:{}...", port.value());
    tune_allocator_for_replays();
    ServerConfig config;
    config.port = port.value();
    auto server = Server::bind(config);
    if (!server) {
        std::fprintf(stderr, "tolvane: leaderboard server: cannot listen on 0.0.0.0:%u: %s\n",
                     static_cast<unsigned>(port.value()), server.error().c_str());
        return 1;
    }
    server.value()->serve();
    return 0;
}

}  // namespace tolvane::leaderboard
