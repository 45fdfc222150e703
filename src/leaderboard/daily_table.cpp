/*
 * Converts between calendar days, their eight-digit text, the seed number made of the same digits,
 * and the dashed date, without shared state.
 */
#include "leaderboard/daily_table.hpp"

#include <fmt/format.h>

namespace tolvane::leaderboard {

std::uint64_t seed_of_day(std::chrono::year_month_day day) {
    const int year = static_cast<int>(day.year());
    // A negative year counts as 0, because converting it to unsigned would wrap to a huge seed.
    return static_cast<std::uint64_t>(year < 0 ? 0 : year) * 10000 +
           static_cast<unsigned>(day.month()) * 100 + static_cast<unsigned>(day.day());
}

std::optional<std::chrono::year_month_day> day_from_digits(std::string_view digits) {
    if (digits.size() != 8) return std::nullopt;
    int value[3] = {0, 0, 0};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c < '0' || c > '9') return std::nullopt;
        // Indexes 0 to 3 build the year, 4 and 5 the month, 6 and 7 the day.
        int& part = value[i < 4 ? 0 : i < 6 ? 1 : 2];
        part = part * 10 + (c - '0');
    }
    // The calendar check below accepts year 0, so it is refused here.
    if (value[0] == 0) return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year{value[0]}, std::chrono::month{static_cast<unsigned>(value[1])},
                                          std::chrono::day{static_cast<unsigned>(value[2])}};
    if (!day.ok()) return std::nullopt;
    return day;
}

std::string iso_date(std::chrono::year_month_day day) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

std::chrono::year_month_day utc_day_now() {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

}  // namespace tolvane::leaderboard
