// tolvane-tool: small commands for developers and server operators. The
// dispatcher is a table so that a new command is one line here and one
// declaration in commands.hpp.
#include <cstdio>
#include <span>
#include <string_view>

#include "tool/commands.hpp"
#include "base/diagnostics.hpp"

namespace {

// The first two fields serve the usage text, and name also selects the command. The arguments text
// is never parsed; each command checks its own input.
struct Command {
    std::string_view name;
    std::string_view arguments;
    int (*run)(std::span<char*> args);
};

constexpr Command kCommands[] = {
    {"level", "SEED DEPTH [--json]", tolvane::tool::run_level_command},
    {"verify", "FILE [--json]", tolvane::tool::run_verify_command},
    {"log", "FILE", tolvane::tool::run_log_command},
    {"record", "SEED ACTIONS... -o FILE", tolvane::tool::run_record_command},
    {"table", "HOST PORT [--json]", tolvane::tool::run_table_command},
    {"fetch-run", "HOST PORT NAME TREASURE ROUNDS|DEAD SIZE OUT [OCCURRENCE]", tolvane::tool::run_fetch_run_command},
    {"import-csv", "DIR", tolvane::tool::run_import_csv_command},
    {"remove-run", "DIR ID", tolvane::tool::run_remove_run_command},
    {"export-runs", "DIR OUT", tolvane::tool::run_export_runs_command},
};

// The usage lines: to standard output when asked for, else with an error.
void print_usage(std::FILE* to = stderr) {
    std::fputs("usage:\n", to);
    for (const Command& command : kCommands) {
        // A string_view need not end in a null character, so its length is passed along; the
        // precision in the format must be an int.
        std::fprintf(to, "  tolvane-tool %.*s %.*s\n", static_cast<int>(command.name.size()),
                     command.name.data(), static_cast<int>(command.arguments.size()),
                     command.arguments.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    tolvane::diagnostics::configure_from_environment();
    if (argc < 2) {
        print_usage();
        return tolvane::tool::kBadUsage;
    }
    const std::string_view name = argv[1];
    if (name == "--help") {
        print_usage(stdout);
        // Buffered text may fail only when flushed, while ferror remembers an earlier failed
        // write; either gives status 1.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        // The command sees only what follows its name: "level 7 2" has argc 4 and passes two
        // arguments, and a bare name passes an empty span.
        const int status =
            command.run(std::span<char*>(argv + 2, static_cast<std::size_t>(argc - 2)));
        // This status is reserved for bad arguments: a command returning it for another reason
        // would print the usage too.
        if (status == tolvane::tool::kBadUsage) print_usage();
        return status;
    }
    std::fprintf(stderr, "tolvane-tool: unknown command \"%.*s\"\n", static_cast<int>(name.size()),
                 name.data());
    print_usage();
    return tolvane::tool::kBadUsage;
}
