/*
 * Appends values to a byte vector and reads them back through a Reader that moves a position over
 * borrowed bytes. read_compact is the base of the 32-bit, zigzag, text and tag reads, which pass
 * its errors on and add their own range checks. Values must be read in the order and with the
 * types they were written in, as the bytes carry no type. A failed read may already have consumed
 * its first bytes, so stop at the first error.
 */
#include "world/compact_codec.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>

#include "world/utf8.hpp"

namespace tolvane::world::codec {

namespace {

// Lowest byte first; the cast keeps the low eight bits of each shifted value.
void write_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Error unexpected_end() { return Error{std::string(kUnexpectedEnd)}; }

}  // namespace

// Values up to 250 are their own single byte, which leaves the higher bytes free as markers for
// the width that follows. So 250 is FA, 300 is FB 2C 01 and 70000 is FC 70 11 01 00.
void write_compact(std::vector<std::uint8_t>& out, std::uint64_t v) {
    if (v <= 250) {
        out.push_back(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFFFF) {
        out.push_back(0xFB);
        write_le(out, v, 2);
    } else if (v <= 0xFFFFFFFFULL) {
        out.push_back(0xFC);
        write_le(out, v, 4);
    } else {
        out.push_back(0xFD);
        write_le(out, v, 8);
    }
}

void write_text(std::vector<std::uint8_t>& out, std::string_view text) {
    // The prefix counts bytes, not characters. The text is not checked here, but read_text refuses
    // invalid UTF-8, so the caller must pass valid text to get it back.
    write_compact(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

void write_char(std::vector<std::uint8_t>& out, char32_t c) {
    std::array<std::uint8_t, 4> bytes{};
    const std::size_t length = utf8::encode(c, bytes);
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) { return utf8::is_valid(bytes); }

Result<std::uint8_t> Reader::read_u8() {
    if (remaining() < 1) return unexpected_end();
    return bytes_[position_++];
}

Result<std::uint64_t> Reader::read_compact() {
    auto first = read_u8();
    if (!first) return Error{first.error()};
    int width = 0;
    switch (first.value()) {
        case 0xFB: width = 2; break;
        case 0xFC: width = 4; break;
        case 0xFD: width = 8; break;
        case 0xFE:
            return Error{"Invalid value (u128 range): you may have a version or configuration disagreement?"};
        case 0xFF: return Error{"reserved first byte 0xFF in a compact integer"};
        default: return std::uint64_t{first.value()};
    }
    // The whole width is checked once, because the loop below indexes without checks. Forms longer
    // than needed are accepted: FB 05 00 reads as 5.
    if (remaining() < static_cast<std::size_t>(width)) return unexpected_end();
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t{bytes_[position_ + i]} << (8 * i);
    position_ += width;
    return v;
}

Result<std::uint32_t> Reader::read_compact_u32() {
    auto v = read_compact();
    if (!v) return Error{v.error()};
    // Checked before narrowing, or 4294967296 would come out as 0.
    if (v.value() > 0xFFFFFFFFULL)
        return Error{fmt::format("Invalid u32 {}: you may have a version disagreement?", v.value())};
    return static_cast<std::uint32_t>(v.value());
}

Result<std::int32_t> Reader::read_zigzag_i32() {
    auto z = read_compact();
    if (!z) return Error{z.error()};
    // Even values are the non-negative numbers and odd ones the negative: 0, 1, 2, 3 stand for 0,
    // -1, 1, -2.
    const std::uint64_t u = z.value();
    // (z >> 1) XOR -(z AND 1), computed in unsigned arithmetic, then range-checked.
    const std::uint64_t magnitude = u >> 1;
    if (u & 1) {
        // value = -(magnitude) - 1
        if (magnitude > 0x7FFFFFFFULL)
            return Error{fmt::format("Invalid i32 -{}: you may have a version disagreement?",
                                     magnitude + 1)};
        // The 64-bit step keeps the lowest value in range: 4294967295 has magnitude 2147483647 and
        // gives -2147483648.
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude) - 1);
    }
    if (magnitude > 0x7FFFFFFFULL)
        return Error{fmt::format("Invalid i32 {}: you may have a version disagreement?", magnitude)};
    return static_cast<std::int32_t>(magnitude);
}

Result<std::span<const std::uint8_t>> Reader::read_bytes(std::size_t count) {
    if (remaining() < count) return unexpected_end();
    // A view into the reader's own bytes, valid no longer than the buffer behind them.
    auto out = bytes_.subspan(position_, count);
    position_ += count;
    return out;
}

Result<std::string> Reader::read_text() {
    auto length = read_compact();
    if (!length) return Error{length.error()};
    // Compared at full width before the cast: with a 32-bit size_t, a length of 4294967297 would
    // otherwise shrink to 1.
    if (length.value() > remaining()) return unexpected_end();
    auto bytes = read_bytes(static_cast<std::size_t>(length.value()));
    if (!bytes) return Error{bytes.error()};
    if (!is_valid_utf8(bytes.value())) return Error{"invalid UTF-8 in text"};
    return std::string(bytes.value().begin(), bytes.value().end());
}

Result<char32_t> Reader::read_char() {
    if (remaining() < 1) return unexpected_end();
    const std::uint8_t lead = bytes_[position_];
    const std::size_t needed = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // Refuses continuation bytes, the leads C0 and C1 that could start only overlong forms, and
    // leads past F4, beyond the last code point. The width above means nothing until this has
    // passed.
    if (!(lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4))) return Error{"invalid UTF-8 character"};
    if (remaining() < needed) return unexpected_end();
    char32_t c;
    if (utf8::decode(bytes_.subspan(position_, needed), c) != needed) return Error{"invalid UTF-8 character"};
    // Moves only on success, so a failed read_char leaves the reader at the lead byte.
    position_ += needed;
    return c;
}

Result<std::uint32_t> Reader::read_tag(std::uint32_t variants) {
    auto tag = read_compact_u32();
    if (!tag) return tag;
    // Tags count from 0: with 5 variants, 4 passes and 5 is refused.
    if (tag.value() >= variants)
        return Error{fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < {}",
                                 tag.value(), variants)};
    return tag;
}

Status Reader::finish() const {
    if (remaining() != 0) return Error{std::string(kBytesRemaining)};
    return Done{};
}

}  // namespace tolvane::world::codec
