#include "base/bounded_file.hpp"
#include "support/test_directory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tolvane {
namespace bounded_file_test {

namespace fs = std::filesystem;

class BoundedFile : public ::testing::Test {
protected:
    fs::path file(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    tolvane::testing::TestDirectory temporary_;
    const fs::path& dir_ = temporary_.path();
};

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The limit is the largest size read; one byte more is refused before reading.
TEST_F(BoundedFile, ReadsRegularFilesUpToTheLimit) {
    struct Case {
        std::string content;
        bool read;
    };
    const Case cases[] = {{"", true}, {"abc", true}, {"abcd", true}, {"abcde", false}, {std::string(100, 'x'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.size());
        const auto bytes = read_bounded_file(file("f.bin", c.content), 4);
        ASSERT_EQ(bytes.ok(), c.read);
        if (c.read) EXPECT_EQ(text_of(bytes.value()), c.content);
        else EXPECT_EQ(bytes.error(), "it is " + std::to_string(c.content.size()) + " bytes, and at most 4 are accepted");
    }
}

TEST_F(BoundedFile, RefusesWhatIsNotARegularFileWithoutWaitingOrReading) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path to_device = dir_ / "zero-link";
    fs::create_symlink("/dev/zero", to_device);
    struct Case {
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir_ / "absent.bin", "No such file or directory"},
        {dir_, "it is a directory, not a regular file"},
        {fifo, "it is a pipe, not a regular file"},  // no writer: a blocking open would never return
        {"/dev/zero", "it is a device, not a regular file"},
        {to_device, "it is a device, not a regular file"},  // the opened file counts, not the link
    };
    for (const Case& c : cases) {
        const auto bytes = read_bounded_file(c.path, 1'000'000);
        ASSERT_FALSE(bytes.ok()) << c.path;
        EXPECT_EQ(bytes.error(), c.error) << c.path;
    }
    // A link to a regular file reads that file.
    fs::create_symlink(file("target.bin", "run"), dir_ / "run-link");
    const auto linked = read_bounded_file(dir_ / "run-link", 10);
    ASSERT_TRUE(linked.ok()) << linked.error();
    EXPECT_EQ(text_of(linked.value()), "run");
}

// Kernel files report a size of 0 and hold more: the read itself stops one
// byte past the limit, as it would for a file that grew after its size was taken.
TEST_F(BoundedFile, AFileLargerThanItsReportedSizeIsCutOffAtTheLimit) {
    const auto cut = read_bounded_file("/proc/self/status", 16);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), "it is over 16 bytes, and at most 16 are accepted");
    const auto whole = read_bounded_file("/proc/self/status", 1'000'000);
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(text_of(whole.value()).rfind("Name:\t", 0), 0u);
}

}  // namespace bounded_file_test
}  // namespace tolvane
