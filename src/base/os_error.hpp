#pragma once
// An operating system error in words, with its number for searching logs:
// "No such file or directory (os error 2)".
#include <fmt/format.h>

#include <cstring>
#include <string>

namespace tolvane {

inline std::string os_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

}  // namespace tolvane
