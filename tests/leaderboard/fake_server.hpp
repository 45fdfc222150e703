/*
 * Runs a small server on its own thread for as long as the object lives: the constructor binds and
 * starts the thread, which takes one connection after another, and the destructor stops and joins
 * it. Tests read port() to connect and requests() to see what arrived.
 */
#pragma once
// A one-connection-at-a-time stand-in for a leaderboard server on 127.0.0.1:
// records each request as received up to the client's half-close and answers
// with a fixed reply, for testing clients without the real server.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "leaderboard/net.hpp"

namespace tolvane::testing {

class FakeServer {
public:
    explicit FakeServer(std::vector<std::uint8_t> reply) : reply_(std::move(reply)) {
        // Port 0 lets the system pick a free port, so tests can run side by side.
        auto listener = net::Listener::bind("127.0.0.1", 0, 16);
        if (!listener) std::abort();
        listener_ = std::move(listener).value();
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        // The flag must be set before the wake; otherwise the thread could find it still false and
        // wait in accept again.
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
            auto request = socket->receive_to_end(64);
            {
                std::lock_guard lock(mutex_);
                // Stored before the reply goes out, so a client that has received reply bytes will
                // find its request here. A failed receive is kept as an empty request.
                requests_.push_back(request ? std::move(request).value() : std::vector<std::uint8_t>{});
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
