/*
 * Gives a test its own place for files: the constructor has mkdtemp make a uniquely named
 * directory, write, read and exists resolve names against it, and the destructor deletes the whole
 * tree. Copying is deleted so that two objects cannot remove the same directory.
 */
#pragma once
// A fresh directory under the system's temporary directory (or under the
// given parent), removed with everything in it when the fixture goes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tolvane::testing {

class TestDirectory {
public:
    TestDirectory() : TestDirectory(std::filesystem::temp_directory_path()) {}
    explicit TestDirectory(const std::filesystem::path& parent) {
        std::string pattern = (parent / "tolvane-test-XXXXXX").string();
        // mkdtemp fills in the six X characters in place, so pattern holds the real name only
        // after this call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TestDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void write(std::string_view name, std::string_view content) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out << content;
    }
    std::string read(std::string_view name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        // A file that cannot be opened reads as an empty string, just like an empty file; exists
        // tells them apart.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(std::string_view name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

}  // namespace tolvane::testing
