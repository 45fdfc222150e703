#pragma once
// The gzip form of a response body, made once and shared by every client that asks for it.
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::leaderboard {

// The bytes compressed in the gzip format; nothing when compression fails.
std::optional<std::string> gzip_compress(std::string_view bytes);

}  // namespace tolvane::leaderboard
