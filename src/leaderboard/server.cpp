#include "leaderboard/server.hpp"

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "leaderboard/event_loop.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/pg_store.hpp"
#include "leaderboard/table_store.hpp"
#include "base/thread_start.hpp"

namespace tolvane::leaderboard {

namespace {

constexpr int kBacklog = 128;
// Descriptors the process needs besides its connections: the ones open at
// start, the store's file, a directory sync, and a margin.
constexpr std::size_t kSpareDescriptors = 16;

std::size_t open_descriptor_count() {
    std::size_t count = 0;
    if (DIR* directory = ::opendir("/proc/self/fd")) {
        while (::readdir(directory) != nullptr) ++count;
        ::closedir(directory);
    }
    return count;  // counts ".", ".." and the listing's own descriptor: a little spare
}

}  // namespace

struct Server::Impl {
    ServerConfig config;
    net::Listener listener;
    std::optional<net::Listener> http_listener;
    std::unique_ptr<Store> store;
    std::size_t max_connections = 0;
    // Declared after the store and the listener it uses, so destroyed before them.
    std::unique_ptr<EventLoop> loop;
    std::thread serve_thread;

    std::atomic<bool> stopping{false};
    std::mutex serving_mutex;
    std::condition_variable serving_changed;
    bool serving = false;
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return impl_->listener.port(); }
std::uint16_t Server::http_port() const { return impl_->http_listener ? impl_->http_listener->port() : 0; }
std::size_t Server::max_connections() const { return impl_->max_connections; }

Result<std::unique_ptr<Store>> open_store(const ServerConfig& config) {
    if (!config.database.empty()) return open_pg_store(config.database);
    return open_csv_store(config.data_directory);
}

Result<std::unique_ptr<Server>> Server::bind(ServerConfig config) {
    auto store = open_store(config);
    if (!store) return Error{store.error()};
    return bind(std::move(config), std::move(store).value());
}

Result<std::unique_ptr<Server>> Server::bind(ServerConfig config, std::unique_ptr<Store> store) {
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);
    impl->store = std::move(store);
    auto listener = net::Listener::bind(impl->config.bind_address, impl->config.port, kBacklog);
    if (!listener) return Error{listener.error()};
    impl->listener = std::move(listener).value();
    if (impl->config.http_port) {
        auto http = net::Listener::bind(impl->config.bind_address, *impl->config.http_port, kBacklog);
        if (!http) return Error{"HTTP port: " + http.error()};
        impl->http_listener = std::move(http).value();
    }

    rlimit files{};
    std::size_t cap = std::max<std::size_t>(impl->config.max_connections, 1);
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const std::size_t used = open_descriptor_count() + kSpareDescriptors + 2;  // + epoll and wake
        const std::size_t room = files.rlim_cur > used ? files.rlim_cur - used : 1;
        cap = std::min(cap, room);
    }
    impl->max_connections = cap;

    auto loop = EventLoop::create(impl->config, impl->listener.fd(), *impl->store, cap,
                                  impl->http_listener ? impl->http_listener->fd() : -1);
    if (!loop) return Error{loop.error()};
    impl->loop = std::move(loop).value();
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Result<std::unique_ptr<Server>> Server::start(ServerConfig config) {
    auto store = open_store(config);
    if (!store) return Error{store.error()};
    return start(std::move(config), std::move(store).value());
}

Result<std::unique_ptr<Server>> Server::start(ServerConfig config, std::unique_ptr<Store> store) {
    auto server = bind(std::move(config), std::move(store));
    if (!server) return server;
    Server* raw = server->get();
    auto serving = start_thread([raw] { raw->serve(); });
    if (!serving) return Error{serving.error()};  // the server, dropped here, stops its workers
    raw->impl_->serve_thread = std::move(serving).value();
    return server;
}

void Server::serve() {
    {
        std::lock_guard lock(impl_->serving_mutex);
        if (impl_->stopping.load()) return;
        impl_->serving = true;
    }
    impl_->loop->run(impl_->stopping);
    std::lock_guard lock(impl_->serving_mutex);
    impl_->serving = false;
    impl_->serving_changed.notify_all();
}

void Server::stop() {
    if (impl_->stopping.exchange(true)) return;
    impl_->loop->wake();
    if (impl_->serve_thread.joinable()) {
        impl_->serve_thread.join();
    } else {
        std::unique_lock lock(impl_->serving_mutex);
        impl_->serving_changed.wait(lock, [this] { return !impl_->serving; });
    }
    impl_->loop->stop_work();
}

void tune_allocator_for_replays() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

}  // namespace tolvane::leaderboard
