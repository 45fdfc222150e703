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

// verify FILE [--json]: what the replayed run record holds; 1 if it does not decode.
int run_verify_command(std::span<char*> args);
// log FILE: the replayed run's game log as the player reads it.
int run_log_command(std::span<char*> args);
// record SEED ACTIONS... -o FILE: writes the run record of SEED and the actions.
int run_record_command(std::span<char*> args);

// table HOST PORT [--json]: a server's table, one row a line or as JSON.
int run_table_command(std::span<char*> args);
// fetch-run HOST PORT NAME TREASURE ROUNDS|DEAD SIZE OUT [OCCURRENCE]: the row's
// kept run into OUT (OCCURRENCE: which of the rows equal to it, 0 for the
// first); 1 and nothing written when the reply is not a run of the row's size.
int run_fetch_run_command(std::span<char*> args);
// import-csv DIR: the embedded store in DIR into TOLVANE_LEADERBOARD_DATABASE, once.
int run_import_csv_command(std::span<char*> args);
// remove-run DIR ID: takes the run ID off the table of the stopped server's
// store in DIR, for good; 1 when no row has that id.
int run_remove_run_command(std::span<char*> args);
// export-runs DIR OUT: one file per kept run of the store in DIR, in the
// folder OUT, named by the run's id ("00000041.run").
int run_export_runs_command(std::span<char*> args);

}  // namespace tolvane::tool
