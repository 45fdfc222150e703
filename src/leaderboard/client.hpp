#pragma once
// The game's side of the leaderboard: the state the leaderboard screens show
// (name entry, own entry, last table, refused submission's reply), the
// operations their buttons call, and the two exchanges with the server. It
// lives for the whole process beside the main loop, not in a run.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/server_address.hpp"
#include "base/background_job.hpp"
#include "base/result.hpp"

namespace tolvane::world {
struct Dungeon;
}

namespace tolvane::leaderboard {

// The game's thread waits for the server, so every wait is bounded.
struct ClientTimeouts {
    std::chrono::milliseconds connect{3'000};
    std::chrono::milliseconds exchange{10'000};  // silence within one exchange
    // One exchange as a whole, however its bytes trickle in.
    std::chrono::milliseconds deadline{30'000};
};

// A reply longer than this (a table, or a submission's reply text) ends the
// exchange as a failure: the game never holds more of a server's reply.
inline constexpr std::size_t kMaxTableReplyBytes = 64 * 1024 * 1024;

struct NameEntry {
    std::array<char32_t, 3> characters{U' ', U' ', U' '};
    std::size_t typed = 0;
    std::vector<std::uint8_t> run_bytes;
};

// NotSent: the last submission never got an answer; the run waits to be sent again.
enum class LeaderboardScreen { Error, NameEntry, Table, NotSent };

// What one submission came to: accepted, refused with the server's reply, or
// a failure of the connection (the run was not sent).
struct SubmissionResult {
    enum class Kind { Accepted, Refused, Failed } kind = Kind::Failed;
    std::string reply;  // the refusal text, for Refused
};

// One submission exchange: the marker, the name frame, the run, half-close,
// then the server's reply read to the end.
SubmissionResult submit_run(const ServerAddress& address, const std::array<char32_t, 3>& name,
                            std::span<const std::uint8_t> run_bytes, const ClientTimeouts& timeouts = {});

// One table exchange: the marker, then the table read to the end and decoded.
Result<std::vector<LeaderboardEntry>> fetch_table(const ServerAddress& address,
                                                  const ClientTimeouts& timeouts = {});

// One seed's rows: the marker, the seed as 8 bytes little-endian and the
// half-close, then the table of that seed's rows read to the end and decoded.
// Nothing (and no error) when the server does not know the request: a server
// from before seed tables answers it as a wrong marker. An error is any other
// failure: no connection, no reply, or one that does not decode.
Result<std::optional<std::vector<LeaderboardEntry>>> fetch_seed_table(const ServerAddress& address,
                                                                      std::uint64_t seed,
                                                                      const ClientTimeouts& timeouts = {});

// The seed the player chose for the first run, and whether it is the day's
// seed (the date YYYYMMDD), for which the date is shown too.
struct ChosenSeed {
    std::uint64_t seed = 0;
    bool daily = false;
    friend bool operator==(const ChosenSeed&, const ChosenSeed&) = default;
};

// The three orders of the table screen. All are stable, so successive sorts
// compose: sorting by treasure and then by name leaves equal names in
// descending treasure order.
void sort_by_name(std::vector<LeaderboardEntry>& table);         // character codes, ascending
void sort_by_treasure(std::vector<LeaderboardEntry>& table);     // most treasure first
void sort_by_finish_time(std::vector<LeaderboardEntry>& table);  // fewest rounds first, deaths last

class LeaderboardClient {
public:
    explicit LeaderboardClient(ServerAddress address = ServerAddress::from_environment(),
                               ClientTimeouts timeouts = {});
    // An exchange still running is abandoned: its thread finishes on its own
    // (bounded by the timeouts, and without the table request) and touches
    // nothing of this object.
    ~LeaderboardClient();
    LeaderboardClient(LeaderboardClient&&) noexcept = default;
    LeaderboardClient& operator=(LeaderboardClient&&) noexcept = default;
    LeaderboardClient(const LeaderboardClient&) = delete;
    LeaderboardClient& operator=(const LeaderboardClient&) = delete;

    // A run counts as seeded when its seed is the one the player chose (with
    // a seed or the day's seed): players race each other on it, so after such
    // a run's submission the table of that seed is fetched and shown first.
    // A new run started in the game takes a seed of its own and is not seeded,
    // unless it happens to have the chosen seed (a quickload of that run).
    void choose_seed(std::optional<ChosenSeed> chosen) { chosen_seed_ = chosen; }
    const std::optional<ChosenSeed>& chosen_seed() const { return chosen_seed_; }

    // An ended run is put up for submission: the own entry the server should
    // make of it, and an empty name to type. `seed` is the run's seed, when known.
    void offer(const world::Dungeon& dungeon);
    void offer(std::vector<std::uint8_t> run_bytes, std::int32_t treasure, std::optional<std::uint64_t> rounds,
               std::optional<std::uint64_t> seed = std::nullopt);

    // The frame's text input (UTF-8): letters are upper-cased; name characters
    // fill the free positions; everything else is dropped.
    void type(std::string_view text);
    bool name_complete() const;
    void erase();
    // Erases the last typed character, if any (the key that takes back one).
    void erase_last();
    // Submits the run under the typed name, then fetches the table, on a
    // thread of its own. The name entry stays (and takes no typing) until the
    // results are taken back with poll() or wait(). Does nothing while the
    // name is incomplete or an exchange is already running.
    void start_confirm();
    // True from start_confirm() until its results have been taken back.
    bool sending() const { return exchange_.active(); }
    // Takes back the results of a finished exchange without waiting: the name
    // entry goes, the table is replaced, a refusal is stored. Returns whether
    // it did.
    bool poll();
    // Waits for a running exchange and takes back its results.
    void wait();
    // start_confirm() and wait(): the whole Confirm, blocking the caller.
    void confirm();
    // Gives up a running exchange: its thread finishes on its own, and the
    // name entry is back as it was before Confirm.
    void cancel();
    // Sends the run that was not sent again, under the same name, as
    // start_confirm() does. Does nothing unless the last submission failed.
    void retry();
    // Drops a refused submission's reply (when the player leaves the error
    // screen) and a run that was not sent (it stays the game's run, which can
    // be offered again).
    void forget_server_reply() {
        server_reply_.reset();
        unsent_.reset();
    }
    // After an accepted submission: the own entry's place in the shown table
    // as the server sent it (1 is the first) and that table's length. Nothing
    // when the table did not come or does not hold the entry.
    struct Rank {
        std::size_t place = 0;
        std::size_t of = 0;
        friend bool operator==(const Rank&, const Rank&) = default;
    };
    const std::optional<Rank>& accepted_rank() const {
        return showing_seed_table() ? accepted_seed_rank_ : accepted_rank_;
    }
    bool accepted() const { return accepted_; }

    // The seed whose table came with the last Confirm, for a seeded run; also
    // when that table could not be fetched, so the screen still says which
    // seed the run was on. Nothing for a run that is not seeded.
    const std::optional<ChosenSeed>& table_seed() const { return table_seed_; }
    // The server answered the seed's request as one it does not know: the
    // whole table stands in for the seed's.
    bool seed_tables_unknown() const { return seed_tables_unknown_; }
    // Whether the seed's rows are shown rather than the whole table. Only
    // after a seeded run's Confirm whose seed request the server knew; that
    // table comes first, and the switch goes between the two.
    bool has_seed_table() const { return table_seed_.has_value() && !seed_tables_unknown_; }
    bool showing_seed_table() const { return has_seed_table() && !showing_all_runs_; }
    void switch_table() { showing_all_runs_ = !showing_all_runs_; }

    // Sorting orders both tables alike, so switching keeps the chosen order.
    void sort_by_name();
    void sort_by_treasure();
    void sort_by_finish_time();

    LeaderboardScreen screen() const;
    bool is_highlighted(const LeaderboardEntry& row) const;

    const std::optional<NameEntry>& name_entry() const { return name_entry_; }
    const std::optional<LeaderboardEntry>& own_entry() const { return own_entry_; }
    // The table shown: the seed's rows or the whole table.
    const std::vector<LeaderboardEntry>& table() const { return showing_seed_table() ? seed_table_ : table_; }
    // Every run, whichever table is shown.
    const std::vector<LeaderboardEntry>& whole_table() const { return table_; }
    const std::optional<std::string>& server_reply() const { return server_reply_; }
    // The server this client talks to; other exchanges with it (a kept run) go there too.
    const ServerAddress& address() const { return address_; }

private:
    // What the exchange's thread hands back: the submission's outcome, and
    // the table (absent when fetching or decoding it failed).
    struct ExchangeResults {
        SubmissionResult submission;
        std::optional<std::vector<LeaderboardEntry>> table;
        // For a seeded run: the seed's rows (absent when fetching them failed),
        // and whether the server did not know the request.
        std::optional<std::vector<LeaderboardEntry>> seed_table;
        bool seed_tables_unknown = false;
    };
    // The submission, then (for a seeded run) the seed's table, then the
    // whole table, unless nobody wants them any more. Works on its own copies
    // of everything it sends.
    static ExchangeResults exchange(const ServerAddress& address, const ClientTimeouts& timeouts,
                                    const std::array<char32_t, 3>& name, const std::vector<std::uint8_t>& run_bytes,
                                    std::optional<std::uint64_t> seed, const std::atomic<bool>& abandoned);
    void take_results(ExchangeResults& exchange);

    ServerAddress address_;
    ClientTimeouts timeouts_;
    std::optional<NameEntry> name_entry_;
    std::optional<LeaderboardEntry> own_entry_;
    std::vector<LeaderboardEntry> table_;
    std::optional<ChosenSeed> chosen_seed_;
    std::optional<ChosenSeed> offered_seed_;  // the offered run is seeded
    std::optional<ChosenSeed> table_seed_;    // the seed of the tables taken back last
    std::vector<LeaderboardEntry> seed_table_;
    bool seed_tables_unknown_ = false;
    bool showing_all_runs_ = false;
    std::optional<std::string> server_reply_;  // kept until the player leaves the error screen
    std::optional<NameEntry> unsent_;          // the name and run of a submission that failed
    bool accepted_ = false;                    // the last submission was accepted
    std::optional<Rank> accepted_rank_;       // on the whole table
    std::optional<Rank> accepted_seed_rank_;  // on the seed's table
    BackgroundJob<ExchangeResults> exchange_;  // running, or finished and not yet taken
};

}  // namespace tolvane::leaderboard
