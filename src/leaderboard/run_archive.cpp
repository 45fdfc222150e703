#include "leaderboard/run_archive.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "base/durable_file.hpp"

namespace tolvane::leaderboard {

namespace {

constexpr std::string_view kSuffix = ".run";

// The position a file name stands for, if it is a record's name.
std::optional<std::uint64_t> position_of(std::string_view name) {
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return std::nullopt;
    name.remove_suffix(kSuffix.size());
    for (char c : name)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t position = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), position);
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return position;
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
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto path = folder_ / file_name(first + i);
        if (auto written = write_file_atomically(path, records[i]); !written) {
            // Take back what this batch wrote (the failed file included: its
            // rename may have happened before a failed directory sync).
            [[maybe_unused]] auto removed = remove(first, i + 1);
            return written;
        }
    }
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
        // write_file_atomically's temporary files: "<name>.run.tmp.<pid>".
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
