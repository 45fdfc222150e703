#pragma once
// The server's event loop: one thread that accepts connections, reads their
// requests, hands each to its protocol state machine (connection_protocol.hpp)
// and the work it asks for to the run pipeline (run_pipeline.hpp), sends the
// replies, and ends connections that fall silent or outlive their deadline.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "leaderboard/connection_protocol.hpp"
#include "leaderboard/http_protocol.hpp"
#include "leaderboard/http_site.hpp"
#include "leaderboard/metrics.hpp"
#include "leaderboard/run_pipeline.hpp"
#include "leaderboard/server_config.hpp"
#include "leaderboard/store.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

class EventLoop {
public:
    // Watches `listener_fd` (a listening, non-blocking socket the caller
    // keeps open) and starts the pipeline's threads. At most `max_connections`
    // connections are open at once. `http_listener_fd`, when not -1, is a
    // second such socket whose connections speak HTTP; they share the cap,
    // the eviction and the time limits with the others.
    static Result<std::unique_ptr<EventLoop>> create(const ServerConfig& config, int listener_fd, Store& store,
                                                     std::size_t max_connections, int http_listener_fd = -1);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Serves until `stopping` is set (and wake() called), then closes every connection.
    void run(const std::atomic<bool>& stopping);
    // Makes run() look at its state at once; safe from any thread.
    void wake();
    // Stops the pipeline's threads; after run() has returned.
    void stop_work();

    struct Connection;

private:
    EventLoop(const ServerConfig& config, int listener_fd, Store& store, std::size_t max_connections,
              int http_listener_fd);
    enum class SendResult { Done, Waiting, Closed };

    [[nodiscard]] bool watch(Connection& connection, std::uint32_t events);
    void leave_waiting(Connection& connection);
    void close_connection(std::uint64_t id);
    void accept_connections(bool http);
    void enter_waiting(Connection& connection);
    void evict_one();
    // HTTP: what the connection does with a step of its protocol, up to the
    // first that must wait (for the client, the socket or a worker).
    void http_step(Connection& connection, HttpStep step);
    // Starts sending `response`; true when it went out whole and the
    // connection stays open for the next request.
    bool http_send(Connection& connection, SharedResponse response, bool close);
    SendResult http_send_some(Connection& connection);
    HttpStep http_next(Connection& connection);
    void http_respond(Connection& connection, SharedResponse response, bool close);
    bool finish_reply(Connection& connection);
    void set_accepting(bool on);
    bool send_some(Connection& connection);
    void send(Connection& connection, const std::uint8_t* bytes, std::size_t size);
    // `from_sealed_file`: from the snapshot's sealed file when it has one, else its chunks as they are.
    void send_table(Connection& connection, TableSnapshot table, bool from_sealed_file);
    bool drain(Connection& connection);
    void ended_early(Connection& connection, std::string_view error);
    void on_readable(Connection& connection);
    void take_outcomes();
    void sweep(std::chrono::steady_clock::time_point now);
    void act(Connection& connection, const ProtocolStep& step);
    std::string replay_source(int fd) const;

    const ServerConfig config_;
    const int listener_fd_;
    const int http_listener_fd_;
    Store& store_;
    const std::size_t max_connections_;
    int epoll_fd_ = -1;
    int wake_fd_ = -1;
    Metrics metrics_;
    std::unique_ptr<HttpSite> site_;  // with an HTTP listener only
    std::unique_ptr<RunPipeline> pipeline_;

    // Owned by the event-loop thread.
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::list<std::uint64_t> waiting_;  // no complete request yet, oldest first
    std::uint64_t next_id_ = 3;
    bool accepting_ = true;
};

}  // namespace tolvane::leaderboard
