/*
 * Runs the client's side of one kept-run exchange and holds the parser for the request it sends.
 * fetch_kept_run connects, sends what kept_run_request builds, half-closes, and gathers the reply
 * until the server ends its data; interpret_kept_run_reply then decides whether those bytes are a
 * record. parse_kept_run_request reads back what kept_run_request writes after the marker, so the
 * two must change together.
 */
#include "leaderboard/kept_run_client.hpp"

#include <algorithm>
#include <string_view>

#include "leaderboard/net.hpp"

namespace tolvane::leaderboard {

std::vector<std::uint8_t> kept_run_request(const LeaderboardEntry& entry, std::uint64_t occurrence) {
    std::vector<std::uint8_t> request(kKeptRunMarker.begin(), kKeptRunMarker.end());
    encode_entry(request, entry);
    if (occurrence != 0) world::codec::write_compact(request, occurrence);
    return request;
}

Result<KeptRunRequest> parse_kept_run_request(std::span<const std::uint8_t> body) {
    world::codec::Reader reader(body);
    auto entry = read_entry(reader);
    if (!entry) return Error{entry.error()};
    KeptRunRequest request{entry.value(), 0};
    // Bytes left after the entry can only be the occurrence; without them it stays 0, which is the
    // value the sender leaves out.
    if (reader.remaining() > 0) {
        auto occurrence = reader.read_compact();
        if (!occurrence) return Error{occurrence.error()};
        request.occurrence = occurrence.value();
    }
    if (auto finished = reader.finish(); !finished) return Error{finished.error()};
    return request;
}

std::uint64_t occurrence_in_table(std::span<const LeaderboardEntry> table, std::size_t row) {
    std::uint64_t before = 0;
    // For rows A, B, A, A, row 3 gives 2: the row itself is not counted, so the first of its
    // equals gives 0.
    for (std::size_t i = 0; i < row && i < table.size(); ++i) before += table[i] == table[row] ? 1 : 0;
    return before;
}

std::optional<std::vector<std::uint8_t>> interpret_kept_run_reply(std::vector<std::uint8_t> reply) {
    if (reply.empty()) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()) == kReplyWrongMagic)
        return std::nullopt;
    return reply;
}

Result<std::optional<std::vector<std::uint8_t>>> fetch_kept_run(const ServerAddress& address,
                                                                const LeaderboardEntry& entry,
                                                                const KeptRunTimeouts& timeouts,
                                                                std::uint64_t occurrence) {
    using Clock = std::chrono::steady_clock;
    // Taken before connecting, so the time the connection needs counts against the deadline too.
    const auto deadline = Clock::now() + timeouts.deadline;
    auto socket = net::connect(address.host, address.port, std::min(timeouts.connect, timeouts.deadline));
    if (!socket) return Error{socket.error()};

    // Each wait is bounded by the silence time-out and by what is left of the
    // deadline, so a server trickling one byte at a time cannot hold us longer.
    auto bound_next_wait = [&]() -> Status {
        // The cast drops fractions, so less than 1 ms left counts as 0 and ends the exchange.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Error{"the server did not finish its reply in time"};
        // A time-out of 0 would mean no time-out at all.
        return socket->set_timeout(std::max(std::chrono::milliseconds(1), std::min(left, timeouts.silence)));
    };

    if (auto bounded = bound_next_wait(); !bounded) return Error{bounded.error()};
    if (auto sent = socket->send_all(kept_run_request(entry, occurrence)); !sent) return Error{sent.error()};
    // The half-close marks the end of the request, which carries no length of its own.
    [[maybe_unused]] auto half_closed = socket->shutdown_write();  // the reply decides, not this

    std::vector<std::uint8_t> reply;
    std::uint8_t chunk[16384];
    for (;;) {
        if (auto bounded = bound_next_wait(); !bounded) return Error{bounded.error()};
        auto received = socket->receive(chunk);
        if (!received) return Error{received.error()};
        // Zero bytes is the server's end of data, the only way out of this loop that is not an
        // error.
        if (received.value() == 0) break;
        reply.insert(reply.end(), chunk, chunk + received.value());
        // Checked after each chunk, so the buffer passes the limit by at most one chunk of 16384
        // bytes.
        if (reply.size() > kMaxKeptRunReplyBytes) return Error{"the server's reply is too long to be a run record"};
    }
    return interpret_kept_run_reply(std::move(reply));
}

}  // namespace tolvane::leaderboard
