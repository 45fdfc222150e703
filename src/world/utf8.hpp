#pragma once
// UTF-8, the one encoding of text in records, the catalogue and on screen:
// encoding one character, strict decoding (what records must hold), and the
// forgiving walk the text painter takes through text it is given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::world::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// True for Unicode scalar values: at most U+10FFFF and no surrogate.
constexpr bool is_scalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// The one to four bytes of `c`, chosen by its magnitude alone; returns how many
// were written. A value that is no scalar is written in the same pattern
// regardless (the run record's characters are written as they are held).
std::size_t encode(char32_t c, std::array<std::uint8_t, 4>& out);

// Appends `c` to text, a value that is no scalar as U+FFFD so that text never
// holds broken UTF-8.
void append(std::string& out, char32_t c);

// Decodes the character at the front of `bytes`: its length, or 0 when the
// sequence is invalid (bad lead byte, bad continuation, overlong form,
// surrogate, past U+10FFFF) or cut short.
std::size_t decode(std::span<const std::uint8_t> bytes, char32_t& out);

bool is_valid(std::span<const std::uint8_t> bytes);

// The character at byte `i` of `text`, moving `i` past it; an invalid or cut
// sequence gives U+FFFD and moves on by one byte. `i` must be inside `text`.
char32_t next(std::string_view text, std::size_t& i);

}  // namespace tolvane::world::utf8
