// One connection's request driven without a socket, through every answer the
// server gives. Each case runs twice: with the request handed over at once,
// and one byte at a time, as a slow client would send it.
#include "leaderboard/connection_protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::leaderboard {
namespace connection_protocol_test {

using Bytes = std::vector<std::uint8_t>;
using Kind = ProtocolStep::Kind;

// How the client's side stops once its bytes are sent. None means the answer has to come from the
// bytes alone, with the client still connected and silent.
enum class Ending { None, EndOfInput, Failure };

// The span only points into the text, so the text must outlive it. A temporary string is fine
// inside a single feed call, but a span kept across statements needs a named string behind it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Built from iterators rather than from a C string, so zero bytes inside runs and seeds are kept.
std::string text_of(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The zero defaults serve outcomes whose answer does not depend on a score, such as Undecodable.
world::RunVerdict verdict(world::RunOutcome outcome, std::int32_t treasure = 0, std::uint64_t round = 0) {
    world::RunVerdict out;
    out.outcome = outcome;
    out.treasure = treasure;
    out.round = round;
    return out;
}

// Rows are filled in by position, so a row that sets admission must also spell out stored and
// record before it. A field added in the middle would shift the values of every longer row.
struct Case {
    const char* what;
    std::string request;
    Ending ending = Ending::None;
    // A Read still pending when the request and its ending are used up leaves this list empty in
    // the transcript, so a case that wrongly waits for more bytes fails on the comparison.
    std::vector<Kind> steps;  // every step that is not Read, in order
    std::string reply;        // the last step's bytes, for a Reply
    std::optional<world::RunVerdict> verdict{};
    // False makes the commit itself fail. The expected answer is then "Server error.", even though
    // admission keeps its default of Stored.
    bool stored = true;
    std::optional<std::string> record{};  // what a fetch finds
    Admission admission = Admission::Stored;  // what the store made of a committed run
};

// What a connection goes through: the request, how the client ends it, then
// the outcome of every piece of work the steps ask for.
struct Transcript {
    std::vector<Kind> steps;
    std::string reply;
};

// The protocol belongs to the caller so that its stage can still be checked after the last step.
Transcript run_case(const Case& c, bool byte_by_byte, ConnectionProtocol& protocol) {
    Transcript out;
    // Starting from Read matters for the empty request: byte by byte, the loop below never runs,
    // and the ending must still be applied.
    ProtocolStep step{Kind::Read, {}};
    if (byte_by_byte) {
        // Stops at the first step that is not Read, so bytes after a decided request are never
        // handed over. At once, the same bytes arrive in one call and the protocol itself has to
        // ignore them. Both ways must give the same transcript.
        for (std::size_t i = 0; i < c.request.size() && step.kind == Kind::Read; ++i)
            step = protocol.feed(bytes_of(std::string_view(c.request).substr(i, 1)));
    } else {
        step = protocol.feed(bytes_of(c.request));
    }
    // The ending only counts while the protocol still wants bytes. A request that has already been
    // answered, such as one with a wrong marker, never sees it.
    if (step.kind == Kind::Read) {
        EXPECT_TRUE(protocol.reading());
        if (c.ending == Ending::EndOfInput) step = protocol.end_of_input();
        // What a failure leads to depends on how far the request got: a missing marker or name is
        // answered as such, a cut run gets "Connection issue.", and a cut kept run or seed request
        // is closed without a reply.
        if (c.ending == Ending::Failure) step = protocol.failed("Connection timed out");
    }
    // The longest proper chain is Replay, Commit, Reply, which is three steps. The bound of five
    // ends the test with a mismatch if the protocol keeps asking for work.
    for (int guard = 0; guard < 5 && step.kind != Kind::Read; ++guard) {
        out.steps.push_back(step.kind);
        if (step.kind == Kind::Replay) {
            // A replay the case did not expect ends the transcript at Replay, which fails the
            // comparison, instead of reading an empty optional.
            if (!c.verdict) break;
            step = protocol.replayed(*c.verdict);
        } else if (step.kind == Kind::Commit) {
            step = protocol.committed(c.stored, c.admission);
        } else if (step.kind == Kind::Fetch) {
            // A null record stands for a run that was not found, which is answered with an empty
            // reply.
            step = protocol.fetched(c.record ? std::make_shared<const Bytes>(c.record->begin(), c.record->end())
                                             : nullptr);
        } else {
            // Close, SendTable and SendSeedTable leave the reply text empty, so only the list of
            // steps tells them apart from an empty Reply.
            if (step.kind == Kind::Reply) out.reply = text_of(step.reply);
            break;
        }
    }
    return out;
}

// The request carries its marker as well as the row, so the text can be fed to a new protocol as
// it stands.
std::string kept_run_request_text(const LeaderboardEntry& entry) {
    const Bytes request = kept_run_request(entry);
    return std::string(request.begin(), request.end());
}

TEST(ConnectionProtocol, EveryRequestGetsItsAnswer) {
    const std::string submit = "BEGIN THE MINING LOG";
    const std::string named = submit + ">AB1<";
    const std::string run = "a run's bytes";
    // In order: name, treasure, round and run size in bytes.
    const LeaderboardEntry row{name_from_ascii("ABC"), 150, 4321, 812};
    const std::string kept = kept_run_request_text(row);
    const std::string kept_marker = "GIVE ME THE MINE LOG";
    const std::string seed_marker = "GIVE ME A SEED TABLE";
    // The length is given because the seed contains zero bytes, and a plain literal would end at
    // the first of them, after four bytes.
    const std::string seed = std::string("\x15\xCD\x5B\x07\x00\x00\x00\x80", 8);

    // Submissions are refused with a text, while faulty kept run and seed requests get an empty
    // Reply. The run limit is inclusive: kMaxRunBytes bytes are replayed, and one more is answered
    // "No spam!" without waiting for the client to finish. In the broken row the literal is split
    // after \x03 because A and B are hex digits and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"nothing sent", "", Ending::EndOfInput, {Kind::Reply}, "Magic string missing."},
        {"part of the marker, then the end", "BEGIN THE", Ending::EndOfInput, {Kind::Reply},
         "Magic string missing."},
        {"part of the marker, then silence", "GIVE ME", Ending::Failure, {Kind::Reply}, "Magic string missing."},
        {"another marker", "HELLO THERE, SERVER!", Ending::None, {Kind::Reply}, "Wrong magic string."},
        {"a marker one letter off", "BEGIN THE MINING LOf", Ending::None, {Kind::Reply}, "Wrong magic string."},
        {"table request", "GIVE ME LEADERBOARDS", Ending::None, {Kind::SendTable}, ""},
        {"table request with bytes after it", "GIVE ME LEADERBOARDSand more", Ending::None, {Kind::SendTable}, ""},
        {"submission without a name", submit, Ending::EndOfInput, {Kind::Reply}, "Name missing."},
        {"submission with part of a name", submit + ">AB", Ending::EndOfInput, {Kind::Reply}, "Name missing."},
        {"name cut short by silence", submit + ">AB1", Ending::Failure, {Kind::Reply}, "Name missing."},
        {"lower-case name", submit + ">ab1<", Ending::None, {Kind::Reply}, "Invalid name."},
        {"name with a space", submit + "> AB<", Ending::None, {Kind::Reply}, "Invalid name."},
        {"name frame turned round", submit + "<ABC>", Ending::None, {Kind::Reply}, "Invalid name."},
        {"run cut short by a failure", named + run, Ending::Failure, {Kind::Reply}, "Connection issue."},
        {"run over the limit", named + std::string(kMaxRunBytes + 1, 'x'), Ending::None, {Kind::Reply}, "No spam!"},
        {"run that is no record", named + run, Ending::EndOfInput, {Kind::Replay, Kind::Reply}, "Version too old.",
         verdict(world::RunOutcome::Undecodable)},
        {"empty run", named, Ending::EndOfInput, {Kind::Replay, Kind::Reply}, "Version too old.",
         verdict(world::RunOutcome::Undecodable)},
        {"run at the limit", named + std::string(kMaxRunBytes, 'x'), Ending::EndOfInput,
         {Kind::Replay, Kind::Reply}, "Version too old.", verdict(world::RunOutcome::Undecodable)},
        {"run not ended", named + run, Ending::EndOfInput, {Kind::Replay, Kind::Reply}, "No early exits!",
         verdict(world::RunOutcome::NotEnded, 5, 10)},
        {"moves after death", named + run, Ending::EndOfInput, {Kind::Replay, Kind::Reply},
         "No moves after death!", verdict(world::RunOutcome::MovesAfterDeath, 5, 10)},
        {"death stored", named + run, Ending::EndOfInput, {Kind::Replay, Kind::Commit, Kind::Reply}, "OK.",
         verdict(world::RunOutcome::Died, 5, 10)},
        {"hoard found and stored", named + run, Ending::EndOfInput, {Kind::Replay, Kind::Commit, Kind::Reply}, "OK.",
         verdict(world::RunOutcome::FoundTreasure, 900, 4000)},
        {"accepted run the store failed", named + run, Ending::EndOfInput,
         {Kind::Replay, Kind::Commit, Kind::Reply}, "Server error.", verdict(world::RunOutcome::Died, 5, 10), false},
        {"kept run found", kept, Ending::EndOfInput, {Kind::Fetch, Kind::Reply}, "the kept record", std::nullopt,
         true, "the kept record"},
        {"kept run not there", kept, Ending::EndOfInput, {Kind::Fetch, Kind::Reply}, ""},
        {"kept run request without a row", kept_marker, Ending::EndOfInput, {Kind::Reply}, ""},
        {"kept run request with a broken row", kept_marker + "\x03" "AB", Ending::EndOfInput, {Kind::Reply}, ""},
        {"kept run request with bytes after its row's occurrence", kept + "!!", Ending::EndOfInput, {Kind::Reply}, ""},
        {"kept run request longer than any row", kept_marker + std::string(kMaxKeptRunRequestBytes + 1, '\x01'),
         Ending::None, {Kind::Reply}, ""},
        {"kept run request cut short by a failure", kept, Ending::Failure, {Kind::Close}, ""},
        {"copy of another player's run", named + run, Ending::EndOfInput, {Kind::Replay, Kind::Commit, Kind::Reply},
         "Not your run!", verdict(world::RunOutcome::Died, 5, 10), true, std::nullopt, Admission::Copy},
        {"the same run again under the same name", named + run, Ending::EndOfInput,
         {Kind::Replay, Kind::Commit, Kind::Reply}, "OK.", verdict(world::RunOutcome::FoundTreasure, 900, 4000), true,
         std::nullopt, Admission::AlreadyStored},
        // Answered once the seed is in, like the table request: the client's
        // end of data is not waited for, and what follows the seed is ignored.
        {"seed table request", seed_marker + seed, Ending::None, {Kind::SendSeedTable}, ""},
        {"seed table request without a seed", seed_marker, Ending::EndOfInput, {Kind::Reply}, ""},
        {"seed table request with a short seed", seed_marker + seed.substr(0, 7), Ending::EndOfInput, {Kind::Reply},
         ""},
        {"seed table request with bytes after the seed", seed_marker + seed + "!", Ending::None,
         {Kind::SendSeedTable}, ""},
        {"seed table request cut short by a failure", seed_marker + seed.substr(0, 3), Ending::Failure,
         {Kind::Close}, ""},
        {"seed table marker in lower case", "give me a seed table", Ending::None, {Kind::Reply},
         "Wrong magic string."},
    };
    for (const Case& c : cases) {
        for (const bool byte_by_byte : {false, true}) {
            // A megabyte a byte at a time is slow and shows nothing new.
            if (byte_by_byte && c.request.size() > 100'000) continue;
            SCOPED_TRACE(std::string(c.what) + (byte_by_byte ? ", byte by byte" : ", at once"));
            // A protocol serves one request only, so each pass needs a new one.
            ConnectionProtocol protocol;
            const Transcript transcript = run_case(c, byte_by_byte, protocol);
            EXPECT_EQ(transcript.steps, c.steps);
            EXPECT_EQ(transcript.reply, c.reply);
            // Holds for every way out, Close included: once the last step is given, the protocol
            // is finished and wants no more bytes.
            EXPECT_EQ(protocol.stage(), ConnectionProtocol::Stage::Answered);
            EXPECT_FALSE(protocol.reading());
        }
    }
}

// The stored entry draws on three sources: the name from the frame, treasure and round from the
// verdict, and the size from the bytes received.
TEST(ConnectionProtocol, AStoredRunIsItsNameReplayedScoreAndSize) {
    // Larger than one read, so that it arrives in several pieces.
    std::string run(200'003, '\0');
    // 251 is prime, so any 251 neighbouring bytes all differ, and a piece that is lost, repeated
    // or out of place shows up in the comparison.
    for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<char>(i * 7 % 251);
    struct Outcome {
        world::RunVerdict verdict;
        LeaderboardEntry stored;
    };
    // The round is kept only for found treasure: dying in round 77 stores no round, while a hoard
    // found in round 4321 stores 4321. A negative treasure, here -3, is stored as it is.
    const Outcome outcomes[] = {
        {verdict(world::RunOutcome::Died, -3, 77), {name_from_ascii("Q9Z"), -3, std::nullopt, 200'003}},
        {verdict(world::RunOutcome::FoundTreasure, 1200, 4321), {name_from_ascii("Q9Z"), 1200, 4321, 200'003}},
    };
    for (const Outcome& outcome : outcomes) {
        ConnectionProtocol protocol;
        ASSERT_EQ(protocol.feed(bytes_of("BEGIN THE MINING LOG>Q9Z<")).kind, Kind::Read);
        // The closing < completes the name frame, so the stage moves on before any byte of the run
        // has arrived.
        EXPECT_EQ(protocol.stage(), ConnectionProtocol::Stage::Run);
        ASSERT_EQ(protocol.feed(bytes_of(run)).kind, Kind::Read);
        ASSERT_EQ(protocol.end_of_input().kind, Kind::Replay);
        EXPECT_EQ(protocol.stage(), ConnectionProtocol::Stage::Replaying);
        ASSERT_TRUE(protocol.run());
        EXPECT_EQ(text_of(*protocol.run()), run);
        ASSERT_EQ(protocol.replayed(outcome.verdict).kind, Kind::Commit);
        EXPECT_EQ(protocol.entry(), outcome.stored);
        // Checked a second time because the commit still needs the bytes after the replay has been
        // judged.
        EXPECT_EQ(text_of(*protocol.run()), run);
    }
}

TEST(ConnectionProtocol, ReadsNeverReachPastWhatDecidesTheNextStep) {
    // The first read's room is 20 bytes of marker and 8 of seed. After the 16 bytes of "BEGIN THE
    // MINING", 12 remain, which is the 4 + 8 below. Once the marker is known to be a submission,
    // the room shrinks to what is left of the five-byte name frame: ">AB" is in, so 2.
    ConnectionProtocol protocol;
    // The first read may take a whole seed table request: a marker and a seed.
    EXPECT_EQ(protocol.buffer().size(), kMarkerLength + kSeedBytes);
    ASSERT_EQ(protocol.feed(bytes_of("BEGIN THE MINING")).kind, Kind::Read);
    EXPECT_EQ(protocol.buffer().size(), 4u + kSeedBytes);  // still the first read's room
    ASSERT_EQ(protocol.feed(bytes_of(" LOG>AB")).kind, Kind::Read);
    EXPECT_EQ(protocol.buffer().size(), 2u);  // the rest of the name frame only
    ASSERT_EQ(protocol.feed(bytes_of("C<")).kind, Kind::Read);
    // With 10 bytes left up to the limit, the room is 11. The extra byte is what lets the protocol
    // notice a run that is too long.
    ASSERT_EQ(protocol.feed(bytes_of(std::string(kMaxRunBytes - 10, 'x'))).kind, Kind::Read);
    // A handed-out buffer that got nothing back is given back, not counted as run bytes.
    EXPECT_EQ(protocol.buffer().size(), 11u);  // up to one byte past the limit
    EXPECT_EQ(protocol.buffer().size(), 11u);
    EXPECT_EQ(protocol.end_of_input().kind, Kind::Replay);
    // Neither of the two unused 11-byte buffers may show up in the run's size.
    EXPECT_EQ(protocol.run()->size(), kMaxRunBytes - 10);

    ConnectionProtocol kept;
    ASSERT_EQ(kept.feed(bytes_of("GIVE ME THE MINE LOG")).kind, Kind::Read);
    // The limit counts the bytes after the marker, and again one more fits so that an overlong
    // request can be recognised before the client ends it.
    EXPECT_EQ(kept.buffer().size(), kMaxKeptRunRequestBytes + 1);
}

// What one read from a socket does: as many bytes as buffer() has room for.
ProtocolStep read_once(ConnectionProtocol& protocol, std::span<const std::uint8_t>& bytes) {
    // Each buffer() is followed by received() with the number of bytes really written, which may
    // be fewer than the room offered.
    const std::span<std::uint8_t> into = protocol.buffer();
    const std::size_t count = std::min(into.size(), bytes.size());
    std::copy_n(bytes.begin(), count, into.begin());
    // Moves the caller's view past what was taken. Callers loop until it is empty, so they rely on
    // buffer() having room for as long as the step is Read.
    bytes = bytes.subspan(count);
    return protocol.received(count);
}

// The replay queue bounds what each client's waiting records hold in memory,
// so no record may hold more room than the largest record needs, whatever
// pieces the socket handed its bytes over in: grown by doubling, a record near
// the limit could otherwise keep nearly as much again in spare room, and a
// client's largest records would be refused well inside its share.
TEST(ConnectionProtocol, AReceivedRunHoldsNoMoreRoomThanTheLargestRunHoweverItArrived) {
    // Exactly the largest run allowed, so the limit on room is tested where it is tightest.
    std::string run(kMaxRunBytes, '\0');
    for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<char>(i * 13 % 251);
    for (const std::size_t piece : {std::size_t{60'000}, std::size_t{65'536}, std::size_t{4'099}, std::size_t{1'000}}) {
        SCOPED_TRACE(piece);
        ConnectionProtocol protocol;
        ASSERT_EQ(protocol.feed(bytes_of("BEGIN THE MINING LOG>RUN<")).kind, Kind::Read);
        for (std::size_t at = 0; at < run.size(); at += piece) {
            // substr stops at the end of the run, so the last piece may be short. A piece larger
            // than the room offered takes several reads.
            std::span<const std::uint8_t> bytes = bytes_of(std::string_view(run).substr(at, piece));
            while (!bytes.empty()) ASSERT_EQ(read_once(protocol, bytes).kind, Kind::Read);
        }
        ASSERT_EQ(protocol.end_of_input().kind, Kind::Replay);
        ASSERT_EQ(protocol.run()->size(), run.size());
        // The one byte above the limit is the room that buffer() offers for detecting a run that
        // is too long.
        EXPECT_LE(protocol.run()->capacity(), kMaxRunBytes + 1);
        EXPECT_EQ(text_of(*protocol.run()), run);
    }
}

// The first read can take 28 bytes, a marker and a seed, before the protocol knows which request
// it has. Whatever follows the marker then has to be treated as name frame, run, row or seed, or
// be ignored.
TEST(ConnectionProtocol, BytesTheFirstReadTakesPastTheMarkerGoWhereTheirRequestPutsThem) {
    const LeaderboardEntry row{name_from_ascii("ABC"), 150, 4321, 812};
    const std::string kept = kept_run_request_text(row);
    const std::string run = "0123456789abcdef";
    const std::string seed = std::string("\x15\xCD\x5B\x07\x00\x00\x00\x80", 8);
    struct FirstRead {
        const char* what;
        std::string request;
        Kind first;                   // the step after the first read
        std::size_t first_taken;      // bytes the first read takes
        ConnectionProtocol::Stage stage;  // where the first read leaves the protocol
    };
    // In the submission, 28 bytes are the marker (20), the name frame (5) and "012" from the run,
    // so the stage is already Run. The cut submission has only 23 bytes to give. The seed table
    // request leaves its "junk" unread.
    const FirstRead cases[] = {
        {"a seed table request, whole", "GIVE ME A SEED TABLE" + seed + "junk", Kind::SendSeedTable, 28,
         ConnectionProtocol::Stage::Answered},
        {"a table request and more", "GIVE ME LEADERBOARDS" + std::string(20, 'z'), Kind::SendTable, 28,
         ConnectionProtocol::Stage::Answered},
        {"a wrong marker and more", "HELLO THERE, SERVER!" + std::string(20, 'z'), Kind::Reply, 28,
         ConnectionProtocol::Stage::Answered},
        {"a submission: its name frame and the run's first bytes", "BEGIN THE MINING LOG>Q9Z<" + run, Kind::Read,
         28, ConnectionProtocol::Stage::Run},
        {"a submission whose name frame is cut by the read", "BEGIN THE MINING LOG>Q9", Kind::Read, 23,
         ConnectionProtocol::Stage::Name},
        {"a kept run request: the start of its row", kept, Kind::Read, std::min<std::size_t>(28, kept.size()),
         ConnectionProtocol::Stage::Row},
    };
    for (const FirstRead& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionProtocol protocol;
        std::span<const std::uint8_t> bytes = bytes_of(c.request);
        const ProtocolStep step = read_once(protocol, bytes);
        EXPECT_EQ(step.kind, c.first);
        // read_once shortens the view, so the difference is the number of bytes the read took.
        EXPECT_EQ(c.request.size() - bytes.size(), c.first_taken);
        EXPECT_EQ(protocol.stage(), c.stage);
    }

    // The bytes after the marker count as the request's own, in order.
    ConnectionProtocol seed_request;
    // Kept in a named string because the span below points into it.
    const std::string whole_seed_request = "GIVE ME A SEED TABLE" + seed;
    std::span<const std::uint8_t> seed_bytes = bytes_of(whole_seed_request);
    ASSERT_EQ(read_once(seed_request, seed_bytes).kind, Kind::SendSeedTable);
    EXPECT_EQ(seed_request.seed(), 0x80000000075BCD15ULL);

    ConnectionProtocol submission;
    const std::string whole_submission = "BEGIN THE MINING LOG>Q9Z<" + run;
    std::span<const std::uint8_t> submitted = bytes_of(whole_submission);
    while (!submitted.empty()) ASSERT_EQ(read_once(submission, submitted).kind, Kind::Read);
    ASSERT_EQ(submission.end_of_input().kind, Kind::Replay);
    // The run is joined from the three bytes that came with the first read and the thirteen that
    // came later.
    EXPECT_EQ(text_of(*submission.run()), run);
    ASSERT_EQ(submission.replayed(verdict(world::RunOutcome::Died, 5, 10)).kind, Kind::Commit);
    EXPECT_EQ(submission.entry().name, name_from_ascii("Q9Z"));

    ConnectionProtocol kept_request;
    std::span<const std::uint8_t> kept_bytes = bytes_of(kept);
    while (!kept_bytes.empty()) ASSERT_EQ(read_once(kept_request, kept_bytes).kind, Kind::Read);
    ASSERT_EQ(kept_request.end_of_input().kind, Kind::Fetch);
    EXPECT_EQ(kept_request.entry(), row);
}

TEST(ConnectionProtocol, AKeptRunRequestNamesWhichOfTheEqualRowsItMeans) {
    const LeaderboardEntry row{name_from_ascii("ABC"), 150, 4321, 812};
    // 300 does not fit in one byte: if only the low byte survived, it would come back as 44.
    for (const std::uint64_t occurrence : {std::uint64_t{0}, std::uint64_t{2}, std::uint64_t{300}}) {
        SCOPED_TRACE(occurrence);
        // Writer and reader are tested against each other here, so this shows that they agree, not
        // which bytes they use.
        const Bytes request = kept_run_request(row, occurrence);
        ConnectionProtocol protocol;
        ASSERT_EQ(protocol.feed(request).kind, Kind::Read);
        ASSERT_EQ(protocol.end_of_input().kind, Kind::Fetch);
        EXPECT_EQ(protocol.entry(), row);
        EXPECT_EQ(protocol.occurrence(), occurrence);
    }
}

TEST(ConnectionProtocol, ASeedTableRequestReadsItsSeedLittleEndian) {
    struct SeedCase {
        std::string bytes;
        std::uint64_t seed;
    };
    // A 1 in the first byte gives 1, and a 1 in the last gives 1 << 56, which fixes the byte
    // order. The remaining rows cover both ends of the range and a seed with its top bit set.
    const SeedCase cases[] = {
        {std::string(8, '\0'), 0},
        {std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8), 1},
        {std::string("\x00\x00\x00\x00\x00\x00\x00\x01", 8), 1ULL << 56},
        {std::string("\x15\xCD\x5B\x07\x00\x00\x00\x80", 8), 0x80000000075BCD15ULL},
        {std::string(8, '\xFF'), ~0ULL},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.seed);
        ConnectionProtocol protocol;
        // The seed is split three and five, so it has to be put together across two calls. The
        // string fed here is gone after the statement, so the protocol must have kept its own copy
        // of the first three bytes.
        ASSERT_EQ(protocol.feed(bytes_of("GIVE ME A SEED TABLE" + c.bytes.substr(0, 3))).kind, Kind::Read);
        EXPECT_EQ(protocol.stage(), ConnectionProtocol::Stage::Seed);
        // Never more than the rest of the seed is read.
        EXPECT_EQ(protocol.buffer().size(), 5u);
        ASSERT_EQ(protocol.feed(bytes_of(c.bytes.substr(3))).kind, Kind::SendSeedTable);
        EXPECT_EQ(protocol.seed(), c.seed);
    }
}

TEST(ConnectionProtocol, WorkOutcomesOutOfTurnCloseTheConnection) {
    // An outcome for work the connection never asked for (or asked for and
    // was answered) must not produce a second answer.
    ConnectionProtocol protocol;
    ASSERT_EQ(protocol.feed(bytes_of("GIVE ME LEADERBOARDS")).kind, Kind::SendTable);
    EXPECT_EQ(protocol.replayed(verdict(world::RunOutcome::Died)).kind, Kind::Close);
    EXPECT_EQ(protocol.committed(true).kind, Kind::Close);
    // In its turn, a null record would give an empty Reply. After the answer it has to be Close,
    // or the client would be answered twice.
    EXPECT_EQ(protocol.fetched(nullptr).kind, Kind::Close);
    EXPECT_EQ(protocol.failed("timed out").kind, Kind::Close);
}

}  // namespace connection_protocol_test
}  // namespace tolvane::leaderboard
