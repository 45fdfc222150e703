#include "leaderboard/server.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/pg_store.hpp"
#include "leaderboard/protocol.hpp"
#include "leaderboard/verdict_reply.hpp"
#include "leaderboard/server_address.hpp"
#include "leaderboard/table_store.hpp"
#include "base/diagnostics.hpp"
#include "base/durable_file.hpp"
#include "base/number_text.hpp"

namespace tolvane::leaderboard {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr int kBacklog = 128;
constexpr std::size_t kRunInitialCapacity = 10'000;
constexpr std::size_t kReadChunk = 64 * 1024;
// Descriptors the process needs besides its connections: the ones open at
// start, the store's file, a directory sync, and a margin.
constexpr std::size_t kSpareDescriptors = 16;
constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kWakeId = 1;

spdlog::logger& log() { return diagnostics::server(); }

bool valid_name_frame(const std::uint8_t* frame) {
    return frame[0] == '>' && frame[4] == '<' && is_name_character(frame[1]) && is_name_character(frame[2]) &&
           is_name_character(frame[3]);
}

std::string errno_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

std::size_t open_descriptor_count() {
    std::size_t count = 0;
    if (DIR* directory = ::opendir("/proc/self/fd")) {
        while (::readdir(directory) != nullptr) ++count;
        ::closedir(directory);
    }
    return count;  // counts ".", ".." and the listing's own descriptor: a little spare
}

// Replays yield the processor to the event loop: a table request must not wait
// for the core a replay holds.
void lower_this_thread_priority() {
    sched_param none{};
    [[maybe_unused]] const int batch = ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none);
    [[maybe_unused]] const int nice = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

// What a client is doing, in the order a connection goes through it.
enum class Stage {
    Marker,      // reading the 20-byte marker
    Name,        // reading the 5-byte name frame
    Run,         // reading the run record until the client's end of data
    Row,         // reading the entry of a kept run request until the client's end of data
    Fetching,    // the kept run is being read by the fetch worker
    Replaying,   // the run is queued for or in a replay worker
    Committing,  // the accepted run waits for the fsync that holds its line
    Sending,     // a reply or the table is being sent
    Draining,    // replied; reading and dropping what is left, for a while
};

struct Connection {
    int fd = -1;
    std::uint64_t id = 0;
    Stage stage = Stage::Marker;
    Clock::time_point deadline;       // the whole connection's
    Clock::time_point silent_after;   // the current wait's, moved by every byte
    bool registered = false;          // in the epoll set
    std::uint32_t interest = 0;       // the epoll events asked for
    std::uint8_t head[kMarkerLength + kNameFrameLength] = {};
    std::size_t head_filled = 0;
    std::shared_ptr<Bytes> run;
    LeaderboardEntry entry;
    // A kept run request's entry encoding; one byte past the longest entry
    // is enough to know the request is malformed.
    std::uint8_t row[kMaxKeptRunRequestBytes + 1] = {};
    std::size_t row_filled = 0;
    // The reply: a fixed text, a kept record, or the table snapshot, which the
    // connection shares and never copies.
    TableSnapshot table;
    std::shared_ptr<const Bytes> record;
    const std::uint8_t* out = nullptr;
    std::size_t out_size = 0;
    std::size_t out_sent = 0;
    bool waiting = false;  // in the list of connections without a complete request
    std::list<std::uint64_t>::iterator waiting_position;
    std::shared_ptr<std::atomic<bool>> cancelled;  // tells the workers the client has gone
};

struct ReplayJob {
    std::uint64_t id;
    std::shared_ptr<const Bytes> run;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

struct CommitJob {
    std::uint64_t id;
    LeaderboardEntry entry;
    std::shared_ptr<const Bytes> run;
};

struct FetchJob {
    std::uint64_t id;
    KeptRunRequest request;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

struct Completion {
    enum class Kind { Replayed, Committed, Fetched };
    std::uint64_t id;
    Kind kind;
    world::RunVerdict verdict;   // for a replay
    bool stored = false;  // for a commit
    std::shared_ptr<const Bytes> record;  // for a fetch: null when there is none
};

}  // namespace

struct Server::Impl {
    ServerConfig config;
    net::Listener listener;
    std::unique_ptr<Store> store;
    std::size_t max_connections = 0;
    int epoll_fd = -1;
    int wake_fd = -1;
    std::thread serve_thread;

    std::atomic<bool> stopping{false};
    std::mutex serving_mutex;
    std::condition_variable serving_changed;
    bool serving = false;

    // Owned by the event-loop thread.
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::list<std::uint64_t> waiting;  // no complete request yet, oldest first
    std::uint64_t next_id = 2;
    bool accepting = true;

    // Shared with the workers.
    std::mutex work_mutex;
    std::condition_variable work_ready;
    std::deque<ReplayJob> replays;
    std::vector<CommitJob> commits;
    bool workers_stop = false;
    std::vector<std::thread> workers;
    std::thread committer;
    // The second stage of a commit (the lines and their sync) runs on a thread
    // of its own while the committer takes the next batch through the first
    // (its records and their syncs), so the two waits for the disk overlap.
    // At most one prepared batch waits here for its lines.
    struct PreparedCommit {
        std::vector<CommitJob> jobs;
        std::vector<AcceptedRun> runs;
        PreparedBatch prepared;
    };
    std::optional<PreparedCommit> prepared_commit;
    std::condition_variable prepared_changed;
    std::thread line_writer;
    // Kept run requests have a thread of their own: a read of up to a
    // megabyte from a disk or a database must neither hold up the event loop
    // nor wait behind replays.
    std::deque<FetchJob> fetches;
    std::condition_variable fetch_ready;
    std::thread fetcher;

    std::mutex done_mutex;
    std::vector<Completion> done;

    ~Impl() {
        if (epoll_fd >= 0) ::close(epoll_fd);
        if (wake_fd >= 0) ::close(wake_fd);
    }

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }

    void post(Completion completion) {
        {
            std::lock_guard lock(done_mutex);
            done.push_back(std::move(completion));
        }
        wake();
    }

    // ------------------------------------------------------------ workers

    void replay_worker() {
        lower_this_thread_priority();
        for (;;) {
            ReplayJob job;
            {
                std::unique_lock lock(work_mutex);
                work_ready.wait(lock, [this] { return workers_stop || !replays.empty(); });
                if (workers_stop) return;
                job = std::move(replays.front());
                replays.pop_front();
            }
            if (job.cancelled->load()) continue;  // the client has gone: nobody wants the verdict
            post({job.id, Completion::Kind::Replayed, world::verify_run(*job.run), false, nullptr});
        }
    }

    // Group commit: every accepted run that arrived while the last batch was
    // on its way to the disk goes into the next one, so many clients share
    // each sync. A client hears "OK." only once its line is durable.
    void commit_worker() {
        for (;;) {
            PreparedCommit next;
            {
                std::unique_lock lock(work_mutex);
                work_ready.wait(lock, [this] { return workers_stop || !commits.empty(); });
                if (workers_stop) return;
                next.jobs.swap(commits);
            }
            for (const CommitJob& job : next.jobs) next.runs.push_back({job.entry, *job.run});
            auto prepared = store->prepare(next.runs);
            if (!prepared) {
                post_committed(next.jobs, false);
                continue;
            }
            next.prepared = prepared.value();
            {
                std::unique_lock lock(work_mutex);
                prepared_changed.wait(lock, [this] { return workers_stop || !prepared_commit; });
                // Stopping: the records kept so far lie past the rows, where
                // the next start removes them; nobody waits for an answer.
                if (workers_stop) return;
                prepared_commit = std::move(next);
            }
            prepared_changed.notify_all();
        }
    }

    void line_worker() {
        for (;;) {
            PreparedCommit batch;
            {
                std::unique_lock lock(work_mutex);
                prepared_changed.wait(lock, [this] { return workers_stop || prepared_commit; });
                if (workers_stop) return;
                batch = std::move(*prepared_commit);
                prepared_commit.reset();
            }
            prepared_changed.notify_all();
            const bool stored = static_cast<bool>(store->finish(batch.prepared, batch.runs));
            post_committed(batch.jobs, stored);
        }
    }

    void post_committed(const std::vector<CommitJob>& jobs, bool stored) {
        {
            std::lock_guard lock(done_mutex);
            for (const CommitJob& job : jobs) done.push_back({job.id, Completion::Kind::Committed, {}, stored, nullptr});
        }
        wake();
    }

    void fetch_worker() {
        for (;;) {
            FetchJob job;
            {
                std::unique_lock lock(work_mutex);
                fetch_ready.wait(lock, [this] { return workers_stop || !fetches.empty(); });
                if (workers_stop) return;
                job = std::move(fetches.front());
                fetches.pop_front();
            }
            if (job.cancelled->load()) continue;
            auto record = store->kept_run(job.request.entry, job.request.occurrence);
            Completion completion{job.id, Completion::Kind::Fetched, {}, false, nullptr};
            if (record) completion.record = std::make_shared<const Bytes>(std::move(*record));
            post(std::move(completion));
        }
    }

    void start_workers() {
        unsigned count = config.replay_workers;
        if (count == 0) count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { replay_worker(); });
        committer = std::thread([this] { commit_worker(); });
        line_writer = std::thread([this] { line_worker(); });
        fetcher = std::thread([this] { fetch_worker(); });
    }

    void stop_workers() {
        {
            std::lock_guard lock(work_mutex);
            workers_stop = true;
            replays.clear();
            fetches.clear();
        }
        work_ready.notify_all();
        fetch_ready.notify_all();
        prepared_changed.notify_all();
        if (fetcher.joinable()) fetcher.join();
        for (auto& worker : workers) worker.join();
        workers.clear();
        if (committer.joinable()) committer.join();
        if (line_writer.joinable()) line_writer.join();
    }

    // ------------------------------------------------------------ event loop

    // Asks for `events` on the connection; the first call adds it to the set.
    // False when that failed and the connection was closed.
    [[nodiscard]] bool watch(Connection& connection, std::uint32_t events) {
        if (connection.registered && connection.interest == events) return true;
        epoll_event event{};
        event.events = events;
        event.data.u64 = connection.id;
        if (::epoll_ctl(epoll_fd, connection.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd, &event) != 0) {
            if (connection.registered) return true;  // the old interest stands
            close_connection(connection.id);  // cannot be served
            return false;
        }
        connection.registered = true;
        connection.interest = events;
        return true;
    }

    void leave_waiting(Connection& connection) {
        if (!connection.waiting) return;
        waiting.erase(connection.waiting_position);
        connection.waiting = false;
    }

    void close_connection(std::uint64_t id) {
        auto found = connections.find(id);
        if (found == connections.end()) return;
        Connection& connection = *found->second;
        leave_waiting(connection);
        connection.cancelled->store(true);
        ::close(connection.fd);  // also takes it out of the epoll set
        connections.erase(found);
    }

    void accept_connections() {
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < 64; ++i) {
            const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE) {
                    // Out of descriptors despite the cap (other parts of the
                    // process hold some): stop accepting until the next sweep.
                    set_accepting(false);
                }
                return;
            }
            if (connections.size() >= max_connections) {
                if (waiting.empty()) {
                    ::close(fd);  // every open connection is being answered
                    continue;
                }
                // Full: the oldest connection still without a complete request
                // gives its place to the newcomer, so slow clients cannot lock
                // the others out. (The spare descriptors hold the newcomer meanwhile.)
                close_connection(waiting.front());
            }
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->id = next_id++;
            connection->deadline = now + config.deadline;
            connection->silent_after = now + config.io_timeout;
            connection->cancelled = std::make_shared<std::atomic<bool>>(false);
            if (log().should_log(spdlog::level::debug))
                log().debug("Client connected: {}", net::describe_socket(fd));
            waiting.push_back(connection->id);
            connection->waiting = true;
            connection->waiting_position = std::prev(waiting.end());
            const std::uint64_t id = connection->id;
            Connection& added = *connections.emplace(id, std::move(connection)).first->second;
            // A busy client has often sent its whole request by the time it is
            // accepted: read it now, and join the epoll set only if it must wait.
            on_readable(added);
            if (auto found = connections.find(id); found != connections.end() && !found->second->registered)
                [[maybe_unused]] const bool watched = watch(*found->second, EPOLLIN);
        }
    }

    void set_accepting(bool on) {
        if (accepting == on) return;
        accepting = on;
        epoll_event event{};
        event.events = on ? std::uint32_t{EPOLLIN} : 0u;
        event.data.u64 = kListenerId;
        ::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listener.fd(), &event);
    }

    // Sends what it can of the reply; once all is out, half-closes and drains.
    // Returns false when the connection was closed.
    bool send_some(Connection& connection) {
        while (connection.out_sent < connection.out_size) {
            ssize_t n;
            if (connection.table) {
                // The snapshot's pieces as they are, in one call.
                iovec pieces[64];
                msghdr message{};
                message.msg_iov = pieces;
                message.msg_iovlen = connection.table->gather(connection.out_sent, pieces);
                n = ::sendmsg(connection.fd, &message, MSG_NOSIGNAL);
            } else {
                n = ::send(connection.fd, connection.out + connection.out_sent,
                           connection.out_size - connection.out_sent, MSG_NOSIGNAL);
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return watch(connection, EPOLLOUT);
                if (connection.table)
                    log().debug("> Error writing the leaderboard data to the client: {}", errno_text(errno));
                close_connection(connection.id);
                return false;
            }
            connection.out_sent += static_cast<std::size_t>(n);
            connection.silent_after = Clock::now() + config.io_timeout;
        }
        if (connection.table) log().debug("> Done.");
        connection.table.reset();  // the snapshot is no longer needed by this connection
        connection.record.reset();
        // After replying, what the client still sends is read and dropped for
        // a short while: closing a socket with unread input resets the
        // connection, and the reset can destroy the reply before the client
        // has read it. The wait is bounded by time, not by bytes.
        if (::shutdown(connection.fd, SHUT_WR) != 0) {
            close_connection(connection.id);
            return false;
        }
        connection.stage = Stage::Draining;
        connection.silent_after = std::min(connection.deadline, Clock::now() + config.drain_timeout);
        if (!watch(connection, EPOLLIN)) return false;
        return drain(connection);
    }

    void reply(Connection& connection, std::string_view text) {
        leave_waiting(connection);
        connection.run.reset();
        connection.stage = Stage::Sending;
        connection.out = reinterpret_cast<const std::uint8_t*>(text.data());
        connection.out_size = text.size();
        connection.out_sent = 0;
        send_some(connection);
    }

    void send_table(Connection& connection) {
        leave_waiting(connection);
        connection.stage = Stage::Sending;
        connection.table = store->table();
        connection.out = nullptr;
        connection.out_size = connection.table->size();
        connection.out_sent = 0;
        send_some(connection);
    }

    bool drain(Connection& connection) {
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

    // The reply for a client that stopped sending (end of data, failure or
    // time-out) at its current stage.
    void ended_early(Connection& connection, std::string_view error) {
        switch (connection.stage) {
            case Stage::Marker:
                log().debug("Failed to read magic string: {}", error);
                reply(connection, kReplyMagicMissing);
                return;
            case Stage::Name:
                log().debug("> Failed to read name: {}", error);
                reply(connection, kReplyNameMissing);
                return;
            case Stage::Run:
                log().error("> Error while receiving run: {}", error);
                reply(connection, kReplyConnectionIssue);
                return;
            case Stage::Row:
                log().debug("> Failed to read the row of a kept run request: {}", error);
                close_connection(connection.id);
                return;
            default:
                close_connection(connection.id);
                return;
        }
    }

    void head_complete(Connection& connection) {
        if (connection.stage == Stage::Marker) {
            const std::string_view text(reinterpret_cast<const char*>(connection.head), kMarkerLength);
            if (text == kTableMarker) {
                log().debug("Client wants the leaderboards, sending them over.");
                send_table(connection);
                return;
            }
            if (text == kKeptRunMarker) {
                log().debug("Client wants a kept run, listening for its row.");
                connection.stage = Stage::Row;
                return;
            }
            if (text != kSubmitMarker) {
                log().debug("Client did not start with a valid string of bytes, dropping connection.");
                reply(connection, kReplyWrongMagic);
                return;
            }
            log().debug("Client wants to submit a new run, listening for a name.");
            connection.stage = Stage::Name;
            return;
        }
        const std::uint8_t* frame = connection.head + kMarkerLength;
        if (!valid_name_frame(frame)) {
            log().debug("> Invalid name format.");
            reply(connection, kReplyInvalidName);
            return;
        }
        for (int i = 0; i < 3; ++i) connection.entry.name[i] = frame[1 + i];
        log().debug("> Name {} is ok, listening for the run.", name_to_utf8(connection.entry.name));
        connection.stage = Stage::Run;
        connection.run = std::make_shared<Bytes>();
        connection.run->reserve(kRunInitialCapacity);
    }

    void run_complete(Connection& connection) {
        log().debug("> Run received, deserializing.");
        leave_waiting(connection);
        connection.stage = Stage::Replaying;
        if (!watch(connection, 0)) return;
        {
            std::lock_guard lock(work_mutex);
            replays.push_back({connection.id, connection.run, connection.cancelled});
        }
        work_ready.notify_all();
    }

    void row_complete(Connection& connection) {
        leave_waiting(connection);
        auto request = parse_kept_run_request(std::span(connection.row, connection.row_filled));
        if (!request) {
            log().debug("> The kept run request does not hold one row: {}", request.error());
            reply(connection, {});  // nothing: the client reads that as no kept run
            return;
        }
        log().debug("> Looking for the kept run of {} (occurrence {}).", describe_entry(request.value().entry),
                    request.value().occurrence);
        connection.stage = Stage::Fetching;
        if (!watch(connection, 0)) return;
        {
            std::lock_guard lock(work_mutex);
            fetches.push_back({connection.id, request.value(), connection.cancelled});
        }
        fetch_ready.notify_one();
    }

    void on_fetched(Connection& connection, std::shared_ptr<const Bytes> record) {
        if (!record) {
            log().debug("> No kept run for that row.");
            reply(connection, {});
            return;
        }
        log().debug("> Sending a kept run of {} bytes.", record->size());
        leave_waiting(connection);
        connection.stage = Stage::Sending;
        connection.record = std::move(record);
        connection.out = connection.record->data();
        connection.out_size = connection.record->size();
        connection.out_sent = 0;
        send_some(connection);
    }

    void on_readable(Connection& connection) {
        const Clock::time_point now = Clock::now();
        // A fair share per wake-up: a client uploading a large record waits
        // for the next round instead of holding up everybody else's requests.
        for (int reads = 0; reads < 4; ++reads) {
            std::uint8_t* into;
            std::size_t room;
            if (connection.stage == Stage::Marker || connection.stage == Stage::Name) {
                const std::size_t want = connection.stage == Stage::Marker ? kMarkerLength
                                                                          : kMarkerLength + kNameFrameLength;
                into = connection.head + connection.head_filled;
                room = want - connection.head_filled;
            } else if (connection.stage == Stage::Run) {
                Bytes& run = *connection.run;
                // Never more than one byte past the limit: that byte decides "No spam!".
                room = std::min(kReadChunk, kMaxRunBytes + 1 - run.size());
                run.resize(run.size() + room);
                into = run.data() + run.size() - room;
            } else if (connection.stage == Stage::Row) {
                into = connection.row + connection.row_filled;
                room = sizeof connection.row - connection.row_filled;
            } else if (connection.stage == Stage::Draining) {
                drain(connection);
                return;
            } else {
                return;
            }
            const ssize_t n = ::recv(connection.fd, into, room, 0);
            const int error = errno;
            if (connection.stage == Stage::Run) connection.run->resize(connection.run->size() - room + std::max<ssize_t>(n, 0));
            if (n < 0) {
                if (error == EINTR) continue;
                if (error == EAGAIN || error == EWOULDBLOCK) return;
                ended_early(connection, errno_text(error));
                return;
            }
            if (n == 0) {
                if (connection.stage == Stage::Run) run_complete(connection);
                else if (connection.stage == Stage::Row) row_complete(connection);
                else ended_early(connection, "failed to fill whole buffer: the peer ended its data");
                return;
            }
            connection.silent_after = now + config.io_timeout;
            if (connection.stage == Stage::Run) {
                if (connection.run->size() > kMaxRunBytes) {
                    log().debug("> Client tried to upload over 1MB of run data, dropping connection.");
                    reply(connection, kReplyNoSpam);
                    return;
                }
                continue;
            }
            if (connection.stage == Stage::Row) {
                connection.row_filled += static_cast<std::size_t>(n);
                if (connection.row_filled > kMaxKeptRunRequestBytes) {
                    log().debug("> A kept run request longer than any row, dropping.");
                    reply(connection, {});
                    return;
                }
                continue;
            }
            connection.head_filled += static_cast<std::size_t>(n);
            const std::size_t want =
                connection.stage == Stage::Marker ? kMarkerLength : kMarkerLength + kNameFrameLength;
            if (connection.head_filled == want) {
                const std::uint64_t id = connection.id;
                head_complete(connection);
                // A reply may have ended the connection already.
                if (!connections.contains(id)) return;
                if (connection.stage != Stage::Name && connection.stage != Stage::Run && connection.stage != Stage::Row)
                    return;
            }
        }
    }

    void on_replayed(Connection& connection, const world::RunVerdict& verdict) {
        if (verdict.outcome == world::RunOutcome::Undecodable) {
            log().debug("> Deserialization error: {}", verdict.error);
            reply(connection, verdict_reply(verdict.outcome));
            return;
        }
        log().debug("> Deserialization successful, updating leaderboards.");
        if (verdict.outcome == world::RunOutcome::MovesAfterDeath) {
            log().debug("> Got a run with moves after death, dropping.");
            reply(connection, verdict_reply(verdict.outcome));
            return;
        }
        const auto& name = connection.entry.name;
        log().debug("> Name: ['{}', '{}', '{}'], {} treasure, {} rounds.", static_cast<char>(name[0]),
                    static_cast<char>(name[1]), static_cast<char>(name[2]), verdict.treasure, verdict.round);
        if (verdict.outcome == world::RunOutcome::NotEnded) {
            log().debug("> Got a run that hadn't ended, dropping.");
            reply(connection, verdict_reply(verdict.outcome));
            return;
        }
        connection.entry.treasure = verdict.treasure;
        if (verdict.outcome == world::RunOutcome::FoundTreasure) connection.entry.rounds = verdict.round;
        connection.entry.size = connection.run->size();
        connection.stage = Stage::Committing;
        {
            std::lock_guard lock(work_mutex);
            commits.push_back({connection.id, connection.entry, connection.run});
        }
        work_ready.notify_all();
    }

    void take_completions() {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
        std::vector<Completion> finished;
        {
            std::lock_guard lock(done_mutex);
            finished.swap(done);
        }
        for (const Completion& completion : finished) {
            auto found = connections.find(completion.id);
            if (found == connections.end()) continue;  // the client went meanwhile
            Connection& connection = *found->second;
            switch (completion.kind) {
                case Completion::Kind::Replayed:
                    on_replayed(connection, completion.verdict);
                    break;
                case Completion::Kind::Committed:
                    reply(connection, completion.stored ? kReplyOk : kReplyServerError);
                    break;
                case Completion::Kind::Fetched:
                    on_fetched(connection, completion.record);
                    break;
            }
        }
    }

    void sweep(Clock::time_point now) {
        std::vector<std::uint64_t> expired;
        for (const auto& [id, connection] : connections) {
            const bool waits_on_client = connection->stage != Stage::Replaying &&
                                         connection->stage != Stage::Committing && connection->stage != Stage::Fetching;
            if (now >= connection->deadline || (waits_on_client && now >= connection->silent_after))
                expired.push_back(id);
        }
        for (const std::uint64_t id : expired) {
            auto found = connections.find(id);
            if (found == connections.end()) continue;
            ended_early(*found->second, errno_text(ETIMEDOUT));
        }
        set_accepting(true);
    }

    void loop() {
        const auto shortest = std::min({config.io_timeout, config.drain_timeout, config.deadline});
        const auto tick = std::clamp(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(100));
        Clock::time_point next_sweep = Clock::now() + tick;
        epoll_event events[256];
        while (!stopping.load()) {
            const int ready = ::epoll_wait(epoll_fd, events, 256, static_cast<int>(tick.count()));
            for (int i = 0; i < ready; ++i) {
                const std::uint64_t id = events[i].data.u64;
                if (id == kListenerId) {
                    accept_connections();
                    continue;
                }
                if (id == kWakeId) {
                    take_completions();
                    continue;
                }
                auto found = connections.find(id);
                if (found == connections.end()) continue;
                Connection& connection = *found->second;
                const std::uint32_t what = events[i].events;
                if (connection.stage == Stage::Sending && (what & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
                    send_some(connection);
                } else if (what & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
                    if (connection.stage == Stage::Replaying || connection.stage == Stage::Committing ||
                        connection.stage == Stage::Fetching) {
                        close_connection(id);  // only an error or a hang-up reaches these stages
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
        while (!connections.empty()) close_connection(connections.begin()->first);
    }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return impl_->listener.port(); }
std::size_t Server::max_connections() const { return impl_->max_connections; }

Result<std::unique_ptr<Store>> open_store(const ServerConfig& config) {
    if (!config.database.empty()) return open_pg_store(config.database);
    return open_csv_store(config.data_directory);
}

Result<std::unique_ptr<Server>> Server::bind(ServerConfig config) {
    auto store = open_store(config);
    if (!store) return Error{store.error()};
    return bind(std::move(config), std::move(store).value());
}

Result<std::unique_ptr<Server>> Server::bind(ServerConfig config, std::unique_ptr<Store> store) {
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);
    impl->store = std::move(store);
    auto listener = net::Listener::bind(impl->config.bind_address, impl->config.port, kBacklog);
    if (!listener) return Error{listener.error()};
    impl->listener = std::move(listener).value();

    rlimit files{};
    std::size_t cap = std::max<std::size_t>(impl->config.max_connections, 1);
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const std::size_t used = open_descriptor_count() + kSpareDescriptors + 2;  // + epoll and wake
        const std::size_t room = files.rlim_cur > used ? files.rlim_cur - used : 1;
        cap = std::min(cap, room);
    }
    impl->max_connections = cap;

    impl->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    impl->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl->epoll_fd < 0 || impl->wake_fd < 0) return Error{"epoll: " + errno_text(errno)};
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerId;
    if (::epoll_ctl(impl->epoll_fd, EPOLL_CTL_ADD, impl->listener.fd(), &event) != 0)
        return Error{"epoll: " + errno_text(errno)};
    event.data.u64 = kWakeId;
    if (::epoll_ctl(impl->epoll_fd, EPOLL_CTL_ADD, impl->wake_fd, &event) != 0)
        return Error{"epoll: " + errno_text(errno)};
    impl->start_workers();
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Result<std::unique_ptr<Server>> Server::start(ServerConfig config) {
    auto store = open_store(config);
    if (!store) return Error{store.error()};
    return start(std::move(config), std::move(store).value());
}

Result<std::unique_ptr<Server>> Server::start(ServerConfig config, std::unique_ptr<Store> store) {
    auto server = bind(std::move(config), std::move(store));
    if (!server) return server;
    Server* raw = server->get();
    raw->impl_->serve_thread = std::thread([raw] { raw->serve(); });
    return server;
}

void Server::serve() {
    {
        std::lock_guard lock(impl_->serving_mutex);
        if (impl_->stopping.load()) return;
        impl_->serving = true;
    }
    impl_->loop();
    std::lock_guard lock(impl_->serving_mutex);
    impl_->serving = false;
    impl_->serving_changed.notify_all();
}

void Server::stop() {
    if (impl_->stopping.exchange(true)) return;
    impl_->wake();
    if (impl_->serve_thread.joinable()) {
        impl_->serve_thread.join();
    } else {
        std::unique_lock lock(impl_->serving_mutex);
        impl_->serving_changed.wait(lock, [this] { return !impl_->serving; });
    }
    impl_->stop_workers();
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

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane: leaderboard server: %s\n", message.c_str());
    return 1;
}

// A whole number from 1 to `most` from the environment, or `fallback` when unset.
Result<std::uint64_t> count_setting(const char* name, std::uint64_t fallback, std::uint64_t most) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    const auto value = parse_decimal<std::uint64_t>(text, 1, most);
    if (!value) return Error{fmt::format("{}: \"{}\" is not a whole number from 1 to {}", name, text, most)};
    return *value;
}

}  // namespace

int run_leaderboard_server() {
    auto port = server_port_from_environment();
    if (!port) return fail(port.error());
    ServerConfig config;
    config.port = port.value();
    if (const char* bind = std::getenv("TOLVANE_LEADERBOARD_BIND"); bind != nullptr && *bind != '\0')
        config.bind_address = bind;
    const auto max_connections = count_setting("TOLVANE_LEADERBOARD_MAX_CONNECTIONS", 1024, 1'000'000);
    if (!max_connections) return fail(max_connections.error());
    config.max_connections = max_connections.value();
    const auto deadline = count_setting("TOLVANE_LEADERBOARD_DEADLINE_SECONDS", 120, 86'400);
    if (!deadline) return fail(deadline.error());
    config.deadline = std::chrono::seconds(deadline.value());
    if (const char* database = std::getenv("TOLVANE_LEADERBOARD_DATABASE"); database != nullptr && *database != '\0')
        config.database = database;
    log().info("Starting up leaderboard server on {}:{}...", config.bind_address, config.port);
    tune_allocator_for_replays();
    auto store = open_store(config);
    if (!store)
        return fail(fmt::format("cannot load the leaderboard{}: {}",
                                config.database.empty() ? "" : " from TOLVANE_LEADERBOARD_DATABASE", store.error()));
    auto server = Server::bind(config, std::move(store).value());
    if (!server) return fail(fmt::format("cannot listen on {}:{}: {}", config.bind_address, config.port, server.error()));
    if (const char* port_file = std::getenv("TOLVANE_LEADERBOARD_PORT_FILE"); port_file != nullptr && *port_file) {
        const std::string text = std::to_string(server.value()->port()) + "\n";
        const Bytes bytes(text.begin(), text.end());
        if (auto written = write_file_atomically(port_file, bytes); !written)
            return fail(fmt::format("TOLVANE_LEADERBOARD_PORT_FILE: {}", written.error()));
    }
    server.value()->serve();
    return 0;
}

}  // namespace tolvane::leaderboard
