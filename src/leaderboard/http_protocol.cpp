/*
 * Turns received bytes into requests, using one fixed buffer and one Beast parser per request.
 * Bytes are written at the free tail of the buffer; parse() offers the front to the parser, moves
 * what was not taken down to the start, and repeats until a request is complete, is refused, or
 * needs more input. What remains after a complete request belongs to the next one, so next() must
 * run before further bytes are parsed: it brings a fresh parser and goes through the leftovers
 * first.
 */
#include "leaderboard/http_protocol.hpp"

#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace tolvane::leaderboard {

namespace http = boost::beast::http;

namespace {

// Room for the longest head the parser accepts and some more, so that the
// parser, not the buffer, is what refuses an oversized head. Body bytes are
// taken by the parser as they come and free their room at once.
constexpr std::size_t kBufferBytes = HttpProtocol::kMaxHeadBytes + 4 * 1024;

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Whether an Accept-Encoding value admits gzip: named (or "*"), and not with a weight of zero.
bool admits_gzip(std::string_view value) {
    const std::string text = lower(value);
    // Walks the comma-separated items. An item naming gzip decides at once, wherever "*" stands:
    // "*, gzip;q=0" gives false, while "br, *" gives true through the star.
    std::size_t start = 0;
    bool star = false;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        item.erase(std::remove(item.begin(), item.end(), '\t'), item.end());
        const std::size_t semicolon = item.find(';');
        const std::string coding = item.substr(0, semicolon);
        bool refused = false;
        if (semicolon != std::string::npos) {
            const std::string parameters = item.substr(semicolon + 1);
            if (parameters.rfind("q=", 0) == 0) {
                const std::string weight = parameters.substr(2);
                // A weight made only of zeros and dots is zero: "0" and "0.000" refuse, "0.5" does
                // not because of its 5.
                refused = weight.find_first_not_of("0.") == std::string::npos;
            }
        }
        if (coding == "gzip") return !refused;
        if (coding == "*" && !refused) star = true;
        start = end + 1;
    }
    return star;
}

}  // namespace

struct HttpProtocol::Parser {
    http::request_parser<http::string_body> parser;
    Parser() {
        parser.header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
        parser.body_limit(kMaxBodyBytes);
        // Eager parsing lets one put() go on from the head into the body; otherwise it would stop
        // once the head is complete.
        parser.eager(true);
    }
};

HttpProtocol::HttpProtocol() : parser_(std::make_unique<Parser>()), buffer_(kBufferBytes) {}

HttpProtocol::~HttpProtocol() = default;

// The view starts after the bytes still waiting for the parser, so it is valid only until the next
// call that changes filled_.
std::span<std::uint8_t> HttpProtocol::buffer() { return std::span(buffer_).subspan(filled_); }

HttpStep HttpProtocol::received(std::size_t count) {
    filled_ += count;
    received_ += count;
    return parse();
}

HttpStep HttpProtocol::end_of_input() {
    ended_ = true;
    reading_ = false;
    if (received_ == 0) return {HttpStep::Kind::Close, 0};
    return {HttpStep::Kind::Refuse, 400};  // the client stopped in the middle of a request
}

HttpStep HttpProtocol::feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::span<std::uint8_t> into = buffer();
        const std::size_t count = std::min(into.size(), bytes.size());
        std::memcpy(into.data(), bytes.data(), count);
        bytes = bytes.subspan(count);
        const HttpStep step = received(count);
        if (step.kind != HttpStep::Kind::Read) {
            // Keep what was not yet handed over for the next request.
            if (!bytes.empty() && step.kind == HttpStep::Kind::Request) {
                const std::size_t room = buffer_.size() - filled_;
                const std::size_t keep = std::min(room, bytes.size());
                std::memcpy(buffer_.data() + filled_, bytes.data(), keep);
                filled_ += keep;
            }
            return step;
        }
    }
    return {HttpStep::Kind::Read, 0};
}

HttpStep HttpProtocol::next() {
    // A Beast parser reads a single message, so each request needs a new one. Clearing request_
    // matters too: parse() sets the optional header fields only when the header is present.
    parser_ = std::make_unique<Parser>();
    request_ = {};
    // Pipelined bytes already held count towards the new request, so a client stopping now is seen
    // as stopping in the middle of it.
    received_ = filled_;
    reading_ = true;
    if (filled_ > 0) return parse();
    if (ended_) {
        reading_ = false;
        return {HttpStep::Kind::Close, 0};
    }
    return {HttpStep::Kind::Read, 0};
}

HttpStep HttpProtocol::parse() {
    auto& parser = parser_->parser;
    while (filled_ > 0) {
        boost::beast::error_code error;
        const std::size_t used = parser.put(boost::asio::buffer(buffer_.data(), filled_), error);
        if (used > 0) {
            // The regions may overlap, hence memmove. Keeping unread bytes at the start lets each
            // put() see one contiguous run.
            std::memmove(buffer_.data(), buffer_.data() + used, filled_ - used);
            filled_ -= used;
        }
        if (error == http::error::need_more) {
            // need_more is no failure. If nothing was taken, only new input can help; if something
            // was, the rest is offered again.
            if (used == 0) break;
            continue;
        }
        if (error) {
            reading_ = false;
            if (error == http::error::header_limit) return {HttpStep::Kind::Refuse, 431};
            if (error == http::error::body_limit) return {HttpStep::Kind::Refuse, 413};
            return {HttpStep::Kind::Refuse, 400};
        }
        if (parser.is_done()) {
            const auto& message = parser.get();
            // Copied into strings, since the parser's message goes away when next() replaces the
            // parser.
            request_.method = std::string(message.method_string());
            request_.target = std::string(message.target());
            request_.keep_alive = message.keep_alive();
            request_.http10 = message.version() == 10;
            if (auto found = message.find(http::field::accept_encoding); found != message.end())
                request_.accepts_gzip = admits_gzip(std::string_view(found->value().data(), found->value().size()));
            if (auto found = message.find(http::field::if_none_match); found != message.end())
                request_.if_none_match = std::string(found->value());
            if (auto found = message.find(http::field::authorization); found != message.end())
                request_.authorization = std::string(found->value());
            reading_ = false;
            return {HttpStep::Kind::Request, 0};
        }
        if (used == 0) break;
    }
    // A head that cannot fit is refused by the parser first; this guards the buffer regardless.
    if (filled_ == buffer_.size()) {
        reading_ = false;
        return {HttpStep::Kind::Refuse, 431};
    }
    return {HttpStep::Kind::Read, 0};
}

}  // namespace tolvane::leaderboard
