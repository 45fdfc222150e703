#pragma once
// One connection's request, from its first byte to its answer, without a
// socket: the bytes a client sends go in, and out comes what the server must
// do next (read on, send a reply, send the table, replay the run, store it,
// fetch a kept run, or close). The work a step asks for is done elsewhere and
// its outcome handed back (replayed, committed, fetched), which gives the
// next step. The event loop owns the sockets, the timers and the workers.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/protocol.hpp"
#include "leaderboard/seed_index.hpp"
#include "leaderboard/verdict_reply.hpp"
#include "world/run_verification.hpp"

namespace tolvane::leaderboard {

// What the connection must do next.
struct ProtocolStep {
    enum class Kind {
        Read,       // the request is not complete: read on
        Reply,      // send `reply`, and no more: the answer is complete
        SendTable,  // send the current table: the answer is complete
        SendSeedTable,  // send the current rows of seed(): the answer is complete
        Replay,     // verify the run (ConnectionProtocol::run) and call replayed()
        Commit,     // store entry() with run() and call committed()
        Fetch,      // look up the kept run of entry() and call fetched()
        Close,      // close without a reply
    };
    Kind kind = Kind::Read;
    // For Reply: a fixed text, or a kept record the protocol holds on to.
    // May be empty: a kept run request without a run is answered by nothing.
    std::span<const std::uint8_t> reply;
};

class ConnectionProtocol {
public:
    // The most the first read of a request takes: a marker and a seed.
    static constexpr std::size_t kFirstReadBytes = kMarkerLength + kSeedBytes;

    enum class Stage {
        Marker,      // reading the 20-byte marker
        Name,        // reading the 5-byte name frame
        Run,         // reading the run record until the client's end of data
        Row,         // reading the entry of a kept run request until the client's end of data
        Seed,        // reading the 8-byte seed of a seed table request
        Replaying,   // waiting for replayed()
        Committing,  // waiting for committed()
        Fetching,    // waiting for fetched()
        Answered,    // a reply, the table or a close was the last step
    };

    ConnectionProtocol() = default;
    ConnectionProtocol(const ConnectionProtocol&) = delete;
    ConnectionProtocol& operator=(const ConnectionProtocol&) = delete;

    Stage stage() const { return stage_; }
    // True while the request is incomplete: the connection waits on its client.
    bool reading() const;

    // Where the next bytes received go, while reading(). Never longer than
    // what decides the next step: the name frame, one byte past the longest
    // run or the longest row; but the first read may take up to
    // kFirstReadBytes, a seed table request whole, so that the shortest
    // requests come in one read. Bytes past the marker go on as if received
    // after it: where the marker alone decides the answer (a table request, a
    // wrong marker), they are dropped, as the bytes after any request are.
    // Call received, end_of_input or failed before asking again.
    std::span<std::uint8_t> buffer();
    // `count` bytes (at least one) were received into buffer().
    ProtocolStep received(std::size_t count);
    // The client ended its data.
    ProtocolStep end_of_input();
    // Reading failed or the client fell silent too long; `error` says how (for
    // the log). Also what a connection past its deadline hears.
    ProtocolStep failed(std::string_view error);
    // received() over `bytes` as they would come from a socket, up to the
    // first step that is not Read. Bytes past that step are not read.
    ProtocolStep feed(std::span<const std::uint8_t> bytes);

    // The outcomes of the work the steps asked for. `replay_time` and
    // `run_id` (the id the store gave an accepted run, when it says) only go
    // into the info-level record every submitted run ends with.
    ProtocolStep replayed(const world::RunVerdict& verdict,
                          std::chrono::microseconds replay_time = std::chrono::microseconds{0});
    // `stored`: the store did its part; `admission` says what it made of the run.
    ProtocolStep committed(bool stored, Admission admission = Admission::Stored,
                           std::optional<std::uint64_t> run_id = std::nullopt);
    // The replay queue refused the run (it is full, or full for this client):
    // "Server error." at once rather than a wait the client would give up on.
    ProtocolStep not_queued();
    // `record` is null when there is no kept run for the row.
    ProtocolStep fetched(std::shared_ptr<const std::vector<std::uint8_t>> record);

    // The reply has been sent: the kept record it pointed into may go.
    void release_reply();

    // The run record received (for Replay and Commit); shared with the workers.
    const std::shared_ptr<std::vector<std::uint8_t>>& run() const { return run_; }
    // The submitted entry once the run is replayed (for Commit), or the row
    // of a kept run request (for Fetch).
    const LeaderboardEntry& entry() const { return entry_; }
    // Which of the rows equal to entry() a kept run request means (0: the first).
    std::uint64_t occurrence() const { return occurrence_; }
    // The seed a seed table request asks for (for SendSeedTable).
    std::uint64_t seed() const { return seed_; }

private:
    ProtocolStep reply(std::string_view text);
    ProtocolStep reply(std::span<const std::uint8_t> bytes);
    ProtocolStep marker_complete();
    ProtocolStep head_complete();
    ProtocolStep run_complete();
    ProtocolStep row_complete();
    // Replies `text` to a submitted run and says so in an info-level record.
    ProtocolStep answer_run(std::string_view text, std::string_view what);
    ProtocolStep seed_complete();
    // Gives back the part of the run's buffer that no bytes were received into.
    void settle_run(std::size_t count);

    Stage stage_ = Stage::Marker;
    // The marker, then the name frame (the first read may put other bytes there).
    std::array<std::uint8_t, std::max(kFirstReadBytes, kMarkerLength + kNameFrameLength)> head_{};
    std::size_t head_filled_ = 0;
    std::shared_ptr<std::vector<std::uint8_t>> run_;
    std::size_t run_room_ = 0;  // bytes of run_ handed out by buffer() and not yet settled
    // A kept run request's entry encoding and occurrence; one byte past the
    // longest request is enough to know the request is malformed.
    std::array<std::uint8_t, kMaxKeptRunRequestBytes + 1> row_{};
    std::size_t row_filled_ = 0;
    // A seed table request's seed.
    std::array<std::uint8_t, kSeedBytes> seed_bytes_{};
    std::size_t seed_filled_ = 0;
    std::uint64_t seed_ = 0;
    LeaderboardEntry entry_;
    std::uint64_t occurrence_ = 0;
    // The replay's verdict and duration, for the record of the run's end.
    std::optional<world::RunVerdict> verdict_;
    std::chrono::microseconds replay_time_{0};
    std::shared_ptr<const std::vector<std::uint8_t>> record_;  // the kept run being sent
};

}  // namespace tolvane::leaderboard
