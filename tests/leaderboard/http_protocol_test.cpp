// HTTP requests driven through the protocol without a socket. Each case runs
// twice: handed over at once, and one byte at a time as a slow client sends.
#include "leaderboard/http_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leaderboard/eviction.hpp"

namespace tolvane::leaderboard {
namespace http_protocol_test {

using Kind = HttpStep::Kind;

// Views the text without copying it, so the text must outlive the call that uses the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Asks for the buffer anew before each byte, since received may change where the next one belongs.
// It stops at the first step other than Read, leaving the rest of the text undelivered; callers
// with more to send must pass it again.
HttpStep feed_bytewise(HttpProtocol& protocol, std::string_view text) {
    for (const char c : text) {
        const std::span<std::uint8_t> into = protocol.buffer();
        // No case expects status -1, so a full buffer shows up as a failure instead of a write
        // past its end.
        if (into.empty()) return {Kind::Refuse, -1};  // the buffer must never run out while reading
        into[0] = static_cast<std::uint8_t>(c);
        const HttpStep step = protocol.received(1);
        if (step.kind != Kind::Read) return step;
    }
    return {Kind::Read, 0};
}

// The fields from method onwards are compared only when a Request is expected; refusals and
// waiting cases leave them at their defaults.
struct Case {
    const char* what;
    std::string request;
    Kind kind;
    int status = 0;
    // For a Request:
    std::string method{};
    std::string target{};
    bool keep_alive = true;
    bool gzip = false;
    std::string if_none_match{};
    std::string authorization{};
};

// Long enough to pass the head limit in a single field value.
const std::string kLongValue(9000, 'a');

// The refusals cover limits reached in different ways. The declared body is refused from its
// Content-Length of 20000 alone, as no body bytes follow, while the chunked one gives its size in
// hexadecimal: 5000 means 20480 bytes. For gzip, the name is matched without regard to case, and
// an explicit weight of zero wins over a later "*".
std::vector<Case> cases() {
    return {
        {"a plain GET", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Request, 0, "GET", "/"},
        {"a query string is kept", "GET /api/v1/table?sort=name&offset=100 HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Request,
         0, "GET", "/api/v1/table?sort=name&offset=100"},
        {"HEAD", "HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Request, 0, "HEAD", "/healthz"},
        {"Connection: close ends keep-alive", "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", Kind::Request,
         0, "GET", "/", false},
        {"HTTP/1.0 closes by default", "GET / HTTP/1.0\r\n\r\n", Kind::Request, 0, "GET", "/", false},
        {"HTTP/1.0 may ask to keep the connection", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         Kind::Request, 0, "GET", "/", true},
        {"gzip among others", "GET / HTTP/1.1\r\nAccept-Encoding: deflate, GZIP;q=0.5, br\r\n\r\n", Kind::Request, 0,
         "GET", "/", true, true},
        {"gzip refused by weight zero", "GET / HTTP/1.1\r\nAccept-Encoding: gzip;q=0, *\r\n\r\n", Kind::Request, 0,
         "GET", "/", true, false},
        {"any coding", "GET / HTTP/1.1\r\nAccept-Encoding: *\r\n\r\n", Kind::Request, 0, "GET", "/", true, true},
        {"no gzip", "GET / HTTP/1.1\r\nAccept-Encoding: br, deflate\r\n\r\n", Kind::Request, 0, "GET", "/", true,
         false},
        {"validators and credentials", "DELETE /api/v1/runs/7 HTTP/1.1\r\nIf-None-Match: \"t1\"\r\nAuthorization: Bearer k\r\n\r\n",
         Kind::Request, 0, "DELETE", "/api/v1/runs/7", true, false, "\"t1\"", "Bearer k"},
        {"a small body is read and dropped", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", Kind::Request, 0,
         "POST", "/x"},
        {"a head over the limit, never ended", "GET / HTTP/1.1\r\nX-Filler: " + kLongValue, Kind::Refuse, 431},
        {"many short fields over the limit", "GET / HTTP/1.1\r\n" + [] {
             // Each field is only eight bytes long, so this passes only if the limit applies to
             // the head as a whole and not to single fields.
             std::string fields;
             for (int i = 0; i < 1100; ++i) fields += "X-A: b\r\n";  // 8 800 bytes
             return fields;
         }() + "\r\n",
         Kind::Refuse, 431},
        {"a declared body over the limit", "POST /x HTTP/1.1\r\nContent-Length: 20000\r\n\r\n", Kind::Refuse, 413},
        {"a chunked body over the limit",
         "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5000\r\n" + std::string(0x5000, 'z'), Kind::Refuse,
         413},
        {"not HTTP", "HELLO THERE\r\n\r\n", Kind::Refuse, 400},
        {"an incomplete head waits", "GET / HTTP/1.1\r\nHost: x\r\n", Kind::Read},
    };
}

// A failed ASSERT leaves only this function, not the test that called it, so the remaining cases
// still run.
void check(const Case& c, const HttpStep& step, const HttpProtocol& protocol) {
    ASSERT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.status, c.status);
    // After a Refuse or Read there is no complete request to look at.
    if (c.kind != Kind::Request) return;
    const HttpRequest& request = protocol.request();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.keep_alive, c.keep_alive);
    EXPECT_EQ(request.accepts_gzip, c.gzip);
    EXPECT_EQ(request.if_none_match, c.if_none_match);
    EXPECT_EQ(request.authorization, c.authorization);
}

// Each way of feeding gets a fresh protocol, so nothing buffered by the first run can help the
// second. Both must end in the same step, whatever the split of the input.
TEST(HttpProtocol, AnswersEachRequestAsAWholeAndByteByByte) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        {
            HttpProtocol protocol;
            const HttpStep step = protocol.feed(bytes_of(c.request));
            check(c, step, protocol);
        }
        {
            HttpProtocol protocol;
            const HttpStep step = feed_bytewise(protocol, c.request);
            check(c, step, protocol);
        }
    }
}

TEST(HttpProtocol, RefusesAnOversizedHeadBeforeItEnds) {
    // A client sending an endless head is refused once the limit is passed,
    // not after whatever it sends: the refusal comes within a few kilobytes.
    HttpProtocol protocol;
    std::string head = "GET / HTTP/1.1\r\nX-Filler: ";
    std::size_t given = 0;
    HttpStep step;
    const std::string piece(512, 'q');
    // The loop starts only because a default HttpStep is a Read. The bound of 1000 pieces ends the
    // test even if no refusal ever comes.
    for (int i = 0; i < 1000 && step.kind == Kind::Read; ++i) {
        // The joined string is gone after this statement, so the protocol must keep its own copy
        // of whatever it still needs.
        step = protocol.feed(bytes_of(i == 0 ? head + piece : piece));
        given += i == 0 ? head.size() + piece.size() : piece.size();
    }
    EXPECT_EQ(step.kind, Kind::Refuse);
    EXPECT_EQ(step.status, 431);
    // The piece that triggers the refusal is counted too, so the slack of 1024 allows two pieces
    // of 512 bytes.
    EXPECT_LE(given, HttpProtocol::kMaxHeadBytes + 1024);
}

// The text holds two complete requests and the start of a third. Fed at once, everything after the
// first stays in the protocol until next() is called; fed by bytes, the helper stops at the end of
// the first head and the rest has to be sent later. Both ways must meet again in the same state.
TEST(HttpProtocol, PipelinedRequestsComeOneAfterTheOther) {
    const std::string two = "GET /a HTTP/1.1\r\nHost: x\r\n\r\nHEAD /b HTTP/1.1\r\nHost: x\r\n\r\nGET /c HT";
    for (const bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "byte by byte" : "at once");
        HttpProtocol protocol;
        HttpStep step = bytewise ? feed_bytewise(protocol, two) : protocol.feed(bytes_of(two));
        ASSERT_EQ(step.kind, Kind::Request);
        EXPECT_EQ(protocol.request().target, "/a");
        // With a request complete and its answer pending, the protocol isn't waiting for input
        // until next() is called.
        EXPECT_FALSE(protocol.reading());
        if (bytewise) {
            // The rest arrives after the first answer began.
            step = protocol.next();
            ASSERT_EQ(step.kind, Kind::Read);
            // Sending resumes at the second request and stops again once it is complete, so the
            // start of the third is still unsent.
            step = feed_bytewise(protocol, two.substr(two.find("HEAD")));
        } else {
            step = protocol.next();
        }
        ASSERT_EQ(step.kind, Kind::Request);
        EXPECT_EQ(protocol.request().method, "HEAD");
        EXPECT_EQ(protocol.request().target, "/b");
        step = protocol.next();
        EXPECT_EQ(step.kind, Kind::Read);
        if (bytewise) {
            // Only this path has to send the fragment; in the other it has been in the buffer
            // since the first feed.
            EXPECT_EQ(feed_bytewise(protocol, "GET /c HT").kind, Kind::Read);
        }
        EXPECT_TRUE(protocol.reading());
        // Nine bytes: the count covers the request being read and leaves out the two already
        // answered.
        EXPECT_EQ(protocol.received_bytes(), std::string("GET /c HT").size());
        // Completes the "HT" sent before to "HTTP/1.1", which works only if the fragment was kept
        // across next().
        step = protocol.feed(bytes_of("TP/1.1\r\n\r\n"));
        ASSERT_EQ(step.kind, Kind::Request);
        EXPECT_EQ(protocol.request().target, "/c");
    }
}

// What matters is whether part of a request has arrived: with none the connection simply closes,
// but a head cut off in the middle is refused with 400.
TEST(HttpProtocol, TheEndOfInputClosesBetweenRequestsAndRefusesWithinOne) {
    {
        HttpProtocol protocol;
        EXPECT_EQ(protocol.end_of_input().kind, Kind::Close);
    }
    {
        HttpProtocol protocol;
        ASSERT_EQ(protocol.feed(bytes_of("GET / HTTP/1.1\r\nHo")).kind, Kind::Read);
        const HttpStep step = protocol.end_of_input();
        EXPECT_EQ(step.kind, Kind::Refuse);
        EXPECT_EQ(step.status, 400);
    }
    {
        // A request followed by the end of data is answered; then the connection closes.
        HttpProtocol protocol;
        ASSERT_EQ(protocol.feed(bytes_of("GET / HTTP/1.1\r\n\r\n")).kind, Kind::Request);
        // next() has to come first: it finishes the answered request, so that the end of input
        // falls between requests.
        EXPECT_EQ(protocol.next().kind, Kind::Read);
        EXPECT_EQ(protocol.end_of_input().kind, Kind::Close);
    }
}

// Picks the lowest byte count, and the lowest index among equals, since index 0 is the oldest
// connection. With 60000, 0 and 0 received, the two idle ones tie and index 1 goes, so the upload
// survives.
TEST(Eviction, TakesTheConnectionThatSentLeastAndTheOldestOfThose) {
    struct EvictionCase {
        const char* what;
        std::vector<std::size_t> received;  // oldest first
        std::optional<std::size_t> victim;
    };
    const std::vector<EvictionCase> table = {
        {"none waits", {}, std::nullopt},
        {"an upload under way outlives idle newcomers", {60'000, 0, 0}, 1},
        {"the oldest of equals", {5, 5, 5}, 0},
        {"the least, wherever it is", {40, 30, 2, 9}, 2},
        {"idle keep-alive before a trickle", {1, 1, 0}, 2},
        {"a lone waiter", {123}, 0},
    };
    for (const EvictionCase& c : table) {
        SCOPED_TRACE(c.what);
        // pick_eviction gets only a number of connections and a function giving the bytes received
        // by each index, so plain numbers are enough to test it.
        EXPECT_EQ(pick_eviction(c.received.size(), [&](std::size_t i) { return c.received[i]; }), c.victim);
    }
}

}  // namespace http_protocol_test
}  // namespace tolvane::leaderboard
