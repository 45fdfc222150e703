#pragma once
// A one-connection-at-a-time stand-in for a leaderboard server on 127.0.0.1:
// records each request as received up to the client's half-close and answers
// with a fixed reply, for testing clients without the real server.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "leaderboard/net.hpp"
#include "leaderboard/protocol.hpp"

namespace tolvane::testing {

using leaderboard::kMarkerLength;

class FakeServer {
public:
    explicit FakeServer(std::vector<std::uint8_t> reply) : reply_(std::move(reply)) {
        auto listener = net::Listener::bind("127.0.0.1", 0, 16);
        if (!listener) std::abort();
        listener_ = std::move(listener).value();
        thread_ = std::thread([this] { serve(); });
    }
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

private:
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
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(std::move(request));
            }
            [[maybe_unused]] auto sent = socket->send_all(reply_);
        }
    }

    std::vector<std::uint8_t> reply_;
    net::Listener listener_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::thread thread_;
};

}  // namespace tolvane::testing
