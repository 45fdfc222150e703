#pragma once
// The day's seed as the web names it: a day's table is the table of the seed
// whose decimal digits are the UTC date, YYYYMMDD (2026-12-15 plays seed
// 20261215), the same number the game's --daily option plays.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::leaderboard {

// The seed of `day`: year × 10000 + month × 100 + day.
std::uint64_t seed_of_day(std::chrono::year_month_day day);
// The day named by exactly eight digits YYYYMMDD (years 0001 to 9999), when
// it is a day of the calendar; 20260230 is not.
std::optional<std::chrono::year_month_day> day_from_digits(std::string_view digits);
// "2026-12-15".
std::string iso_date(std::chrono::year_month_day day);
// The current date in UTC (the system clock counts UTC time).
std::chrono::year_month_day utc_day_now();

}  // namespace tolvane::leaderboard
