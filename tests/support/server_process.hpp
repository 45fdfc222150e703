#pragma once
// A leaderboard server in a child process on loopback, as an operator runs it,
// and the one-request exchanges the tests make with it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "app/server_settings.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/server.hpp"

namespace tolvane::leaderboard {

// A server in a forked process: `open_files` (when not 0) is its RLIMIT_NOFILE,
// `file_size` (when not 0) its RLIMIT_FSIZE, past which its writes fail.
class ServerProcess {
public:
    explicit ServerProcess(ServerConfig config, rlim_t open_files = 0, rlim_t file_size = 0) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return;
        std::fflush(nullptr);  // the child must not write the parent's buffered output again
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipe_fds[0]);
            if (open_files > 0) {
                const rlimit limit{open_files, open_files};
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
            }
            if (file_size > 0) {
                ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
                const rlimit limit{file_size, file_size};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            }
            tune_allocator_for_replays();  // as the server program does
            auto server = Server::bind(std::move(config));
            const std::uint16_t ports[2] = {server ? server.value()->port() : std::uint16_t{0},
                                            server ? server.value()->http_port() : std::uint16_t{0}};
            [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], ports, sizeof ports);
            ::close(pipe_fds[1]);
            if (!server) ::_exit(2);
            server.value()->serve();
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        std::uint16_t ports[2] = {0, 0};
        if (::read(pipe_fds[0], ports, sizeof ports) == sizeof ports) {
            port_ = ports[0];
            http_port_ = ports[1];
        }
        ::close(pipe_fds[0]);
    }
    ~ServerProcess() { kill(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // The HTTP port, when the configuration asked for one.
    std::uint16_t http_port() const { return http_port_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The server process's resident memory, from /proc.
    std::size_t resident_bytes() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t http_port_ = 0;
};

inline Result<net::Socket> open_to(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto socket = net::connect("127.0.0.1", port, timeout);
    if (socket) (void)socket->set_timeout(timeout);
    return socket;
}

// Sends `request`, half-closes and reads to the end; every wait bounded by `timeout`.
inline Result<std::vector<std::uint8_t>> round_trip(std::uint16_t port, const std::vector<std::uint8_t>& request,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto socket = open_to(port, timeout);
    if (!socket) return Error{socket.error()};
    if (auto sent = socket->send_all(request); !sent) return Error{sent.error()};
    (void)socket->shutdown_write();
    return socket->receive_to_end(64);
}

// Runs the program's server mode in a child with `environment` set in
// `directory`; returns its exit status and what it wrote to standard error.
struct ProgramRun {
    int status = -1;
    std::string error_output;
};
inline ProgramRun run_server_mode(const std::filesystem::path& directory, std::vector<std::pair<const char*, std::string>> environment,
                           std::function<void(pid_t)> meanwhile = {}) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[0]);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        // Any free HTTP port unless the case says otherwise: a fixed one may be taken.
        ::setenv("TOLVANE_LEADERBOARD_HTTP_PORT", "0", 1);
        for (const auto& [name, value] : environment) ::setenv(name, value.c_str(), 1);
        ::_exit(app::run_leaderboard_server());
    }
    ::close(pipe_fds[1]);
    if (meanwhile) meanwhile(pid);
    ProgramRun result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.error_output.append(buffer, n);
    ::close(pipe_fds[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

}  // namespace tolvane::leaderboard
