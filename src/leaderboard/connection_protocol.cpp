/*
 * Steps one connection through its stages without touching the network: methods that move it on
 * return a ProtocolStep telling the caller what to do next. Incoming bytes are written into
 * buffer() and counted by received(), or copied in by feed(); end_of_input() and failed() report
 * how the data stopped. The marker picks the path: the table is sent at once, a seed or a kept
 * run's row is read first, and a submission passes through name, run, replay and commit. Outcomes
 * of that outside work come back through replayed(), not_queued(), committed() and fetched(), each
 * of which acts only in the stage that waits for it.
 */
#include "leaderboard/connection_protocol.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/diagnostics.hpp"

namespace tolvane::leaderboard {

namespace {

// Enough for most runs at once; larger ones grow as they arrive.
constexpr std::size_t kRunInitialCapacity = 10'000;
// A run arrives in pieces of at most this much.
constexpr std::size_t kReadChunk = 64 * 1024;

spdlog::logger& log() { return diagnostics::server(); }

// Reads frame[0] to frame[4], so the caller must have all five bytes: '>', three name characters,
// '<'.
bool valid_name_frame(const std::uint8_t* frame) {
    return frame[0] == '>' && frame[4] == '<' && is_name_character(frame[1]) && is_name_character(frame[2]) &&
           is_name_character(frame[3]);
}

ProtocolStep read_on() { return {ProtocolStep::Kind::Read, {}}; }

}  // namespace

// The stages listed here are the ones for which buffer() has room to offer; in the others it
// returns an empty span, and feed() stops.
bool ConnectionProtocol::reading() const {
    return stage_ == Stage::Marker || stage_ == Stage::Name || stage_ == Stage::Run || stage_ == Stage::Row ||
           stage_ == Stage::Seed;
}

std::span<std::uint8_t> ConnectionProtocol::buffer() {
    switch (stage_) {
        case Stage::Marker:
        case Stage::Name: {
            // The marker's read may take bytes beyond the marker, which marker_complete() passes
            // on. The name's read stops exactly at the end of its frame, so no run bytes land in
            // head_.
            const std::size_t want = stage_ == Stage::Marker ? kFirstReadBytes : kMarkerLength + kNameFrameLength;
            return std::span(head_).subspan(head_filled_, want - head_filled_);
        }
        case Stage::Run: {
            // Drops room handed out earlier but never reported as filled; otherwise its zero bytes
            // would stay in the record as if they had been received.
            settle_run(0);
            std::vector<std::uint8_t>& run = *run_;
            // Never more than one byte past the limit: that byte decides "No spam!".
            run_room_ = std::min(kReadChunk, kMaxRunBytes + 1 - run.size());
            // The record's room doubles as it grows, but never past what the
            // largest record may hold: a record near the limit would otherwise
            // keep up to as much again in spare room (depending on how its
            // bytes arrived), which waits with it in the replay queue and
            // counts against its client's share of that queue.
            if (run.size() + run_room_ > run.capacity())
                run.reserve(std::min(kMaxRunBytes + 1, std::max(2 * run.capacity(), run.size() + run_room_)));
            // The record is enlarged before its bytes exist, and run_room_ remembers by how much
            // until settle_run() cuts off the unused part. The span is taken after the resize,
            // since growing may move the storage; a span from an earlier call must not be used any
            // more.
            run.resize(run.size() + run_room_);
            return std::span(run).subspan(run.size() - run_room_);
        }
        case Stage::Row:
            return std::span(row_).subspan(row_filled_);
        case Stage::Seed:
            return std::span(seed_bytes_).subspan(seed_filled_, kSeedBytes - seed_filled_);
        default:
            return {};
    }
}

// Keeps `count` bytes of the room buffer() added and removes the rest. With 100 bytes held, 65,536
// of room and 10 received, the size goes from 65,636 to 65,636 - 65,536 + 10 = 110. Without open
// room it does nothing, so it can be called in any stage, even when there is no run.
void ConnectionProtocol::settle_run(std::size_t count) {
    if (run_room_ == 0) return;
    run_->resize(run_->size() - run_room_ + std::min(count, run_room_));
    run_room_ = 0;
}

// `count` is the number of bytes written at the start of the last buffer() span, and must not
// exceed that span's size.
ProtocolStep ConnectionProtocol::received(std::size_t count) {
    switch (stage_) {
        case Stage::Run:
            settle_run(count);
            // A run of exactly kMaxRunBytes passes; the one extra byte buffer() leaves room for is
            // what shows that more was coming.
            if (run_->size() > kMaxRunBytes) {
                log().debug("> Client tried to upload over 1MB of run data, dropping connection.");
                return answer_run(kReplyNoSpam, "over the size limit, not replayed");
            }
            return read_on();
        case Stage::Row:
            // A row has no length of its own, so it is complete only at the end of input; here
            // only its size is checked.
            row_filled_ += count;
            if (row_filled_ > kMaxKeptRunRequestBytes) {
                log().debug("> A kept run request longer than any row, dropping.");
                return reply(std::string_view{});
            }
            return read_on();
        case Stage::Seed:
            // Answered once the seed is in, like a table request: what follows is ignored.
            seed_filled_ += count;
            if (seed_filled_ == kSeedBytes) return seed_complete();
            return read_on();
        case Stage::Marker:
            head_filled_ += count;
            if (head_filled_ < kMarkerLength) return read_on();
            return marker_complete();
        case Stage::Name:
            head_filled_ += count;
            // Equality is enough because buffer() never offers space past the frame.
            if (head_filled_ == kMarkerLength + kNameFrameLength) return head_complete();
            return read_on();
        default:
            return read_on();
    }
}

// For a run and a row the end of the data is the normal finish, as neither announces its length. A
// seed that ends early is turned away by seed_complete(), while a marker or name cut short counts
// as a failed read.
ProtocolStep ConnectionProtocol::end_of_input() {
    settle_run(0);
    switch (stage_) {
        case Stage::Run:
            return run_complete();
        case Stage::Row:
            return row_complete();
        case Stage::Seed:
            return seed_complete();
        default:
            return failed("failed to fill whole buffer: the peer ended its data");
    }
}

// A broken marker, name or run still gets a reply text; every other stage ends in a Close with
// nothing sent.
ProtocolStep ConnectionProtocol::failed(std::string_view error) {
    settle_run(0);
    switch (stage_) {
        case Stage::Marker:
            log().debug("Failed to read magic string: {}", error);
            return reply(kReplyMagicMissing);
        case Stage::Name:
            log().debug("> Failed to read name: {}", error);
            return reply(kReplyNameMissing);
        case Stage::Run:
            log().error("> Error while receiving run: {}", error);
            return answer_run(kReplyConnectionIssue, "not received whole");
        case Stage::Row:
            log().debug("> Failed to read the row of a kept run request: {}", error);
            break;
        case Stage::Seed:
            log().debug("> Failed to read the seed of a seed table request: {}", error);
            break;
        default:
            break;
    }
    // Leaving the stage here makes a replay, commit or fetch result that arrives later get only a
    // Close. Only this object's share of the run is released; another holder of the shared pointer
    // keeps the bytes.
    stage_ = Stage::Answered;
    run_.reset();
    return {ProtocolStep::Kind::Close, {}};
}

ProtocolStep ConnectionProtocol::feed(std::span<const std::uint8_t> bytes) {
    ProtocolStep step = read_on();
    // One piece of input can span several stages, so the buffer is asked for anew each time round.
    // Bytes left over once a step other than Read comes up are dropped.
    while (!bytes.empty() && reading()) {
        const std::span<std::uint8_t> into = buffer();
        const std::size_t count = std::min(into.size(), bytes.size());
        std::memcpy(into.data(), bytes.data(), count);
        bytes = bytes.subspan(count);
        step = received(count);
        if (step.kind != ProtocolStep::Kind::Read) return step;
    }
    return step;
}

ProtocolStep ConnectionProtocol::reply(std::string_view text) {
    return reply(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The step refers to the caller's bytes, which therefore have to outlive this call; fetched()
// keeps its record in record_ for that reason.
ProtocolStep ConnectionProtocol::reply(std::span<const std::uint8_t> bytes) {
    stage_ = Stage::Answered;
    run_.reset();  // a refused or stored run is not needed any more
    return {ProtocolStep::Kind::Reply, bytes};
}

ProtocolStep ConnectionProtocol::marker_complete() {
    // What the first read took past the marker is handed on to the stage the
    // marker leads to, as if it came in a read of its own.
    std::array<std::uint8_t, kFirstReadBytes - kMarkerLength> after{};
    const std::size_t after_count = head_filled_ - kMarkerLength;
    // The copy is needed because the name stage's buffer starts at this same place in head_, so
    // feeding straight from there would copy the bytes onto themselves.
    std::memcpy(after.data(), head_.data() + kMarkerLength, after_count);
    head_filled_ = kMarkerLength;
    const ProtocolStep step = head_complete();
    // A marker that already settles the answer, such as a table request or an unknown marker,
    // makes the bytes after it irrelevant.
    if (step.kind != ProtocolStep::Kind::Read || after_count == 0) return step;
    return feed(std::span<const std::uint8_t>(after.data(), after_count));
}

// Serves both parts of the head: in the marker stage it chooses the path, otherwise it checks the
// name frame that follows the marker.
ProtocolStep ConnectionProtocol::head_complete() {
    if (stage_ == Stage::Marker) {
        const std::string_view text(reinterpret_cast<const char*>(head_.data()), kMarkerLength);
        if (text == kTableMarker) {
            log().debug("Client wants the leaderboards, sending them over.");
            stage_ = Stage::Answered;
            return {ProtocolStep::Kind::SendTable, {}};
        }
        if (text == kSeedTableMarker) {
            log().debug("Client wants the table of a seed, listening for the seed.");
            stage_ = Stage::Seed;
            return read_on();
        }
        if (text == kKeptRunMarker) {
            log().debug("Client wants a kept run, listening for its row.");
            stage_ = Stage::Row;
            return read_on();
        }
        if (text != kSubmitMarker) {
            log().debug("Client did not start with a valid string of bytes, dropping connection.");
            return reply(kReplyWrongMagic);
        }
        log().debug("Client wants to submit a new run, listening for a name.");
        stage_ = Stage::Name;
        return read_on();
    }
    const std::uint8_t* frame = head_.data() + kMarkerLength;
    if (!valid_name_frame(frame)) {
        log().debug("> Invalid name format.");
        return reply(kReplyInvalidName);
    }
    for (int i = 0; i < 3; ++i) entry_.name[i] = frame[1 + i];
    log().debug("> Name {} is ok, listening for the run.", name_to_utf8(entry_.name));
    stage_ = Stage::Run;
    // The run is created only once the name is valid; the Run stage's code uses run_ without
    // checking it for null.
    run_ = std::make_shared<std::vector<std::uint8_t>>();
    run_->reserve(kRunInitialCapacity);
    return read_on();
}

// An empty run gets here too and is left to the replay to judge. The stage then waits for
// replayed() or not_queued().
ProtocolStep ConnectionProtocol::run_complete() {
    log().debug("> Run received, deserializing.");
    stage_ = Stage::Replaying;
    return {ProtocolStep::Kind::Replay, {}};
}

ProtocolStep ConnectionProtocol::row_complete() {
    auto request = parse_kept_run_request(std::span(row_.data(), row_filled_));
    if (!request) {
        log().debug("> The kept run request does not hold one row: {}", request.error());
        return reply(std::string_view{});  // nothing: the client reads that as no kept run
    }
    // The entry comes from the request rather than from a name frame, and together with the
    // occurrence it identifies the run to fetch.
    entry_ = request.value().entry;
    occurrence_ = request.value().occurrence;
    log().debug("> Looking for the kept run of {} (occurrence {}).", describe_entry(entry_), occurrence_);
    stage_ = Stage::Fetching;
    return {ProtocolStep::Kind::Fetch, {}};
}

ProtocolStep ConnectionProtocol::seed_complete() {
    // Reached with fewer bytes when the input ended early; received() calls this only with the
    // full count.
    if (seed_filled_ != kSeedBytes) {
        log().debug("> A seed table request with {} byte(s) of seed instead of {}, dropping.", seed_filled_,
                    kSeedBytes);
        return reply(std::string_view{});  // nothing, as for a malformed kept run request
    }
    seed_ = 0;
    // The lowest byte comes first: bytes 1, 2 and then six zeros give 1 + 2 * 256 = 513. Widening
    // before the shift matters, since shifting an int by up to 56 bits would be undefined.
    for (std::size_t i = 0; i < kSeedBytes; ++i) seed_ |= std::uint64_t{seed_bytes_[i]} << (8 * i);
    log().debug("Client wants the table of seed {}, sending it over.", seed_);
    stage_ = Stage::Answered;
    return {ProtocolStep::Kind::SendSeedTable, {}};
}

// Turns the replay's verdict into a refusal or a Commit. Treasure and rounds are taken from the
// verdict, so the table holds what the replay found and not what a client claims.
ProtocolStep ConnectionProtocol::replayed(const world::RunVerdict& verdict, std::chrono::microseconds replay_time) {
    if (stage_ != Stage::Replaying) return {ProtocolStep::Kind::Close, {}};
    // Stored before any outcome is checked, because answer_run() chooses its log line by the
    // verdict, also for refusals.
    verdict_ = verdict;
    replay_time_ = replay_time;
    if (verdict.outcome == world::RunOutcome::Undecodable) {
        log().debug("> Deserialization error: {}", verdict.error);
        return answer_run(verdict_reply(verdict.outcome), "does not decode");
    }
    log().debug("> Deserialization successful, updating leaderboards.");
    if (verdict.outcome == world::RunOutcome::MovesAfterDeath) {
        log().debug("> Got a run with moves after death, dropping.");
        return answer_run(verdict_reply(verdict.outcome), "moves after death");
    }
    const auto& name = entry_.name;
    log().debug("> Name: ['{}', '{}', '{}'], {} treasure, {} rounds.", static_cast<char>(name[0]),
                static_cast<char>(name[1]), static_cast<char>(name[2]), verdict.treasure, verdict.round);
    if (verdict.outcome == world::RunOutcome::NotEnded) {
        log().debug("> Got a run that hadn't ended, dropping.");
        return answer_run(verdict_reply(verdict.outcome), "not ended");
    }
    entry_.treasure = verdict.treasure;
    // Rounds are set only for a run that found the treasure; for other ended runs the field is
    // left as it was.
    if (verdict.outcome == world::RunOutcome::FoundTreasure) entry_.rounds = verdict.round;
    entry_.size = run_->size();
    stage_ = Stage::Committing;
    return {ProtocolStep::Kind::Commit, {}};
}

// `run_id` only affects the log line. When `stored` is false, `admission` is not looked at.
ProtocolStep ConnectionProtocol::committed(bool stored, Admission admission, std::optional<std::uint64_t> run_id) {
    if (stage_ != Stage::Committing) return {ProtocolStep::Kind::Close, {}};
    if (!stored) return answer_run(kReplyServerError, "could not be stored");
    switch (admission) {
        case Admission::Stored:
            return answer_run(kReplyOk, run_id ? fmt::format("stored as run {}", *run_id) : std::string("stored"));
        case Admission::AlreadyStored:
            // The same player sending the same run again (a retry after a
            // lost answer): it is on the table already.
            return answer_run(kReplyOk, "on the table already under the same name");
        case Admission::Copy:
            return answer_run(kReplyNotYourRun, "refused as a copy of another player's run of its seed");
    }
    // Reached only if `admission` holds none of the values handled above.
    return answer_run(kReplyServerError, "could not be stored");
}

ProtocolStep ConnectionProtocol::not_queued() {
    if (stage_ != Stage::Replaying) return {ProtocolStep::Kind::Close, {}};
    return answer_run(kReplyServerError, "not replayed: the replay queue is full");
}

// Logs one summary line for a submission and then replies. The order matters: reply() releases
// run_, whose size the line may show. `what` goes only to the log, `text` also to the client.
ProtocolStep ConnectionProtocol::answer_run(std::string_view text, std::string_view what) {
    if (log().should_log(spdlog::level::info)) {
        const std::string name = name_to_utf8(entry_.name);
        if (verdict_ && verdict_->outcome != world::RunOutcome::Undecodable) {
            // The time is kept in microseconds, so 1,500 is logged as 1.5 ms.
            log().info("Run of {}: {} treasure, {} rounds, replayed in {:.1f} ms, {}; replied \"{}\"", name,
                       verdict_->treasure, verdict_->round, static_cast<double>(replay_time_.count()) / 1000.0, what,
                       text);
        } else if (verdict_) {
            log().info("Run of {}: {} bytes, replayed in {:.1f} ms, {}; replied \"{}\"", name, run_ ? run_->size() : 0,
                       static_cast<double>(replay_time_.count()) / 1000.0, what, text);
        } else {
            log().info("Run of {}: {} bytes, {}; replied \"{}\"", name, run_ ? run_->size() : 0, what, text);
        }
    }
    return reply(text);
}

// A null record means no run was found and gives an empty reply, the same as for a malformed
// request.
ProtocolStep ConnectionProtocol::fetched(std::shared_ptr<const std::vector<std::uint8_t>> record) {
    if (stage_ != Stage::Fetching) return {ProtocolStep::Kind::Close, {}};
    if (!record) {
        log().debug("> No kept run for that row.");
        return reply(std::string_view{});
    }
    log().debug("> Sending a kept run of {} bytes.", record->size());
    record_ = std::move(record);
    return reply(std::span<const std::uint8_t>(*record_));
}

// To be called once the reply's bytes are no longer needed, since a kept run's reply points into
// this record.
void ConnectionProtocol::release_reply() { record_.reset(); }

}  // namespace tolvane::leaderboard
