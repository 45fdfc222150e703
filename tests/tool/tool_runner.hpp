#pragma once
// Runs the built tolvane-tool in a scratch directory and captures what it
// prints, as a developer's shell or a comparison script would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_directory.hpp"

namespace tolvane::testing {

struct ToolOutput {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ToolTest : public ::testing::Test {
protected:
    // Runs the tool with the arguments (quoted by the caller where needed).
    ToolOutput tool(const std::string& args) {
        const std::filesystem::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        const std::string command = std::string("'") + TOLVANE_TOOL_PATH + "' " + args + " >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        ToolOutput result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(out);
        result.err = slurp(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return result;
    }

    TestDirectory temporary_;
    const std::filesystem::path& dir_ = temporary_.path();
};

}  // namespace tolvane::testing
