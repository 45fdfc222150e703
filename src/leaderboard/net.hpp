#pragma once
// The few TCP operations the leaderboard needs, over POSIX sockets: listen,
// accept, connect by host name, bounded reads and writes, half-close. The
// server's event loop works on the descriptors itself (non-blocking reads and
// writes); everything else sees only these types.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tolvane::net {

// One connected TCP socket, closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // A receive or send that sees no progress for this long fails.
    Status set_timeout(std::chrono::milliseconds timeout);

    // Up to buffer.size() bytes; 0 means the peer closed its sending direction.
    // Interrupted receives are repeated.
    Result<std::size_t> receive(std::span<std::uint8_t> buffer);
    // Exactly `count` bytes, or an error (the peer's end of data counts as one).
    Result<std::vector<std::uint8_t>> receive_exact(std::size_t count);
    // Everything until the peer closes, starting with room for `initial_capacity`.
    Result<std::vector<std::uint8_t>> receive_to_end(std::size_t initial_capacity);

    Status send_all(std::span<const std::uint8_t> bytes);
    Status send_all(std::string_view text);
    // Closes the sending direction: the peer's receives then see the end.
    Status shutdown_write();
    void close();

    // "local 127.0.0.1:8582, peer 127.0.0.1:50312, socket 7"
    std::string describe() const;

private:
    int fd_ = -1;
};

// A listening TCP socket.
class Listener {
public:
    Listener() = default;
    Listener(Listener&& other) noexcept;
    Listener& operator=(Listener&& other) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();

    // Binds an IPv4 address ("0.0.0.0", "127.0.0.1"); port 0 picks a free one.
    // The address may be reused at once (SO_REUSEADDR): a restart must not
    // wait for the previous run's closed connections to time out. The socket
    // is non-blocking.
    static Result<Listener> bind(const std::string& address, std::uint16_t port, int backlog);
    std::uint16_t port() const { return port_; }
    int fd() const { return fd_; }

    // Waits for a connection. Returns an error if the wait failed or was woken by
    // wake(); the caller tells the two apart by its own state.
    Result<Socket> accept();
    // Makes a pending or later accept return at once; safe from another thread.
    void wake();

private:
    void close_all();

    int fd_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::uint16_t port_ = 0;
};

// "local 127.0.0.1:8582, peer 127.0.0.1:50312, socket 7" for a connected descriptor.
std::string describe_socket(int fd);

// Resolves `host` and tries each of its addresses in turn until one accepts
// within `timeout`; the last failure is the result when none does.
Result<Socket> connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace tolvane::net
