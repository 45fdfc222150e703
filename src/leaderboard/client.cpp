/*
 * Exchanges runs and tables with the leaderboard server and keeps the state behind the leaderboard
 * screens. A run comes in through offer, gets a three-character name through type, and
 * start_confirm hands copies of both to a background job. That job submits the run and fetches the
 * tables without touching the client object; poll or wait then brings its results back to the
 * calling thread, where take_results updates the state. A submission that failed is kept whole so
 * that retry can send it again.
 */
#include "leaderboard/client.hpp"

#include <algorithm>
#include <atomic>

#include "leaderboard/net.hpp"
#include "leaderboard/protocol.hpp"
#include "world/dungeon.hpp"
#include "world/run_record.hpp"

namespace tolvane::leaderboard {

namespace {

constexpr std::size_t kTableInitialCapacity = 10'000;

// Two limits apply in turn: the connect timeout until the connection stands, then the exchange
// timeout for each send or receive on it.
Result<net::Socket> open_connection(const ServerAddress& address, const ClientTimeouts& timeouts) {
    auto socket = net::connect(address.host, address.port, timeouts.connect);
    if (!socket) return socket;
    if (auto set = socket->set_timeout(timeouts.exchange); !set) return Error{set.error()};
    return socket;
}

// Reads until the server closes, within the exchange's deadline and never
// more than `limit` bytes; either bound failing ends the exchange as an
// unreachable server does.
Result<std::vector<std::uint8_t>> receive_reply(net::Socket& socket, std::size_t initial_capacity,
                                                std::size_t limit, const ClientTimeouts& timeouts,
                                                std::chrono::steady_clock::time_point deadline) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(initial_capacity);
    std::uint8_t chunk[16384];
    for (;;) {
        // Worked out anew on every pass, so a server that sends a byte now and then cannot stretch
        // the exchange. Less than a whole millisecond left is cut to 0 and ends it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) return Error{"the exchange took longer than its deadline"};
        // A receive waits for the shorter of the two: with 200 ms left and an exchange timeout of
        // 5 s it gets 200 ms. As `left` is at least 1 here, the floor of 1 ms matters only for an
        // exchange timeout of zero or less.
        if (auto set = socket.set_timeout(std::max(std::chrono::milliseconds(1), std::min(left, timeouts.exchange)));
            !set)
            return Error{set.error()};
        auto n = socket.receive(chunk);
        if (!n) return Error{n.error()};
        if (n.value() == 0) return bytes;
        // bytes.size() never exceeds the limit, so the subtraction cannot wrap. With a limit of
        // 100 and 90 bytes held, a chunk of 10 fits and one of 11 ends the exchange.
        if (n.value() > limit - bytes.size()) return Error{"the reply is longer than the client accepts"};
        bytes.insert(bytes.end(), chunk, chunk + n.value());
    }
}

std::chrono::steady_clock::time_point deadline_of(const ClientTimeouts& timeouts) {
    return std::chrono::steady_clock::now() + timeouts.deadline;
}

}  // namespace

SubmissionResult submit_run(const ServerAddress& address, const std::array<char32_t, 3>& name,
                            std::span<const std::uint8_t> run_bytes, const ClientTimeouts& timeouts) {
    // Taken before connecting, so the time spent connecting counts against the reply's deadline.
    const auto deadline = deadline_of(timeouts);
    auto socket = open_connection(address, timeouts);
    if (!socket) return {};
    std::vector<std::uint8_t> request(kSubmitMarker.begin(), kSubmitMarker.end());
    // For the name ABC the request is the marker, ">ABC<" and then the run. Each character is cut
    // to one byte, so a name must hold only characters that fit in one.
    request.push_back('>');
    for (char32_t c : name) request.push_back(static_cast<std::uint8_t>(c));
    request.push_back('<');
    request.insert(request.end(), run_bytes.begin(), run_bytes.end());
    if (!socket->send_all(request)) return {};
    // The request carries no length of the run; closing the write side marks its end while the
    // reply can still be read.
    [[maybe_unused]] auto half_closed = socket->shutdown_write();  // a failure here changes nothing
    auto reply = receive_reply(socket.value(), 64, kMaxTableReplyBytes, timeouts, deadline);
    if (!reply || !world::codec::is_valid_utf8(reply.value())) return {};
    std::string text(reply->begin(), reply->end());
    // The whole text must match. Any other readable reply is a refusal, and its text is kept to be
    // shown to the player.
    if (text == kReplyOk) return {SubmissionResult::Kind::Accepted, {}};
    return {SubmissionResult::Kind::Refused, std::move(text)};
}

Result<std::vector<LeaderboardEntry>> fetch_table(const ServerAddress& address, const ClientTimeouts& timeouts) {
    const auto deadline = deadline_of(timeouts);
    auto socket = open_connection(address, timeouts);
    if (!socket) return Error{socket.error()};
    if (auto sent = socket->send_all(kTableMarker); !sent) return Error{sent.error()};
    auto bytes = receive_reply(socket.value(), kTableInitialCapacity, kMaxTableReplyBytes, timeouts, deadline);
    if (!bytes) return Error{bytes.error()};
    return decode_table(bytes.value());
}

// Three outcomes: an error when the exchange failed, an empty optional when the server answered
// that it does not know this request, and otherwise the seed's table.
Result<std::optional<std::vector<LeaderboardEntry>>> fetch_seed_table(const ServerAddress& address,
                                                                      std::uint64_t seed,
                                                                      const ClientTimeouts& timeouts) {
    const auto deadline = deadline_of(timeouts);
    auto socket = open_connection(address, timeouts);
    if (!socket) return Error{socket.error()};
    std::vector<std::uint8_t> request(kSeedTableMarker.begin(), kSeedTableMarker.end());
    // Least significant byte first, whatever the machine's own order: seed 258 starts with the
    // bytes 2 and 1.
    for (std::size_t i = 0; i < kSeedBytes; ++i) request.push_back(static_cast<std::uint8_t>(seed >> (8 * i)));
    if (auto sent = socket->send_all(request); !sent) return Error{sent.error()};
    [[maybe_unused]] auto half_closed = socket->shutdown_write();  // the reply tells whether it mattered
    auto bytes = receive_reply(socket.value(), kTableInitialCapacity, kMaxTableReplyBytes, timeouts, deadline);
    if (!bytes) return Error{bytes.error()};
    // No table is these bytes: their first byte would declare 87 rows, which
    // the 18 bytes after it cannot hold.
    if (std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) == kReplyWrongMagic) {
        // The type is spelled out so that this is a successful result holding nothing, which the
        // caller must tell from an error.
        return std::optional<std::vector<LeaderboardEntry>>{};
    }
    auto table = decode_table(bytes.value());
    if (!table) return Error{table.error()};
    return std::optional<std::vector<LeaderboardEntry>>(std::move(table).value());
}

// Runs on the job's thread and works from its arguments alone, so it stays valid after the client
// is gone. Each request opens its own connection with its own deadline, so the whole may last
// several times one deadline.
LeaderboardClient::ExchangeResults LeaderboardClient::exchange(const ServerAddress& address,
                                                               const ClientTimeouts& timeouts,
                                                               const std::array<char32_t, 3>& name,
                                                               const std::vector<std::uint8_t>& run_bytes,
                                                               std::optional<std::uint64_t> seed,
                                                               const std::atomic<bool>& abandoned) {
    ExchangeResults results;
    // First, so that the tables fetched afterwards can already contain this run. They are fetched
    // even when the submission failed or was refused.
    results.submission = submit_run(address, name, run_bytes, timeouts);
    // The flag is looked at between requests, not during one: a request under way is finished or
    // times out.
    if (seed && !abandoned.load()) {
        if (auto got = fetch_seed_table(address, *seed, timeouts)) {
            if (got.value()) {
                results.seed_table = std::move(*got.value());
            } else {
                // Set only when the server answered that it does not know seed tables; a failed
                // fetch leaves both this and the table unset.
                results.seed_tables_unknown = true;
            }
        }
    }
    // The whole table comes too: it is what the switch shows, and what an
    // older server's player sees instead of the seed's.
    if (!abandoned.load()) {
        if (auto got = fetch_table(address, timeouts)) results.table = std::move(got).value();
    }
    return results;
}

LeaderboardClient::LeaderboardClient(ServerAddress address, ClientTimeouts timeouts)
    : address_(std::move(address)), timeouts_(timeouts) {}

LeaderboardClient::~LeaderboardClient() = default;

void LeaderboardClient::offer(const world::Dungeon& dungeon) {
    std::optional<std::uint64_t> rounds;
    // A run that ended in death gets no round count, which sort_by_finish_time takes as not
    // finished.
    if (!dungeon.player_dead()) rounds = dungeon.round;
    offer(world::to_save_bytes(dungeon), dungeon.player_treasure(), rounds, dungeon.seed);
}

void LeaderboardClient::offer(std::vector<std::uint8_t> run_bytes, std::int32_t treasure,
                              std::optional<std::uint64_t> rounds, std::optional<std::uint64_t> seed) {
    LeaderboardEntry own;
    own.treasure = treasure;
    own.rounds = rounds;
    // Must be read before run_bytes is moved into the name entry below.
    own.size = run_bytes.size();
    // Drops an exchange still running for the previous run, so that its late results cannot be
    // taken for this one's.
    exchange_.abandon();
    own_entry_ = own;
    offered_seed_.reset();
    // Only a run played on the chosen seed counts as seeded; a run without a seed compares unequal
    // to any.
    if (chosen_seed_ && seed == chosen_seed_->seed) offered_seed_ = chosen_seed_;
    unsent_.reset();
    accepted_ = false;
    accepted_rank_.reset();
    name_entry_ = NameEntry{{U' ', U' ', U' '}, 0, std::move(run_bytes)};
}

void LeaderboardClient::type(std::string_view text) {
    // The name is frozen while an exchange runs, because take_results will move or drop the entry.
    if (!name_entry_ || sending()) return;
    world::codec::Reader reader(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    while (reader.remaining() > 0) {
        auto c = reader.read_char();
        if (!c) {
            [[maybe_unused]] auto skipped = reader.read_u8();  // drop a stray byte and go on
            continue;
        }
        char32_t character = c.value();
        // Lower case is folded before the check: 'b' is 98, less 32 gives 66, 'B'.
        if (character >= U'a' && character <= U'z') character -= U'a' - U'A';
        // `typed` is both the count and the next free slot and stays within 0 to 3, so a fourth
        // character is ignored.
        if (is_name_character(character) && name_entry_->typed < 3)
            name_entry_->characters[name_entry_->typed++] = character;
    }
}

bool LeaderboardClient::name_complete() const {
    return name_entry_ &&
           std::all_of(name_entry_->characters.begin(), name_entry_->characters.end(),
                       [](char32_t c) { return is_name_character(c); });
}

// Clears a complete name in one go; a partly typed one is left to erase_last.
void LeaderboardClient::erase() {
    if (!name_complete() || sending()) return;
    name_entry_->characters = {U' ', U' ', U' '};
    name_entry_->typed = 0;
}

void LeaderboardClient::erase_last() {
    if (!name_entry_ || sending() || name_entry_->typed == 0) return;
    // Steps back first, then blanks that slot: with three typed, slot 2 is cleared and becomes the
    // next to fill.
    name_entry_->characters[--name_entry_->typed] = U' ';
}

// The name entry stays, so the player can confirm again. The job's submission is not called back
// and may still reach the server.
void LeaderboardClient::cancel() { exchange_.abandon(); }

void LeaderboardClient::retry() {
    if (!unsent_ || sending()) return;
    // The name and the run come back together, already complete, so start_confirm goes straight to
    // sending.
    name_entry_ = std::move(*unsent_);
    unsent_.reset();
    start_confirm();
}

void LeaderboardClient::start_confirm() {
    if (!name_complete() || sending()) return;
    // The own entry must equal the server's row for its rank and highlight to be found, and the
    // name is the part offer could not yet know.
    if (own_entry_) own_entry_->name = name_entry_->characters;

    // Detached: quitting never waits for a server that does not answer.
    exchange_ = BackgroundJob<ExchangeResults>::start(
        [address = address_, timeouts = timeouts_, name = name_entry_->characters,
         run_bytes = name_entry_->run_bytes,
         seed = offered_seed_ ? std::optional<std::uint64_t>(offered_seed_->seed) : std::nullopt](
            const std::atomic<bool>& abandoned) { return exchange(address, timeouts, name, run_bytes, seed, abandoned); });
}

// Meant to be called repeatedly without waiting; true is returned on the one call that took the
// results in.
bool LeaderboardClient::poll() {
    auto results = exchange_.poll();
    if (!results) return false;
    take_results(*results);
    return true;
}

void LeaderboardClient::wait() {
    if (!exchange_.active()) return;
    ExchangeResults results = exchange_.wait();
    take_results(results);
}

void LeaderboardClient::confirm() {
    // With an incomplete name nothing is started, and the wait below returns at once if no
    // exchange is active.
    start_confirm();
    wait();
}

void LeaderboardClient::take_results(ExchangeResults& exchange) {
    if (exchange.submission.kind == SubmissionResult::Kind::Failed) {
        // Moved out before the reset below, since it holds the only copy of the run left for
        // another try.
        unsent_ = std::move(name_entry_);
    }
    name_entry_.reset();
    if (exchange.submission.kind == SubmissionResult::Kind::Refused) server_reply_ = exchange.submission.reply;
    if (exchange.table) {
        table_ = std::move(*exchange.table);
    } else {
        // A table that could not be fetched leaves an empty one rather than rows from an earlier
        // exchange.
        table_.clear();
    }
    // A seeded run's tables: its seed's first, whatever came of them.
    table_seed_ = offered_seed_;
    seed_tables_unknown_ = exchange.seed_tables_unknown;
    showing_all_runs_ = false;
    if (exchange.seed_table) {
        seed_table_ = std::move(*exchange.seed_table);
    } else {
        seed_table_.clear();
    }
    // Set before the ranks are worked out, because rank_in gives none for a run that was not
    // accepted.
    accepted_ = exchange.submission.kind == SubmissionResult::Kind::Accepted;
    const auto rank_in = [&](const std::vector<LeaderboardEntry>& table) -> std::optional<Rank> {
        if (!accepted_ || !own_entry_) return std::nullopt;
        const auto own = std::find(table.begin(), table.end(), *own_entry_);
        if (own == table.end()) return std::nullopt;
        // Positions count from 1 in the order the server sent, before the player sorts anything:
        // the row at index 4 of 20 is rank 5 of 20. Among equal rows the first one counts.
        return Rank{static_cast<std::size_t>(own - table.begin()) + 1, table.size()};
    };
    accepted_rank_ = rank_in(table_);
    accepted_seed_rank_ = rank_in(seed_table_);
}

void sort_by_name(std::vector<LeaderboardEntry>& table) {
    // Stable, so rows with the same name keep the order of the previous sort: by treasure and then
    // by name lists each player's best run first.
    std::stable_sort(table.begin(), table.end(),
                     [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.name < b.name; });
}

void sort_by_treasure(std::vector<LeaderboardEntry>& table) {
    std::stable_sort(table.begin(), table.end(),
                     [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.treasure > b.treasure; });
}

void sort_by_finish_time(std::vector<LeaderboardEntry>& table) {
    std::stable_sort(table.begin(), table.end(), [](const LeaderboardEntry& a, const LeaderboardEntry& b) {
        if (a.rounds && b.rounds) return *a.rounds < *b.rounds;
        // Finished runs come before unfinished ones. Two unfinished runs compare as equal, which
        // the sort requires, and keep their order.
        return a.rounds.has_value() && !b.rounds.has_value();
    });
}

void LeaderboardClient::sort_by_name() {
    // Qualified, because inside the class the plain name would find this member instead of the
    // free function. Both tables are sorted, so switching between them keeps the order.
    leaderboard::sort_by_name(table_);
    leaderboard::sort_by_name(seed_table_);
}
void LeaderboardClient::sort_by_treasure() {
    leaderboard::sort_by_treasure(table_);
    leaderboard::sort_by_treasure(seed_table_);
}
void LeaderboardClient::sort_by_finish_time() {
    leaderboard::sort_by_finish_time(table_);
    leaderboard::sort_by_finish_time(seed_table_);
}

LeaderboardScreen LeaderboardClient::screen() const {
    // The order is a priority: a server's refusal hides the other states, and a run waiting to be
    // sent again comes before name entry.
    if (server_reply_) return LeaderboardScreen::Error;
    if (unsent_) return LeaderboardScreen::NotSent;
    if (name_entry_) return LeaderboardScreen::NameEntry;
    return LeaderboardScreen::Table;
}

bool LeaderboardClient::is_highlighted(const LeaderboardEntry& row) const {
    // Compares whole entries, so another run under the same name is not highlighted unless its
    // other fields match too.
    return own_entry_ && *own_entry_ == row;
}

}  // namespace tolvane::leaderboard
