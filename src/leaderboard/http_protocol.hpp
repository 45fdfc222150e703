#pragma once
// One HTTP connection's requests, without a socket: the bytes a client sends
// go in, and out comes what the server must do next (read on, answer a
// complete request, refuse a malformed or oversized one, or close). Requests
// are parsed by a well-tried HTTP parser; this class only bounds what it may
// hold (a request head of at most kMaxHeadBytes, a body of at most
// kMaxBodyBytes) and keeps the bytes of pipelined requests for the next one.
// The event loop owns the socket, the timers and the answers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tolvane::leaderboard {

// What a handler needs of a request; the parser's own types stay inside.
struct HttpRequest {
    std::string method;  // as sent: "GET", "HEAD", "DELETE", ...
    std::string target;  // the path with its query string
    bool keep_alive = true;
    bool http10 = false;  // an HTTP/1.0 request, which keeps the connection only when told
    bool accepts_gzip = false;
    std::string if_none_match;
    std::string authorization;
};

struct HttpStep {
    enum class Kind {
        Read,     // no complete request yet: read on
        Request,  // request() is complete: answer it, then call next()
        Refuse,   // the request cannot be served: answer `status` and close
        Close,    // the client ended its data between requests: close
    };
    Kind kind = Kind::Read;
    int status = 0;  // for Refuse: 400, 413 or 431
};

class HttpProtocol {
public:
    static constexpr std::size_t kMaxHeadBytes = 8 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 16 * 1024;

    HttpProtocol();
    ~HttpProtocol();
    HttpProtocol(const HttpProtocol&) = delete;
    HttpProtocol& operator=(const HttpProtocol&) = delete;

    // True while the current request is incomplete (the connection waits on its client).
    bool reading() const { return reading_; }
    // Bytes of the current request received so far (0 between requests).
    std::size_t received_bytes() const { return received_; }

    // Where the next bytes go, while reading(); never empty then.
    std::span<std::uint8_t> buffer();
    // `count` bytes (at least one) were received into buffer().
    HttpStep received(std::size_t count);
    // The client ended its data.
    HttpStep end_of_input();
    // received() over `bytes` as they would come from a socket, up to the
    // first step that is not Read; bytes past it wait for next().
    HttpStep feed(std::span<const std::uint8_t> bytes);

    // The request a Request step made complete.
    const HttpRequest& request() const { return request_; }
    // The answer to request() is on its way: starts the next request with the
    // bytes already received past it (pipelining), which may complete it.
    HttpStep next();

private:
    struct Parser;
    HttpStep parse();

    std::unique_ptr<Parser> parser_;
    std::vector<std::uint8_t> buffer_;
    std::size_t filled_ = 0;  // bytes at the start of buffer_ not yet taken by the parser
    std::size_t received_ = 0;
    bool reading_ = true;
    bool ended_ = false;  // the client has ended its data
    HttpRequest request_;
};

}  // namespace tolvane::leaderboard
