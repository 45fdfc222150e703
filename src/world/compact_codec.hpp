#pragma once
// The compact binary encoding shared by the run record and the leaderboard:
// variable-length little-endian integers, length-prefixed UTF-8 text, counted
// lists, integer variant tags, zigzag signed integers and optional values.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tolvane::world::codec {

// Bytes the shortest form of v takes: 1, 3, 5 or 9.
constexpr std::size_t compact_size(std::uint64_t v) {
    return v <= 250 ? 1 : v <= 0xFFFF ? 3 : v <= 0xFFFFFFFFULL ? 5 : 9;
}
constexpr std::uint64_t zigzag(std::int32_t v) {
    return v >= 0 ? std::uint64_t(v) * 2 : std::uint64_t(-(std::int64_t(v) + 1)) * 2 + 1;
}

void write_compact(std::vector<std::uint8_t>& out, std::uint64_t v);
void write_text(std::vector<std::uint8_t>& out, std::string_view text);
void write_char(std::vector<std::uint8_t>& out, char32_t c);  // UTF-8, no prefix

bool is_valid_utf8(std::span<const std::uint8_t> bytes);

// Reads from a byte span front to back; every read reports the first error.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // The reader only borrows its bytes: a temporary buffer would be gone
    // before the first read.
    explicit Reader(std::vector<std::uint8_t>&&) = delete;

    Result<std::uint8_t> read_u8();
    Result<std::uint64_t> read_compact();
    Result<std::uint32_t> read_compact_u32();  // "Invalid u32 {value}: ..."
    Result<std::int32_t> read_zigzag_i32();    // "Invalid i32 {value}: ..."
    Result<std::span<const std::uint8_t>> read_bytes(std::size_t count);
    Result<std::string> read_text();           // length-prefixed, UTF-8 checked
    Result<char32_t> read_char();              // one UTF-8 character, no prefix
    // A variant tag that must be below `variants`.
    Result<std::uint32_t> read_tag(std::uint32_t variants);

    std::size_t remaining() const { return bytes_.size() - position_; }
    // Succeeds only when every byte was used.
    Status finish() const;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

inline constexpr std::string_view kUnexpectedEnd = "unexpected end of input";
inline constexpr std::string_view kBytesRemaining = "Slice had bytes remaining after deserialization";

}  // namespace tolvane::world::codec
