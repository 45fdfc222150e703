#pragma once
// The developer and operator commands of tolvane-tool. Each takes the
// arguments that follow its name and returns the process exit status.
#include <span>

namespace tolvane::tool {

// Returned by a command whose arguments do not fit its usage line; the
// dispatcher then prints the usage and exits with it.
inline constexpr int kBadUsage = 2;

// level SEED DEPTH [--json]: the dungeon's level DEPTH as generated from SEED.
int run_level_command(std::span<char*> args);

}  // namespace tolvane::tool
