/*
 * Replaces whole files so that a crash leaves either the old or the new content, and reads whole
 * files back. A save goes through a temporary file in the target's own directory: write, sync,
 * close, rename, then a sync of the directory. Up to the rename a failure leaves the target
 * untouched and removes the temporary file; after it the save counts as done, and what remains is
 * tidying up and a possible warning.
 */
#include "base/durable_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "base/diagnostics.hpp"

namespace tolvane {
namespace {

// Closes a descriptor on every path out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close succeeded (a close error can be
    // the first sign of a failed delayed write).
    bool reset() {
        if (fd_ < 0) return true;
        const int fd = fd_;
        // Forgotten before the close, so the destructor cannot close the same number again after
        // another open has been given it.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Reads errno, so it must be called straight after the call that failed, before another one can
// overwrite it.
Error system_error(std::string_view what, const std::filesystem::path& path) {
    return Error{std::string(what) + " " + path.string() + ": " + std::strerror(errno)};
}

Status write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than asked; the next pass goes on from the first byte not
        // yet taken.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error("cannot write", path);
        }
        // Without this, a write that keeps returning 0 would loop forever.
        if (n == 0) return Error{"write made no progress on " + path.string()};
        written += static_cast<std::size_t>(n);
    }
    return Done{};
}

// "<name>.tmp.<pid>": the temporary file a save of <name> by process <pid> writes.
std::filesystem::path temporary_path(const std::filesystem::path& path, long pid) {
    std::filesystem::path temporary = path;
    temporary += ".tmp." + std::to_string(pid);
    return temporary;
}

// Removes the temporary files of `path` whose writer is gone. A live writer's
// file is left alone: it may be between its write and its rename.
void remove_stale_temporaries(const std::filesystem::path& path, const std::filesystem::path& directory) {
    const std::string prefix = path.filename().string() + ".tmp.";
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = item.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        // At most nine digits, so stol cannot overflow and the number fits a pid_t. For a target
        // "runs.csv", "runs.csv.tmp.4711" gives 4711, while "runs.csv.tmp.old" is not a name a
        // save makes and is left alone.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::stol(digits);
        if (pid == ::getpid()) continue;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means it is
        // gone; EPERM, for one, means it lives under another user. The test for above 0 comes
        // first because kill with 0 would ask about the caller's own process group.
        if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
        std::error_code ignored;
        std::filesystem::remove(item.path(), ignored);
    }
}

}  // namespace

Status sync_directory(const std::filesystem::path& directory) {
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return system_error("cannot open directory", directory);
    if (::fsync(dir.get()) != 0) return system_error("cannot sync directory", directory);
    return Done{};
}

Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             std::optional<std::string>* warning) {
    const std::filesystem::path directory =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Next to the target, because rename cannot cross file systems.
    const std::filesystem::path temporary = temporary_path(path, ::getpid());

    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) return system_error("cannot create", temporary);

    Status status = write_all(file.get(), bytes, temporary);
    // Before the rename: otherwise the new name could survive a crash while the bytes behind it do
    // not.
    if (status && ::fsync(file.get()) != 0) status = system_error("cannot sync", temporary);
    // The close runs whatever happened before, but its failure is recorded only when there is no
    // earlier error to keep.
    if (!file.reset() && status) status = system_error("cannot close", temporary);
    if (status && ::rename(temporary.c_str(), path.c_str()) != 0) status = system_error("cannot rename to", path);
    if (!status) {
        ::unlink(temporary.c_str());
        return status;
    }
    remove_stale_temporaries(path, directory);
    // The rename itself lives in the directory, so it is on disk for certain only after this sync.
    if (auto synced = sync_directory(directory); !synced) {
        const std::string text = "saved " + path.string() + ", but " + synced.error();
        if (warning != nullptr) *warning = text;
        else diagnostics::game().warn("{}", text);
    }
    return Done{};
}

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return system_error("cannot open", path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[16384];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error("cannot read", path);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

}  // namespace tolvane
