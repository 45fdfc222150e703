/*
 * Turns characters into UTF-8 bytes and back. Writing goes through encode, with append checking
 * the character first; reading goes through decode, whose 0 tells is_valid to give up and next to
 * substitute a character and carry on. No state is kept between calls, so the caller holds the
 * position.
 */
#include "world/utf8.hpp"

namespace tolvane::world::utf8 {

std::size_t encode(char32_t c, std::array<std::uint8_t, 4>& out) {
    if (c < 0x80) {
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    // U+20AC takes this branch: 0xE0 | 0x02, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    if (c < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

void append(std::string& out, char32_t c) {
    std::array<std::uint8_t, 4> bytes{};
    const std::size_t length = encode(is_scalar(c) ? c : kReplacement, bytes);
    out.append(reinterpret_cast<const char*>(bytes.data()), length);
}

std::size_t decode(std::span<const std::uint8_t> bytes, char32_t& out) {
    if (bytes.empty()) return 0;
    const std::uint8_t lead = bytes[0];
    std::size_t length;
    char32_t value;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        // 0x80 to 0xBF can only continue a character, 0xC0 and 0xC1 could only begin overlong
        // forms, and 0xF5 upwards would pass U+10FFFF.
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    // Two-byte forms need no overlong check, as lead 0xC2 already gives at least 0x80. E0 80 80
    // decodes to 0 and fails as overlong; F4 90 80 80 gives 0x110000 and fails is_scalar.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || !is_scalar(value)) return 0;
    out = value;
    return length;
}

bool is_valid(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t c;
        const std::size_t n = decode(bytes.subspan(i), c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

char32_t next(std::string_view text, std::size_t& i) {
    // The subtraction is unsigned, so an `i` past the end would wrap to a huge length.
    const std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(text.data()) + i, text.size() - i);
    char32_t c = kReplacement;
    const std::size_t n = decode(rest, c);
    if (n == 0) {
        i += 1;
        return kReplacement;
    }
    i += n;
    return c;
}

}  // namespace tolvane::world::utf8
