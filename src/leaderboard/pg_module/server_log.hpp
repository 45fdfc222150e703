#pragma once
// The module writes its messages to the server log of the program that loaded
// it rather than to a copy of its own, so that they obey that program's log
// settings and share its output.
#include <spdlog/logger.h>

namespace tolvane::leaderboard::pg_module {

// Makes diagnostics::server(), inside the module, the loading program's log.
void use_server_log(spdlog::logger& log);

}  // namespace tolvane::leaderboard::pg_module
