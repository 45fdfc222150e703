#pragma once
// A one-connection-at-a-time stand-in for a leaderboard server on 127.0.0.1:
// records each request as received up to the client's half-close and answers
// with a fixed reply, or as a leaderboard with fixed tables does, for testing
// clients without the real server.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/protocol.hpp"

namespace tolvane::testing {

using leaderboard::kMarkerLength;

// What a stand-in leaderboard answers, by request: every submission gets
// `submission_reply` (nothing is added to the tables), the table request
// `all`, and the seed table request the rows of `by_seed` for its seed (an
// empty table for a seed not there). With `knows_seed_tables` false the seed
// request gets "Wrong magic string.", as from a server that predates it.
struct FakeTables {
    std::string submission_reply{leaderboard::kReplyOk};
    std::vector<leaderboard::LeaderboardEntry> all;
    std::map<std::uint64_t, std::vector<leaderboard::LeaderboardEntry>> by_seed;
    bool knows_seed_tables = true;
};

class FakeServer {
public:
    explicit FakeServer(std::vector<std::uint8_t> reply) : reply_(std::move(reply)) { listen(); }
    explicit FakeServer(FakeTables tables) : tables_(std::move(tables)) { listen(); }
    ~FakeServer() {
        stop_ = true;
        listener_.wake();
        thread_.join();
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    std::vector<std::vector<std::uint8_t>> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // The seeds of the seed table requests so far, in order.
    std::vector<std::uint64_t> seed_requests() const {
        std::vector<std::uint64_t> seeds;
        for (const auto& request : requests()) {
            if (const auto seed = requested_seed(request)) seeds.push_back(*seed);
        }
        return seeds;
    }

private:
    void listen() {
        auto listener = net::Listener::bind("127.0.0.1", 0, 16);
        if (!listener) std::abort();
        listener_ = std::move(listener).value();
        thread_ = std::thread([this] { serve(); });
    }

    static std::optional<std::uint64_t> requested_seed(const std::vector<std::uint8_t>& request) {
        const std::string_view text(reinterpret_cast<const char*>(request.data()), request.size());
        if (text.substr(0, kMarkerLength) != leaderboard::kSeedTableMarker) return std::nullopt;
        if (request.size() != kMarkerLength + leaderboard::kSeedBytes) return std::nullopt;
        std::uint64_t seed = 0;
        for (std::size_t i = 0; i < leaderboard::kSeedBytes; ++i) {
            seed |= std::uint64_t{request[kMarkerLength + i]} << (8 * i);
        }
        return seed;
    }

    std::vector<std::uint8_t> reply_to(const std::vector<std::uint8_t>& request) const {
        if (!tables_) return reply_;
        const auto text = [](std::string_view reply) { return std::vector<std::uint8_t>(reply.begin(), reply.end()); };
        const std::string_view marker(reinterpret_cast<const char*>(request.data()),
                                      std::min(request.size(), kMarkerLength));
        if (marker == leaderboard::kTableMarker) return leaderboard::encode_table(tables_->all);
        if (marker == leaderboard::kSubmitMarker) return text(tables_->submission_reply);
        if (marker == leaderboard::kSeedTableMarker && tables_->knows_seed_tables) {
            const auto seed = requested_seed(request);
            if (!seed) return text("Seed missing.");
            const auto rows = tables_->by_seed.find(*seed);
            return leaderboard::encode_table(rows == tables_->by_seed.end()
                                                 ? std::vector<leaderboard::LeaderboardEntry>{}
                                                 : rows->second);
        }
        return text(leaderboard::kReplyWrongMagic);
    }

    void serve() {
        while (!stop_) {
            auto socket = listener_.accept();
            if (!socket) continue;
            [[maybe_unused]] auto bounded = socket->set_timeout(std::chrono::seconds(5));
            // A table request is answered after its marker, as the client does
            // not half-close it; every other request is read to the half-close.
            std::vector<std::uint8_t> request;
            if (auto marker = socket->receive_exact(kMarkerLength)) {
                request = std::move(marker).value();
                const std::string_view text(reinterpret_cast<const char*>(request.data()), request.size());
                if (text != leaderboard::kTableMarker) {
                    if (auto rest = socket->receive_to_end(64))
                        request.insert(request.end(), rest->begin(), rest->end());
                }
            }
            const std::vector<std::uint8_t> reply = reply_to(request);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(std::move(request));
            }
            [[maybe_unused]] auto sent = socket->send_all(reply);
        }
    }

    std::vector<std::uint8_t> reply_;
    std::optional<FakeTables> tables_;
    net::Listener listener_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::thread thread_;
};

}  // namespace tolvane::testing
