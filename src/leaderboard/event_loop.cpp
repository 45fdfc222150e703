#include "leaderboard/event_loop.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/os_error.hpp"
#include "leaderboard/eviction.hpp"
#include "leaderboard/net.hpp"
#include "base/diagnostics.hpp"

namespace tolvane::leaderboard {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kWakeId = 1;
constexpr std::uint64_t kHttpListenerId = 2;

// What ends an HTTP response's head, after the shared part: the connection's own say.
constexpr std::string_view kKeepOpen = "\r\n";
constexpr std::string_view kKeepOpenHttp10 = "Connection: keep-alive\r\n\r\n";
constexpr std::string_view kCloseAfter = "Connection: close\r\n\r\n";

// A seed's table is sent from its sealed file only from this size on. A
// sealed file is made for each snapshot on its first reply, and making one
// (a new file and fresh pages for it) costs more than copying a small table
// into the socket; a seed's table is small and each is asked for now and
// then, while the whole table is asked for again and again between changes.
constexpr std::size_t kSealedSeedTableMinBytes = 256 * 1024;

}  // namespace

// What the loop does with a connection, in the order it goes through it.
enum class Phase {
    Request,   // the protocol has it: reading the request or waiting for its work
    Sending,   // a reply or the table is being sent
    Draining,  // replied; reading and dropping what is left, for a while
};

struct EventLoop::Connection {
    int fd = -1;
    std::uint64_t id = 0;
    Phase phase = Phase::Request;
    ConnectionProtocol protocol;
    std::unique_ptr<HttpProtocol> http;  // for a connection to the HTTP port, which speaks only HTTP
    std::size_t request_bytes = 0;       // received for the current request
    // An HTTP response being sent: shared, never copied; the connection adds
    // only the end of the head (`tail`). `close_after`: no next request.
    SharedResponse response;
    std::string_view tail;
    bool send_body = true;
    bool close_after = false;
    Clock::time_point deadline;      // the whole connection's
    Clock::time_point silent_after;  // the current wait's, moved by every byte
    bool registered = false;         // in the epoll set
    std::uint32_t interest = 0;      // the epoll events asked for
    // The reply: fixed bytes (a text, or a kept record the protocol holds), or
    // the table snapshot, which the connection shares and never copies.
    TableSnapshot table;
    bool from_sealed_file = false;  // the table is sent from its sealed file, if it has one
    const std::uint8_t* out = nullptr;
    std::size_t out_size = 0;
    std::size_t out_sent = 0;
    bool waiting = false;  // in the list of connections without a complete request
    std::list<std::uint64_t>::iterator waiting_position;
    std::shared_ptr<std::atomic<bool>> cancelled;  // tells the workers the client has gone

    // Neither reading its request nor answering it: its work is being done.
    bool working() const { return phase == Phase::Request && !(http ? http->reading() : protocol.reading()); }
    Metrics::Kind kind() const { return http ? Metrics::Kind::Http : Metrics::Kind::Tcp; }
};

EventLoop::EventLoop(const ServerConfig& config, int listener_fd, Store& store, std::size_t max_connections,
                     int http_listener_fd)
    : config_(config),
      listener_fd_(listener_fd),
      http_listener_fd_(http_listener_fd),
      store_(store),
      max_connections_(max_connections) {}

EventLoop::~EventLoop() {
    if (pipeline_) pipeline_->stop();
    for (auto& [id, connection] : connections_) ::close(connection->fd);
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

Result<std::unique_ptr<EventLoop>> EventLoop::create(const ServerConfig& config, int listener_fd, Store& store,
                                                     std::size_t max_connections, int http_listener_fd) {
    std::unique_ptr<EventLoop> loop(new EventLoop(config, listener_fd, store, max_connections, http_listener_fd));
    loop->epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    loop->wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->epoll_fd_ < 0 || loop->wake_fd_ < 0) return Error{"epoll: " + os_error_text(errno)};
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerId;
    if (::epoll_ctl(loop->epoll_fd_, EPOLL_CTL_ADD, listener_fd, &event) != 0)
        return Error{"epoll: " + os_error_text(errno)};
    event.data.u64 = kWakeId;
    if (::epoll_ctl(loop->epoll_fd_, EPOLL_CTL_ADD, loop->wake_fd_, &event) != 0)
        return Error{"epoll: " + os_error_text(errno)};
    if (http_listener_fd >= 0) {
        event.data.u64 = kHttpListenerId;
        if (::epoll_ctl(loop->epoll_fd_, EPOLL_CTL_ADD, http_listener_fd, &event) != 0)
            return Error{"epoll: " + os_error_text(errno)};
        loop->site_ = std::make_unique<HttpSite>(loop->config_, loop->metrics_, store.table(),
                                                 [&store](std::uint64_t seed) { return store.seed_table(seed); });
    }
    EventLoop* raw = loop.get();
    loop->pipeline_ =
        std::make_unique<RunPipeline>(store, config.replay_workers, [raw] { raw->wake(); }, config.replay_queue,
                                      &loop->metrics_);
    if (!loop->pipeline_->started()) return Error{loop->pipeline_->started().error()};
    return loop;
}

void EventLoop::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void EventLoop::stop_work() { pipeline_->stop(); }

// Asks for `events` on the connection; the first call adds it to the set.
// False when that failed and the connection was closed.
bool EventLoop::watch(Connection& connection, std::uint32_t events) {
    if (connection.registered && connection.interest == events) return true;
    epoll_event event{};
    event.events = events;
    event.data.u64 = connection.id;
    if (::epoll_ctl(epoll_fd_, connection.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd, &event) != 0) {
        if (connection.registered) return true;  // the old interest stands
        close_connection(connection.id);  // cannot be served
        return false;
    }
    connection.registered = true;
    connection.interest = events;
    return true;
}

void EventLoop::leave_waiting(Connection& connection) {
    if (!connection.waiting) return;
    waiting_.erase(connection.waiting_position);
    connection.waiting = false;
}

void EventLoop::close_connection(std::uint64_t id) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    leave_waiting(connection);
    connection.cancelled->store(true);
    metrics_.connection_closed(connection.kind());
    ::close(connection.fd);  // also takes it out of the epoll set
    connections_.erase(found);
}

void EventLoop::enter_waiting(Connection& connection) {
    if (connection.waiting) return;
    waiting_.push_back(connection.id);
    connection.waiting = true;
    connection.waiting_position = std::prev(waiting_.end());
}

// Full: a connection still without a complete request gives its place to the
// newcomer, so that slow clients cannot lock the others out (see eviction.hpp).
void EventLoop::evict_one() {
    // The waiting list is walked once in order; the picker asks for each index in turn.
    auto at = waiting_.begin();
    std::size_t at_index = 0;
    const auto received = [&](std::size_t index) {
        std::advance(at, static_cast<std::ptrdiff_t>(index - at_index));
        at_index = index;
        return connections_.at(*at)->request_bytes;
    };
    const auto victim = pick_eviction(waiting_.size(), received);
    if (!victim) return;
    metrics_.connection_evicted();
    close_connection(*std::next(waiting_.begin(), static_cast<std::ptrdiff_t>(*victim)));
}

void EventLoop::accept_connections(bool http) {
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < 64; ++i) {
        const int fd = ::accept4(http ? http_listener_fd_ : listener_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors despite the cap (other parts of the
                // process hold some): stop accepting until the next sweep.
                set_accepting(false);
            }
            return;
        }
        if (connections_.size() >= max_connections_) {
            if (waiting_.empty()) {
                ::close(fd);  // every open connection is being answered
                continue;
            }
            // (The spare descriptors hold the newcomer meanwhile.)
            evict_one();
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->id = next_id_++;
        if (http) {
            connection->http = std::make_unique<HttpProtocol>();
            // Responses go out in one piece each; nothing is gained by holding a last small segment back.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        metrics_.connection_opened(connection->kind());
        connection->deadline = now + config_.deadline;
        connection->silent_after = now + config_.io_timeout;
        connection->cancelled = std::make_shared<std::atomic<bool>>(false);
        if (diagnostics::server().should_log(spdlog::level::debug))
            diagnostics::server().debug("Client connected: {}", net::describe_socket(fd));
        const std::uint64_t id = connection->id;
        Connection& added = *connections_.emplace(id, std::move(connection)).first->second;
        enter_waiting(added);
        // A busy client has often sent its whole request by the time it is
        // accepted: read it now, and join the epoll set only if it must wait.
        on_readable(added);
        if (auto found = connections_.find(id); found != connections_.end() && !found->second->registered)
            [[maybe_unused]] const bool watched = watch(*found->second, EPOLLIN);
    }
}

void EventLoop::set_accepting(bool on) {
    if (accepting_ == on) return;
    accepting_ = on;
    epoll_event event{};
    event.events = on ? std::uint32_t{EPOLLIN} : 0u;
    event.data.u64 = kListenerId;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listener_fd_, &event);
    if (http_listener_fd_ >= 0) {
        event.data.u64 = kHttpListenerId;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, http_listener_fd_, &event);
    }
}

// Sends what it can of the reply; once all is out, half-closes and drains.
// Returns false when the connection was closed.
bool EventLoop::send_some(Connection& connection) {
    while (connection.out_sent < connection.out_size) {
        ssize_t n;
        if (connection.table && connection.from_sealed_file && connection.table->sealed_file() >= 0) {
            // From the snapshot's sealed file: the kernel passes its pages on.
            off_t offset = static_cast<off_t>(connection.out_sent);
            n = ::sendfile(connection.fd, connection.table->sealed_file(), &offset,
                           connection.out_size - connection.out_sent);
        } else if (connection.table) {
            // The snapshot's pieces as they are, in one call.
            iovec pieces[64];
            msghdr message{};
            message.msg_iov = pieces;
            message.msg_iovlen = connection.table->gather(connection.out_sent, pieces);
            n = ::sendmsg(connection.fd, &message, MSG_NOSIGNAL);
        } else {
            n = ::send(connection.fd, connection.out + connection.out_sent, connection.out_size - connection.out_sent,
                       MSG_NOSIGNAL);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return watch(connection, EPOLLOUT);
            if (connection.table)
                diagnostics::server().debug("> Error writing the leaderboard data to the client: {}", os_error_text(errno));
            close_connection(connection.id);
            return false;
        }
        connection.out_sent += static_cast<std::size_t>(n);
        connection.silent_after = Clock::now() + config_.io_timeout;
    }
    if (connection.table) diagnostics::server().debug("> Done.");
    connection.table.reset();  // the snapshot is no longer needed by this connection
    connection.protocol.release_reply();
    return finish_reply(connection);
}

// The reply is out and nothing more will be: half-close, then drain.
bool EventLoop::finish_reply(Connection& connection) {
    // After replying, what the client still sends is read and dropped for
    // a short while: closing a socket with unread input resets the
    // connection, and the reset can destroy the reply before the client
    // has read it. The wait is bounded by time, not by bytes.
    if (::shutdown(connection.fd, SHUT_WR) != 0) {
        close_connection(connection.id);
        return false;
    }
    connection.phase = Phase::Draining;
    connection.silent_after = std::min(connection.deadline, Clock::now() + config_.drain_timeout);
    if (!watch(connection, EPOLLIN)) return false;
    return drain(connection);
}

void EventLoop::send(Connection& connection, const std::uint8_t* bytes, std::size_t size) {
    leave_waiting(connection);
    connection.phase = Phase::Sending;
    connection.out = bytes;
    connection.out_size = size;
    connection.out_sent = 0;
    send_some(connection);
}

void EventLoop::send_table(Connection& connection, TableSnapshot table, bool from_sealed_file) {
    leave_waiting(connection);
    connection.phase = Phase::Sending;
    connection.table = std::move(table);
    connection.from_sealed_file = from_sealed_file;
    connection.out = nullptr;
    connection.out_size = connection.table->size();
    connection.out_sent = 0;
    send_some(connection);
}

bool EventLoop::drain(Connection& connection) {
    std::uint8_t chunk[16384];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        close_connection(connection.id);  // the client's end of data, or an error
        return false;
    }
    return true;  // more next round
}

// A client that stopped sending (failure or time-out): the protocol answers
// while the request is still being read; otherwise the connection just ends.
void EventLoop::ended_early(Connection& connection, std::string_view error) {
    if (connection.phase != Phase::Request || connection.http) {
        close_connection(connection.id);
        return;
    }
    act(connection, connection.protocol.failed(error));
}

void EventLoop::act(Connection& connection, const ProtocolStep& step) {
    switch (step.kind) {
        case ProtocolStep::Kind::Read:
            return;
        case ProtocolStep::Kind::Reply:
            metrics_.count_submission_reply(
                std::string_view(reinterpret_cast<const char*>(step.reply.data()), step.reply.size()));
            send(connection, step.reply.data(), step.reply.size());
            return;
        case ProtocolStep::Kind::SendTable:
            send_table(connection, store_.table(), true);
            return;
        case ProtocolStep::Kind::SendSeedTable: {
            TableSnapshot table = store_.seed_table(connection.protocol.seed());
            const bool large = table->size() >= kSealedSeedTableMinBytes;
            send_table(connection, std::move(table), large);
            return;
        }
        case ProtocolStep::Kind::Replay:
            leave_waiting(connection);
            if (!pipeline_->replay(connection.id, connection.protocol.run(), connection.cancelled,
                                   replay_source(connection.fd))) {
                act(connection, connection.protocol.not_queued());
                return;
            }
            // On failure the connection is closed, which cancels its replay.
            if (!watch(connection, 0)) return;
            return;
        case ProtocolStep::Kind::Commit:
            pipeline_->commit(connection.id, connection.protocol.entry(), connection.protocol.run());
            return;
        case ProtocolStep::Kind::Fetch:
            leave_waiting(connection);
            if (!watch(connection, 0)) return;
            pipeline_->fetch(connection.id, connection.protocol.entry(), connection.cancelled,
                             connection.protocol.occurrence());
            return;
        case ProtocolStep::Kind::Close:
            close_connection(connection.id);
            return;
    }
}

// The client's address without its port: the runs of one address share one
// turn in the replay queue, however many connections it opens.
std::string EventLoop::replay_source(int fd) const {
    if (config_.replay_source) return config_.replay_source(fd);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        return std::string(reinterpret_cast<const char*>(&in.sin_addr), sizeof in.sin_addr);
    }
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        return std::string(reinterpret_cast<const char*>(&in6.sin6_addr), sizeof in6.sin6_addr);
    }
    return {};
}

void EventLoop::on_readable(Connection& connection) {
    if (connection.phase == Phase::Draining) {
        drain(connection);
        return;
    }
    if (connection.phase != Phase::Request) return;
    const Clock::time_point now = Clock::now();
    if (connection.http) {
        for (int reads = 0; reads < 4 && connection.http->reading(); ++reads) {
            const std::span<std::uint8_t> into = connection.http->buffer();
            const ssize_t n = ::recv(connection.fd, into.data(), into.size(), 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                close_connection(connection.id);
                return;
            }
            if (n == 0) {
                http_step(connection, connection.http->end_of_input());
                return;
            }
            connection.silent_after = now + config_.io_timeout;
            connection.request_bytes += static_cast<std::size_t>(n);
            const HttpStep step = connection.http->received(static_cast<std::size_t>(n));
            if (step.kind != HttpStep::Kind::Read) {
                http_step(connection, step);
                return;
            }
        }
        return;
    }
    // A fair share per wake-up: a client uploading a large record waits
    // for the next round instead of holding up everybody else's requests.
    for (int reads = 0; reads < 4 && connection.protocol.reading(); ++reads) {
        const std::span<std::uint8_t> into = connection.protocol.buffer();
        const ssize_t n = ::recv(connection.fd, into.data(), into.size(), 0);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EAGAIN || error == EWOULDBLOCK) return;
            ended_early(connection, os_error_text(error));
            return;
        }
        if (n == 0) {
            act(connection, connection.protocol.end_of_input());
            return;
        }
        connection.silent_after = now + config_.io_timeout;
        connection.request_bytes += static_cast<std::size_t>(n);
        const ProtocolStep step = connection.protocol.received(static_cast<std::size_t>(n));
        if (step.kind != ProtocolStep::Kind::Read) {
            act(connection, step);
            return;
        }
    }
}

void EventLoop::take_outcomes() {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
    for (WorkOutcome& outcome : pipeline_->take_outcomes()) {
        auto found = connections_.find(outcome.id);
        if (found == connections_.end()) {  // the client went meanwhile
            if (outcome.kind == WorkOutcome::Kind::Committed && outcome.stored)
                diagnostics::server().info("A run was stored{} after its client had gone, without a reply.",
                           outcome.run_id ? fmt::format(" as run {}", *outcome.run_id) : std::string());
            continue;
        }
        Connection& connection = *found->second;
        switch (outcome.kind) {
            case WorkOutcome::Kind::Replayed:
                act(connection, connection.protocol.replayed(outcome.verdict, outcome.replay_time));
                break;
            case WorkOutcome::Kind::Committed:
                act(connection, connection.protocol.committed(outcome.stored, outcome.admission, outcome.run_id));
                break;
            case WorkOutcome::Kind::Fetched:
                if (connection.http) {
                    http_respond(connection,
                                 site_->fetched(connection.http->request(), outcome.asked_id, outcome.record,
                                                 outcome.accepted),
                                 !connection.http->request().keep_alive);
                } else {
                    act(connection, connection.protocol.fetched(std::move(outcome.record)));
                }
                break;
            case WorkOutcome::Kind::Removed:
                if (connection.http) {
                    if (!outcome.removal_error.empty())
                        diagnostics::server().error("A run could not be removed: {}", outcome.removal_error);
                    const Result<bool> removed = outcome.removal_error.empty() ? Result<bool>(outcome.stored)
                                                                               : Result<bool>(Error{outcome.removal_error});
                    http_respond(connection, site_->removed(removed), !connection.http->request().keep_alive);
                }
                break;
        }
    }
}

void EventLoop::sweep(std::chrono::steady_clock::time_point now) {
    std::vector<std::uint64_t> expired;
    for (const auto& [id, connection] : connections_) {
        if (now >= connection->deadline || (!connection->working() && now >= connection->silent_after))
            expired.push_back(id);
    }
    for (const std::uint64_t id : expired) {
        auto found = connections_.find(id);
        if (found == connections_.end()) continue;
        ended_early(*found->second, os_error_text(ETIMEDOUT));
    }
    set_accepting(true);
}

HttpStep EventLoop::http_next(Connection& connection) {
    // Each request has its own deadline and silence limit, as if it came on a connection of its own.
    const Clock::time_point now = Clock::now();
    connection.response.reset();
    connection.phase = Phase::Request;
    connection.deadline = now + config_.deadline;
    connection.silent_after = now + config_.io_timeout;
    const HttpStep step = connection.http->next();
    connection.request_bytes = connection.http->received_bytes();
    return step;
}

void EventLoop::http_step(Connection& connection, HttpStep step) {
    // Pipelined requests are answered one after the other in this loop; it
    // stops at the first that must wait.
    for (;;) {
        switch (step.kind) {
            case HttpStep::Kind::Read: {
                enter_waiting(connection);
                [[maybe_unused]] const bool watched = watch(connection, EPOLLIN);
                return;
            }
            case HttpStep::Kind::Close:
                close_connection(connection.id);
                return;
            case HttpStep::Kind::Refuse: {
                const std::string_view text = step.status == 431   ? "Request head too large.\n"
                                              : step.status == 413 ? "Request body too large.\n"
                                                                   : "Bad request.\n";
                leave_waiting(connection);
                http_send(connection, make_response(step.status, "text/plain; charset=utf-8", std::string(text)), true);
                return;
            }
            case HttpStep::Kind::Request: {
                leave_waiting(connection);
                const HttpRequest& request = connection.http->request();
                SiteAnswer answer = site_->answer(request, store_.table(), pipeline_->writable());
                switch (answer.kind) {
                    case SiteAnswer::Kind::Respond:
                        if (!http_send(connection, std::move(answer.response), !request.keep_alive)) return;
                        step = http_next(connection);
                        continue;
                    case SiteAnswer::Kind::FetchRecord:
                        if (!watch(connection, 0)) return;
                        pipeline_->fetch_by_id(connection.id, answer.run_id, connection.cancelled);
                        return;
                    case SiteAnswer::Kind::Remove:
                        if (!watch(connection, 0)) return;
                        pipeline_->remove(connection.id, answer.run_id);
                        return;
                }
                return;
            }
        }
    }
}

void EventLoop::http_respond(Connection& connection, SharedResponse response, bool close) {
    if (http_send(connection, std::move(response), close)) http_step(connection, http_next(connection));
}

bool EventLoop::http_send(Connection& connection, SharedResponse response, bool close) {
    metrics_.count_http_response(response->status);
    connection.phase = Phase::Sending;
    connection.close_after = close;
    const HttpRequest& request = connection.http->request();
    connection.tail = close ? kCloseAfter : request.http10 ? kKeepOpenHttp10 : kKeepOpen;
    connection.send_body = request.method != "HEAD";
    connection.response = std::move(response);
    connection.out_size = connection.response->head.size() + connection.tail.size() +
                          (connection.send_body ? connection.response->body.size() : 0);
    connection.out_sent = 0;
    return http_send_some(connection) == SendResult::Done;
}

// Sends what it can of the response, straight from the shared bytes.
EventLoop::SendResult EventLoop::http_send_some(Connection& connection) {
    const HttpResponse& response = *connection.response;
    while (connection.out_sent < connection.out_size) {
        iovec pieces[3];
        std::size_t count = 0;
        std::size_t skip = connection.out_sent;
        const auto take = [&](const char* data, std::size_t size) {
            if (skip >= size) {
                skip -= size;
                return;
            }
            pieces[count++] = iovec{const_cast<char*>(data + skip), size - skip};
            skip = 0;
        };
        take(response.head.data(), response.head.size());
        take(connection.tail.data(), connection.tail.size());
        if (connection.send_body) take(response.body.data(), response.body.size());
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = count;
        const ssize_t n = ::sendmsg(connection.fd, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return watch(connection, EPOLLOUT) ? SendResult::Waiting : SendResult::Closed;
            close_connection(connection.id);
            return SendResult::Closed;
        }
        connection.out_sent += static_cast<std::size_t>(n);
        connection.silent_after = Clock::now() + config_.io_timeout;
    }
    if (connection.close_after) {
        connection.response.reset();
        finish_reply(connection);
        return SendResult::Closed;
    }
    return SendResult::Done;
}

void EventLoop::run(const std::atomic<bool>& stopping) {
    const auto shortest = std::min({config_.io_timeout, config_.drain_timeout, config_.deadline});
    const auto tick = std::clamp(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(100));
    Clock::time_point next_sweep = Clock::now() + tick;
    epoll_event events[256];
    while (!stopping.load()) {
        const int ready = ::epoll_wait(epoll_fd_, events, 256, static_cast<int>(tick.count()));
        for (int i = 0; i < ready; ++i) {
            const std::uint64_t id = events[i].data.u64;
            if (id == kListenerId || id == kHttpListenerId) {
                accept_connections(id == kHttpListenerId);
                continue;
            }
            if (id == kWakeId) {
                take_outcomes();
                continue;
            }
            auto found = connections_.find(id);
            if (found == connections_.end()) continue;
            Connection& connection = *found->second;
            const std::uint32_t what = events[i].events;
            if (connection.phase == Phase::Sending && (what & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
                if (connection.http) {
                    if (http_send_some(connection) == SendResult::Done) http_step(connection, http_next(connection));
                } else {
                    send_some(connection);
                }
            } else if (what & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
                if (connection.working()) {
                    close_connection(id);  // only an error or a hang-up reaches a connection at work
                } else {
                    on_readable(connection);
                }
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= next_sweep) {
            sweep(now);
            next_sweep = now + tick;
        }
    }
    while (!connections_.empty()) close_connection(connections_.begin()->first);
}

}  // namespace tolvane::leaderboard
