/*
 * Wraps TCP sockets and a listener that can be woken, turning failed system calls into Error
 * values. On the client side, connect resolves a host and tries its addresses through connect_one,
 * giving a blocking Socket whose waits set_timeout can bound. On the server side, Listener::bind
 * opens the listening socket and a wake pipe, and accept waits on both, so that wake can end the
 * wait. Socket and Listener own their descriptors: -1 means none, a move hands them over, and the
 * destructor closes what is left.
 */
#include "leaderboard/net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/os_error.hpp"

namespace tolvane::net {

namespace {

// The code comes in as an argument, so errno is read before formatting, or a destructor closing a
// descriptor, can change it.
Error os_error(std::string_view what, int error) {
    return Error{fmt::format("{}: {}", what, os_error_text(error))};
}

std::string address_text(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
        return fmt::format("{}:{}", host, ntohs(v4.sin_port));
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        // The brackets keep the colon before the port apart from the colons inside an IPv6
        // address.
        return fmt::format("[{}]:{}", host, ntohs(v6.sin6_port));
    }
    return "?";
}

int poll_timeout_ms(std::chrono::milliseconds timeout) {
    // poll takes an int. A longer time-out is capped, since a cast could turn it negative, which
    // poll reads as waiting without end.
    return timeout.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(timeout.count());
}

// Connects one address, waiting at most `timeout` for the handshake; the
// socket is blocking again when it is returned.
Result<Socket> connect_one(const addrinfo& info, std::chrono::milliseconds timeout) {
    // Non-blocking, so that connect returns at once and the wait for the handshake can be bounded
    // by poll.
    const int fd = ::socket(info.ai_family, info.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, info.ai_protocol);
    if (fd < 0) return os_error("socket", errno);
    // From here the Socket owns the descriptor, so every early return below closes it.
    Socket socket(fd);
    if (::connect(fd, info.ai_addr, info.ai_addrlen) != 0) {
        // EINPROGRESS only says that the handshake is still under way; any other code is final.
        if (errno != EINPROGRESS) return os_error("connect", errno);
        pollfd waiting{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&waiting, 1, poll_timeout_ms(timeout));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return os_error("connect", errno);
        if (ready == 0) return os_error("connect", ETIMEDOUT);
        // Becoming writable tells that the handshake ended, not how. SO_ERROR holds the outcome,
        // such as a refused connection, and 0 means connected.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return os_error("connect", errno);
        if (error != 0) return os_error("connect", error);
    }
    // F_SETFL replaces the whole set of flags, so they are read first and only O_NONBLOCK is
    // cleared. Left non-blocking, the socket would make receive report a time-out whenever no data
    // was waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return os_error("fcntl", errno);
    return socket;
}

}  // namespace

// ------------------------------------------------------------------ Socket

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this check a move onto itself would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Socket::~Socket() { close(); }

void Socket::close() {
    // fd_ becomes -1 along with the close, so a second close or the destructor does nothing and
    // cannot hit a descriptor that has since been given the same number.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

Status Socket::set_timeout(std::chrono::milliseconds timeout) {
    timeval value{};
    // 1500 ms becomes 1 s and 500000 µs, as tv_usec has to stay below one million. A time-out of 0
    // switches the limit off.
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0 ||
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) != 0)
        return os_error("setsockopt", errno);
    return Done{};
}

Result<std::size_t> Socket::receive(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        // Zero is passed on as a value, not an error: for a non-empty buffer it means the peer has
        // ended its data, and the callers' loops depend on that.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        // A receive time-out shows up as EAGAIN; name it for what it is.
        return os_error("receive", errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
    }
}

Result<std::vector<std::uint8_t>> Socket::receive_exact(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // TCP may deliver the bytes in pieces: for a count of 10, a first read of 4 leaves room
        // for 6 in the next. A count of 0 returns without touching the socket.
        auto n = receive(std::span(bytes).subspan(filled));
        if (!n) return Error{n.error()};
        if (n.value() == 0) return Error{"failed to fill whole buffer: the peer ended its data"};
        filled += n.value();
    }
    return bytes;
}

Result<std::vector<std::uint8_t>> Socket::receive_to_end(std::size_t initial_capacity) {
    std::vector<std::uint8_t> bytes;
    // The capacity only saves reallocations; the data ends where the peer ends it.
    bytes.reserve(initial_capacity);
    std::uint8_t chunk[4096];
    for (;;) {
        auto n = receive(chunk);
        if (!n) return Error{n.error()};
        if (n.value() == 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + n.value());
    }
}

Status Socket::send_all(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a peer that has gone is an error value, not a SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error("send", errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
        }
        // send may take only part of the bytes, so the next round goes on from this offset.
        sent += static_cast<std::size_t>(n);
    }
    return Done{};
}

Status Socket::send_all(std::string_view text) {
    return send_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Status Socket::shutdown_write() {
    // Only the sending direction ends; the reply can still be received, as fetch_kept_run does.
    if (::shutdown(fd_, SHUT_WR) != 0) return os_error("shutdown", errno);
    return Done{};
}

std::string Socket::describe() const { return describe_socket(fd_); }

std::string describe_socket(int fd) {
    sockaddr_storage local{}, peer{};
    socklen_t local_length = sizeof local, peer_length = sizeof peer;
    const bool have_local = ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) == 0;
    // This fails on a socket that is not connected; the text then shows "?" for that side, so
    // describing a socket never turns into an error of its own.
    const bool have_peer = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
    return fmt::format("local {}, peer {}, socket {}", have_local ? address_text(local) : "?",
                       have_peer ? address_text(peer) : "?", fd);
}

// ------------------------------------------------------------------ Listener

Listener::Listener(Listener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      wake_read_(std::exchange(other.wake_read_, -1)),
      wake_write_(std::exchange(other.wake_write_, -1)),
      port_(other.port_) {}

Listener& Listener::operator=(Listener&& other) noexcept {
    if (this != &other) {
        close_all();
        fd_ = std::exchange(other.fd_, -1);
        wake_read_ = std::exchange(other.wake_read_, -1);
        wake_write_ = std::exchange(other.wake_write_, -1);
        port_ = other.port_;
    }
    return *this;
}

Listener::~Listener() { close_all(); }

void Listener::close_all() {
    // Each descriptor is checked by itself, because a bind that failed half-way leaves some of
    // them at -1.
    for (int* fd : {&fd_, &wake_read_, &wake_write_}) {
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
    }
}

Result<Listener> Listener::bind(const std::string& address, std::uint16_t port, int backlog) {
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1)
        return Error{fmt::format("bind: \"{}\" is not an IPv4 address", address)};

    // The listener owns each descriptor as soon as it is stored, so the early returns below leak
    // nothing.
    Listener listener;
    listener.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener.fd_ < 0) return os_error("socket", errno);
    const int reuse = 1;
    // Has to be set before bind to take effect; it lets a restarted server take its port while old
    // connections linger in TIME_WAIT.
    if (::setsockopt(listener.fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0)
        return os_error("setsockopt", errno);
    if (::bind(listener.fd_, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) != 0)
        return os_error("bind", errno);
    if (::listen(listener.fd_, backlog) != 0) return os_error("listen", errno);
    socklen_t length = sizeof socket_address;
    // For port 0 the system picks a free port, so the real number is read back here.
    if (::getsockname(listener.fd_, reinterpret_cast<sockaddr*>(&socket_address), &length) != 0)
        return os_error("getsockname", errno);
    listener.port_ = ntohs(socket_address.sin_port);
    int pipe_fds[2];
    // Non-blocking, so that wake cannot hang on a full pipe.
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return os_error("pipe", errno);
    listener.wake_read_ = pipe_fds[0];
    listener.wake_write_ = pipe_fds[1];
    return listener;
}

Result<Socket> Listener::accept() {
    pollfd waiting[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    const int ready = ::poll(waiting, 2, -1);
    if (ready < 0) return os_error("poll", errno);
    // Looked at before the listening socket, so a wake wins over a waiting connection. The byte is
    // not read here, so later calls to accept return at once as well.
    if (waiting[1].revents != 0) return Error{"accept: woken"};
    // The listening socket is non-blocking, so a connection that vanished after poll gives an
    // error instead of a hang.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return os_error("accept", errno);
    return Socket(fd);
}

void Listener::wake() {
    const char byte = 1;
    // The result can be ignored for a full pipe, since the bytes already in it wake accept.
    [[maybe_unused]] const ssize_t n = ::write(wake_write_, &byte, 1);
}

// ------------------------------------------------------------------ connect

Result<Socket> connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0)
        return Error{fmt::format("resolving \"{}\": {}", host, ::gai_strerror(status))};
    // Starts as an error for an empty list, then holds the latest attempt: the first success ends
    // the loop, otherwise the last failure is returned.
    Result<Socket> last = Error{fmt::format("resolving \"{}\": no addresses", host)};
    for (const addrinfo* info = found; info != nullptr; info = info->ai_next) {
        last = connect_one(*info, timeout);
        if (last) break;
    }
    ::freeaddrinfo(found);
    return last;
}

}  // namespace tolvane::net
