#pragma once
// The leaderboard server: one thread per connection, each answering one request
// (a submission, verified by replaying the run, or a table request) and closing.
// Only the table store is shared; replays run outside its lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "leaderboard/net.hpp"
#include "leaderboard/table_store.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

struct ServerConfig {
    std::string bind_address = "0.0.0.0";
    std::uint16_t port = 8582;  // 0 picks a free port
    std::filesystem::path data_directory = ".";  // holds the CSV store
    // Silence on a connection longer than this ends it.
    std::chrono::milliseconds io_timeout{30'000};
};

class Server {
public:
    // Binds and listens (backlog 128); serve() then accepts.
    static Result<std::unique_ptr<Server>> bind(ServerConfig config);
    // bind, then serve on a background thread until stop().
    static Result<std::unique_ptr<Server>> start(ServerConfig config);

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    std::uint16_t port() const { return listener_.port(); }
    // Accepts connections on the calling thread until stop().
    void serve();
    // Stops accepting and waits for the connections being handled to finish.
    void stop();

private:
    explicit Server(ServerConfig config, net::Listener listener);
    void handle_connection(net::Socket socket);
    void handle_submission(net::Socket& socket);
    void handle_table_request(net::Socket& socket);
    void connection_ended();

    ServerConfig config_;
    net::Listener listener_;
    TableStore store_;
    std::thread accept_thread_;
    std::atomic<bool> stopping_{false};
    std::mutex active_mutex_;
    std::condition_variable active_changed_;
    std::size_t active_connections_ = 0;
};

// Every submission generates a run's four levels (about a megabyte) on a fresh
// thread; by default the allocator hands such blocks back to the system after
// each replay and the next one pays the page faults again, which costs more
// than the replay. This keeps freed memory for reuse. Process-wide: called by
// run_leaderboard_server (and by benchmarks that stand in for it).
void tune_allocator_for_replays();

// True when any argument, the program path included, is exactly
// "--leaderboard-server": the program then runs the server instead of the game.
bool server_mode_requested(int argc, const char* const* argv);

// The server mode of the program: 0.0.0.0, the port of TOLVANE_LEADERBOARD_PORT
// (default 8582), the CSV store in the working directory. Serves until the
// server is stopped and returns the process's exit status: 0, or 1 after a
// message on standard error when the port setting is bad or the port cannot
// be listened on.
int run_leaderboard_server();

}  // namespace tolvane::leaderboard
