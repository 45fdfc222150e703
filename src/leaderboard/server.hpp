#pragma once
// The leaderboard server: one event-loop thread serves every connection, each
// answering one request (a submission, verified by replaying the run, or a
// table request) and closing. Replays run on a small pool of lower-priority
// workers and accepted runs are written by one commit thread, so a table
// request never waits behind a replay or a disk.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "leaderboard/store.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

struct ServerConfig {
    std::string bind_address = "0.0.0.0";
    std::uint16_t port = 8582;  // 0 picks a free port
    std::filesystem::path data_directory = ".";  // holds the CSV store
    // Silence on a connection longer than this ends it.
    std::chrono::milliseconds io_timeout{30'000};
    // Open connections at most; kept below the process's open-file limit.
    std::size_t max_connections = 1024;
    // No connection lives longer than this, however it trickles its bytes.
    std::chrono::milliseconds deadline{120'000};
    // Replays at once; 0 means one per core.
    unsigned replay_workers = 0;
    // How long what a client still sends after its reply is read and dropped.
    std::chrono::milliseconds drain_timeout{1'000};
    // A PostgreSQL connection string: when set, the store is that database
    // and data_directory is not used.
    std::string database{};
};

class Server {
public:
    // Binds and listens (backlog 128) with the store of the configuration
    // (open_store), loaded now; serve() then accepts.
    static Result<std::unique_ptr<Server>> bind(ServerConfig config);
    static Result<std::unique_ptr<Server>> bind(ServerConfig config, std::unique_ptr<Store> store);
    // bind, then serve on a background thread until stop().
    static Result<std::unique_ptr<Server>> start(ServerConfig config);
    static Result<std::unique_ptr<Server>> start(ServerConfig config, std::unique_ptr<Store> store);

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    std::uint16_t port() const;
    // The connection cap in force: the setting, lowered to fit the open-file limit.
    std::size_t max_connections() const;
    // Serves connections on the calling thread until stop().
    void serve();
    // Stops serving, closes every connection and waits for the workers.
    void stop();

    struct Impl;

private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The store a configuration names: the database when config.database is set,
// else the CSV store of config.data_directory. Loaded now.
Result<std::unique_ptr<Store>> open_store(const ServerConfig& config);

// Every submission generates a run's four levels (about a megabyte); by
// default the allocator hands such blocks back to the system after each
// replay and the next one pays the page faults again, which costs more than
// the replay. This keeps freed memory for reuse. Process-wide: called by
// run_leaderboard_server (and by benchmarks that stand in for it).
void tune_allocator_for_replays();

// True when any argument, the program path included, is exactly
// "--leaderboard-server": the program then runs the server instead of the game.
bool server_mode_requested(int argc, const char* const* argv);

// The server mode of the program, set up from the environment:
// TOLVANE_LEADERBOARD_BIND (default 0.0.0.0), TOLVANE_LEADERBOARD_PORT (default
// 8582; 0 picks a free port), TOLVANE_LEADERBOARD_PORT_FILE (the bound port is
// written there once listening), TOLVANE_LEADERBOARD_MAX_CONNECTIONS (1024),
// TOLVANE_LEADERBOARD_DEADLINE_SECONDS (120), TOLVANE_LEADERBOARD_DATABASE (a
// PostgreSQL connection string; without it, the CSV store in the working
// directory). Serves until the server is stopped and returns the process's exit
// status: 0, or 1 after a message on standard error when a setting is bad, the
// store cannot be read (or the database reached, or its schema is of another
// version) or the port cannot be listened on.
int run_leaderboard_server();

}  // namespace tolvane::leaderboard
