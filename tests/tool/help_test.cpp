// tolvane-tool --help: the command list on standard output, and success.
#include <gtest/gtest.h>

#include <string>

#include "tool/tool_runner.hpp"

namespace tolvane::tool {
namespace help_test {

using Help = testing::ToolTest;

TEST_F(Help, ListsEveryCommandWithItsArgumentsOnStandardOutput) {
    const testing::ToolOutput help = tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage:\n", 0), 0u) << help.out;
    for (const std::string line : {"level SEED DEPTH [--json]", "verify FILE [--json]", "log FILE",
                                   "record SEED ACTIONS... -o FILE", "table HOST PORT [--json]",
                                   "fetch-run HOST PORT NAME TREASURE ROUNDS|DEAD SIZE OUT [OCCURRENCE]", "import-csv DIR",
                                   "remove-run DIR ID", "export-runs DIR OUT"}) {
        EXPECT_NE(help.out.find("\n  tolvane-tool " + line + "\n"), std::string::npos) << line;
    }
    // The same list a wrong command is answered with, there on standard error.
    const testing::ToolOutput wrong = tool("--hlep");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "tolvane-tool: unknown command \"--hlep\"\n" + help.out);
}

}  // namespace help_test
}  // namespace tolvane::tool
