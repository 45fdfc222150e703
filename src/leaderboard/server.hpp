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

#include "leaderboard/server_config.hpp"
#include "leaderboard/store.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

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
    // The HTTP port listened on; 0 when the configuration asks for none.
    std::uint16_t http_port() const;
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
// the replay. This keeps freed memory for reuse. Process-wide: called by the
// program's server mode (and by benchmarks that stand in for it).
void tune_allocator_for_replays();

}  // namespace tolvane::leaderboard
