#pragma once
// The one reader of numbers written as text, for command-line arguments and
// settings: the whole text must be a decimal integer of the type's range and
// of [low, high]. Only digits are read, with a leading "-" for signed types;
// a "+", spaces, other bases or anything after the digits make it no number.
#include <charconv>
#include <concepts>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace tolvane {

template <std::integral Int>
std::optional<Int> parse_decimal(std::string_view text, Int low = std::numeric_limits<Int>::min(),
                                 Int high = std::numeric_limits<Int>::max()) {
    if (text.empty()) return std::nullopt;
    Int value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc{} || stop != end) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace tolvane
