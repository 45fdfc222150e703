#pragma once
// Work on a thread of its own, for a thread that must not wait for it (the
// game's frames): start it, then poll for its result each frame or wait for
// it. The thread is detached and holds its own share of the result, so a job
// dropped before it finishes leaves the thread nothing dangling; the work may
// ask whether anybody still wants its result. When the system has no thread
// to give, the work runs on the starting thread instead: the job is then
// finished as soon as it is started, and start_error() says why.
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/result.hpp"

namespace tolvane {

// Starts `body` on a new detached thread; an error when none can be had.
inline Status start_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return Done{};
    } catch (const std::system_error& error) {
        return Error{std::string("cannot start a thread: ") + error.what()};
    }
}

template <typename T>
class BackgroundJob {
public:
    using Spawn = std::function<Status(std::function<void()>)>;

    // `work` is called with no argument, or with a `const std::atomic<bool>&`
    // that becomes true once nobody wants its result any more.
    template <typename Work>
    static BackgroundJob start(Work work, const Spawn& spawn = start_detached_thread) {
        BackgroundJob job;
        job.state_ = std::make_shared<State>();
        auto body = [state = job.state_, work = std::move(work)]() mutable {
            T result = [&] {
                if constexpr (std::is_invocable_v<Work&, const std::atomic<bool>&>) {
                    return work(static_cast<const std::atomic<bool>&>(state->abandoned));
                } else {
                    return work();
                }
            }();
            {
                const std::lock_guard lock(state->mutex);
                state->result = std::move(result);
            }
            state->finished.notify_all();
        };
        if (auto started = spawn(body); !started) {
            job.start_error_ = started.error();
            body();
        }
        return job;
    }

    BackgroundJob() = default;
    BackgroundJob(BackgroundJob&& other) noexcept = default;
    BackgroundJob& operator=(BackgroundJob&& other) noexcept {
        if (this != &other) {
            abandon();
            state_ = std::move(other.state_);
            start_error_ = std::move(other.start_error_);
        }
        return *this;
    }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() { abandon(); }

    // Started, and its result not yet taken.
    bool active() const { return state_ != nullptr; }

    // The result, taken, once the work has finished; the job is then inactive.
    std::optional<T> poll() {
        if (!state_) return std::nullopt;
        std::optional<T> result;
        {
            const std::lock_guard lock(state_->mutex);
            if (!state_->result) return std::nullopt;
            result = std::move(state_->result);
        }
        state_.reset();
        return result;
    }

    // Waits for the work to finish and takes its result. Only on an active job.
    T wait() {
        T result = [&] {
            std::unique_lock lock(state_->mutex);
            state_->finished.wait(lock, [&] { return state_->result.has_value(); });
            return std::move(*state_->result);
        }();
        state_.reset();
        return result;
    }

    // Nobody wants the result any more: the work is told, and the job forgets it.
    void abandon() {
        if (!state_) return;
        state_->abandoned.store(true);
        state_.reset();
    }

    // Why the work ran on the starting thread, when it did.
    const std::optional<std::string>& start_error() const { return start_error_; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<T> result;
        std::atomic<bool> abandoned{false};
    };

    std::shared_ptr<State> state_;
    std::optional<std::string> start_error_;
};

}  // namespace tolvane
