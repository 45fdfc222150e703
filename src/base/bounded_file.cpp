#include "base/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace tolvane {
namespace {

// Closes the descriptor on every way out.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// What a file that is not a regular one is, for the message.
std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

std::string too_big(const std::string& size, std::size_t limit) {
    return "it is " + size + " bytes, and at most " + std::to_string(limit) + " are accepted";
}

}  // namespace

Result<std::vector<std::uint8_t>> read_bounded_file(const std::filesystem::path& path, std::size_t limit) {
    // Non-blocking, so that opening a FIFO returns at once rather than waiting
    // for a writer; for a regular file the flag changes nothing.
    OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return Error{std::strerror(errno)};
    // The descriptor, not the path: the path may have been swapped since the open.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return Error{std::string("cannot read it: ") + std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) return Error{"it is " + kind_of(status.st_mode) + ", not a regular file"};
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limit) return Error{too_big(std::to_string(size), limit)};

    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    std::uint8_t buffer[16384];
    // One byte past the limit tells a file that grew after the fstat.
    while (bytes.size() <= limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
        const ssize_t n = ::read(file.get(), buffer, wanted);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{std::string("cannot read it: ") + std::strerror(errno)};
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (bytes.size() > limit) return Error{too_big("over " + std::to_string(limit), limit)};
    return bytes;
}

}  // namespace tolvane
