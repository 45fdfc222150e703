#include "leaderboard/run_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/durable_file.hpp"
#include "base/number_text.hpp"

namespace tolvane::leaderboard {

namespace {

constexpr std::string_view kSuffix = ".run";

// The position a file name stands for, if it is a record's name.
std::optional<std::uint64_t> position_of(std::string_view name) {
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return std::nullopt;
    name.remove_suffix(kSuffix.size());
    return parse_decimal<std::uint64_t>(name);
}

}  // namespace

RunArchive::RunArchive(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path RunArchive::folder_beside(const std::filesystem::path& csv_path) {
    const std::filesystem::path directory = csv_path.has_parent_path() ? csv_path.parent_path() : ".";
    return directory / kRunFolderName;
}

std::string RunArchive::file_name(std::uint64_t position) { return fmt::format("{:08}.run", position); }

Status RunArchive::ensure_folder() {
    if (::mkdir(folder_.c_str(), 0755) == 0) {
        // The new folder's name must survive a crash as much as the files in it.
        const std::filesystem::path parent = folder_.has_parent_path() ? folder_.parent_path() : ".";
        return sync_directory(parent);
    }
    if (errno != EEXIST) return Error{fmt::format("cannot create {}: {}", folder_.string(), std::strerror(errno))};
    struct stat status {};
    if (::stat(folder_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return Error{fmt::format("{} is not a folder", folder_.string())};
    return Done{};
}

Status RunArchive::write_batch(std::uint64_t first, std::span<const std::span<const std::uint8_t>> records) {
    if (records.empty()) return Done{};
    if (auto ready = ensure_folder(); !ready) return ready;
    // Opened before the records are written, so that the file system's sync
    // below reports any failure to write them back, whenever it happened.
    const int folder_fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return Error{fmt::format("cannot open {}: {}", folder_.string(), std::strerror(errno))};
    // Each record is written in place, not through a temporary file and a
    // rename: its CSV line is what makes it count, and that line is written
    // only once every record of the batch is durable. A file a crash cuts
    // short lies at or past the row count, where loading removes it.
    std::vector<int> fds;
    fds.reserve(records.size());
    auto fail = [&](std::string message) -> Status {
        for (const int fd : fds) ::close(fd);
        ::close(folder_fd);
        // Take back every file this batch created (the failed one included).
        [[maybe_unused]] auto removed = remove(first, fds.size());
        return Error{std::move(message)};
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto path = folder_ / file_name(first + i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return fail(fmt::format("cannot create {}: {}", path.string(), std::strerror(errno)));
        fds.push_back(fd);
        const auto record = records[i];
        std::size_t written = 0;
        while (written < record.size()) {
            const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
            written += static_cast<std::size_t>(n);
        }
    }
    // One sync of the whole file system makes every file, its contents and its
    // name in the folder durable with one journal commit and one flush of the
    // disk's cache. Syncing each file and then the folder costs a flush each,
    // which for a batch of many records took many times longer.
    if (::syncfs(folder_fd) != 0) {
        const int error = errno;
        return fail(fmt::format("cannot sync the records in {}: {}", folder_.string(), std::strerror(error)));
    }
    for (const int fd : fds) ::close(fd);
    ::close(folder_fd);
    return Done{};
}

Status RunArchive::write(std::uint64_t position, std::span<const std::uint8_t> record) {
    const std::span<const std::uint8_t> one[] = {record};
    return write_batch(position, one);
}

Status RunArchive::remove(std::uint64_t first, std::uint64_t count) {
    Status status = Done{};
    bool removed_any = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto path = folder_ / file_name(first + i);
        if (::unlink(path.c_str()) == 0) {
            removed_any = true;
        } else if (errno != ENOENT && status) {
            status = Error{fmt::format("cannot remove {}: {}", path.string(), std::strerror(errno))};
        }
    }
    if (removed_any) {
        if (auto synced = sync_directory(folder_); !synced && status) status = synced;
    }
    return status;
}

Result<std::optional<std::vector<std::uint8_t>>> RunArchive::read(std::uint64_t position) const {
    const auto path = folder_ / file_name(position);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        if (error && error != std::errc::no_such_file_or_directory)
            return Error{fmt::format("cannot look at {}: {}", path.string(), error.message())};
        return std::optional<std::vector<std::uint8_t>>{};
    }
    auto bytes = read_whole_file(path);
    if (!bytes) return Error{bytes.error()};
    return std::optional<std::vector<std::uint8_t>>(std::move(bytes).value());
}

Result<std::uint64_t> RunArchive::remove_orphans(std::uint64_t row_count) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder_, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) return std::uint64_t{0};
        return Error{fmt::format("cannot list {}: {}", folder_.string(), error.message())};
    }
    std::uint64_t removed = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto position = position_of(name);
        const bool orphan = position && *position >= row_count;
        // Temporary files ("<name>.run.tmp.<pid>") of a write through a
        // temporary file and a rename that a crash interrupted.
        const bool leftover = name.find(".run.tmp.") != std::string::npos;
        if (!orphan && !leftover) continue;
        if (::unlink(it->path().c_str()) != 0)
            return Error{fmt::format("cannot remove {}: {}", it->path().string(), std::strerror(errno))};
        ++removed;
    }
    if (error) return Error{fmt::format("cannot list {}: {}", folder_.string(), error.message())};
    if (removed > 0) {
        if (auto synced = sync_directory(folder_); !synced) return Error{synced.error()};
    }
    return removed;
}

}  // namespace tolvane::leaderboard
