#include "leaderboard/run_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/durable_file.hpp"
#include "base/file_descriptor.hpp"

namespace tolvane::leaderboard {

namespace {

constexpr std::string_view kSuffix = ".run";

constexpr std::uint8_t kMagic[4] = {'T', 'K', 'R', '1'};
constexpr std::size_t kHeaderBytes = 20;  // magic, position, length, CRC-32
// Nothing the server keeps comes near this; a longer length is a damaged header.
constexpr std::uint32_t kMaxRecordBytes = 64u << 20;

void put_le(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t get_le(const std::uint8_t* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[i]} << (8 * i);
    return value;
}

// The CRC-32 of a frame: its position and length fields, then the record.
std::uint32_t frame_crc(const std::uint8_t* position_and_length, std::span<const std::uint8_t> record) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32(crc, position_and_length, 12);
    // zlib takes lengths as uInt; records are far below its range.
    crc = ::crc32(crc, record.data(), static_cast<uInt>(record.size()));
    return static_cast<std::uint32_t>(crc);
}

Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{std::strerror(errno)};
        written += static_cast<std::size_t>(n);
    }
    return Done{};
}

// The offset of the next frame magic at or after `from`, or `size` when there
// is none.
Result<std::uint64_t> find_magic(int fd, std::uint64_t from, std::uint64_t size) {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    while (from + sizeof kMagic <= size) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{std::strerror(errno)};
        if (n < static_cast<ssize_t>(sizeof kMagic)) break;
        const auto end = buffer.begin() + n;
        const auto at = std::search(buffer.begin(), end, std::begin(kMagic), std::end(kMagic));
        if (at != end) return from + static_cast<std::uint64_t>(at - buffer.begin());
        // The magic may straddle the end of this read.
        from += static_cast<std::uint64_t>(n) - (sizeof kMagic - 1);
    }
    return size;
}

// Reads exactly `size` bytes at `offset`; false at the end of the file.
Result<bool> read_exactly(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{std::strerror(errno)};
        if (n == 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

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

RunArchive::~RunArchive() {
    if (pack_fd_ >= 0) ::close(pack_fd_);
}

std::filesystem::path RunArchive::folder_beside(const std::filesystem::path& csv_path) {
    const std::filesystem::path directory = csv_path.has_parent_path() ? csv_path.parent_path() : ".";
    return directory / kRunFolderName;
}

std::string RunArchive::file_name(std::uint64_t position) { return fmt::format("{:08}.run", position); }

std::vector<std::uint8_t> RunArchive::frame(std::uint64_t position, std::span<const std::uint8_t> record) {
    std::vector<std::uint8_t> out(kHeaderBytes + record.size());
    std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
    put_le(&out[4], position, 8);
    put_le(&out[12], record.size(), 4);
    put_le(&out[16], frame_crc(&out[4], record), 4);
    std::copy(record.begin(), record.end(), out.begin() + kHeaderBytes);
    return out;
}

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

Status RunArchive::open_pack() {
    if (pack_fd_ >= 0) return Done{};
    if (auto ready = ensure_folder(); !ready) return ready;
    const auto path = pack_path();
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            // The pack's name must be durable before any record in it counts.
            if (auto synced = sync_directory(folder_); !synced) {
                ::close(fd);
                ::unlink(path.c_str());
                return synced;
            }
        }
    }
    if (fd < 0) return Error{fmt::format("cannot open {}: {}", path.string(), std::strerror(errno))};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Error{fmt::format("{} is not a regular file", path.string())};
    }
    pack_fd_ = fd;
    return Done{};
}

Status RunArchive::write_batch(std::uint64_t first, std::span<const std::span<const std::uint8_t>> records) {
    if (records.empty()) return Done{};
    std::lock_guard lock(write_mutex_);
    if (auto opened = open_pack(); !opened) return opened;
    struct stat status {};
    if (::fstat(pack_fd_, &status) != 0)
        return Error{fmt::format("cannot look at {}: {}", pack_path().string(), std::strerror(errno))};
    const auto old_size = static_cast<std::uint64_t>(status.st_size);

    std::vector<std::uint8_t> frames;
    std::vector<Location> locations;
    locations.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].size() > kMaxRecordBytes) return Error{fmt::format("a record of {} bytes is too long to keep", records[i].size())};
        const auto framed = frame(first + i, records[i]);
        locations.push_back({old_size + frames.size() + kHeaderBytes, static_cast<std::uint32_t>(records[i].size()),
                             static_cast<std::uint32_t>(get_le(&framed[16], 4))});
        frames.insert(frames.end(), framed.begin(), framed.end());
    }
    // fdatasync: the frames and the pack's new length, without timestamps.
    Status written = write_all(pack_fd_, frames.data(), frames.size());
    if (written && ::fdatasync(pack_fd_) != 0) written = Error{std::strerror(errno)};
    if (!written) {
        // Leave no partial frame for the next batch to follow, and reopen next
        // time: after a failed sync the descriptor's state is unknown. Should the
        // cut fail too, loading skips what is left (its checksum fails).
        if (::ftruncate(pack_fd_, static_cast<off_t>(old_size)) != 0 || ::fdatasync(pack_fd_) != 0)
            diagnostics::server().error("> Could not cut a failed batch off {}", pack_path().string());
        ::close(std::exchange(pack_fd_, -1));
        return Error{fmt::format("cannot write {}: {}", pack_path().string(), written.error())};
    }
    std::lock_guard index_lock(index_mutex_);
    for (std::size_t i = 0; i < records.size(); ++i) written_[first + i] = locations[i];
    return Done{};
}

Status RunArchive::write(std::uint64_t position, std::span<const std::uint8_t> record) {
    const std::span<const std::uint8_t> one[] = {record};
    return write_batch(position, one);
}

void RunArchive::keep(std::uint64_t first, std::uint64_t count) {
    std::lock_guard lock(index_mutex_);
    for (std::uint64_t position = first; position < first + count; ++position) {
        const auto found = written_.find(position);
        if (found == written_.end()) continue;
        if (index_.size() <= position) index_.resize(position + 1);
        index_[position] = found->second;
        written_.erase(found);
    }
}

void RunArchive::forget(std::uint64_t first, std::uint64_t count) {
    std::lock_guard lock(index_mutex_);
    written_.erase(written_.lower_bound(first), written_.lower_bound(first + count));
}

Result<std::uint64_t> RunArchive::scan(std::uint64_t row_count) const {
    index_.clear();
    indexed_ = true;
    const auto path = pack_path();
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        if (errno == ENOENT) return std::uint64_t{0};
        return Error{fmt::format("cannot open {}: {}", path.string(), std::strerror(errno))};
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Error{fmt::format("{} is not a regular file", path.string())};
    const auto size = static_cast<std::uint64_t>(status.st_size);
    auto read_error = [&](const std::string& cause) { return Error{fmt::format("cannot read {}: {}", path.string(), cause)}; };

    std::uint64_t offset = 0, valid_end = 0;
    std::vector<std::uint8_t> record;
    std::uint8_t header[kHeaderBytes];
    while (offset + kHeaderBytes <= size) {
        auto got = read_exactly(fd.get(), header, kHeaderBytes, offset);
        if (!got) return read_error(got.error());
        const std::uint64_t position = get_le(&header[4], 8);
        const auto length = static_cast<std::uint32_t>(get_le(&header[12], 4));
        bool whole = std::equal(std::begin(kMagic), std::end(kMagic), header) && got.value() &&
                     length <= kMaxRecordBytes && offset + kHeaderBytes + length <= size;
        if (whole) {
            record.resize(length);
            got = read_exactly(fd.get(), record.data(), length, offset + kHeaderBytes);
            if (!got) return read_error(got.error());
            whole = got.value() && frame_crc(&header[4], record) == get_le(&header[16], 4);
        }
        if (!whole) {
            // Either the cut tail of a crash or damage from outside: look for
            // the next good frame from the next byte on. Frames past damage
            // still count; the valid part ends with the last good frame.
            auto found = find_magic(fd.get(), offset + 1, size);
            if (!found) return read_error(found.error());
            offset = found.value();
            continue;
        }
        if (position < row_count) {
            if (index_.size() <= position) index_.resize(position + 1);
            index_[position] = {offset + kHeaderBytes, length, static_cast<std::uint32_t>(get_le(&header[16], 4))};
        }
        offset += kHeaderBytes + length;
        valid_end = offset;
    }
    return valid_end;
}

Result<std::uint64_t> RunArchive::load(std::uint64_t row_count) {
    std::uint64_t valid_end = 0;
    {
        std::lock_guard lock(index_mutex_);
        written_.clear();
        auto scanned = scan(row_count);
        if (!scanned) return Error{scanned.error()};
        valid_end = scanned.value();
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(pack_path(), error);
    if (!error && size > valid_end) {
        // What a crash left of a batch's last frame: cut it off so that the next
        // batch's frames follow the last whole one.
        std::lock_guard lock(write_mutex_);
        if (pack_fd_ >= 0) ::close(std::exchange(pack_fd_, -1));
        const FileDescriptor fd(::open(pack_path().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd.valid() || ::ftruncate(fd.get(), static_cast<off_t>(valid_end)) != 0 || ::fdatasync(fd.get()) != 0)
            return Error{fmt::format("cannot cut the unfinished end off {}: {}", pack_path().string(), std::strerror(errno))};
        diagnostics::server().info("Cut {} byte(s) of an unfinished record off {}.", size - valid_end, pack_path().string());
    }
    return remove_old_orphans(row_count);
}

Result<std::optional<std::vector<std::uint8_t>>> RunArchive::read(std::uint64_t position) const {
    Location location;
    {
        std::lock_guard lock(index_mutex_);
        if (!indexed_) {
            // A reader without load(): every frame counts, nothing is changed.
            if (auto scanned = scan(Location::kNone); !scanned) {
                indexed_ = false;
                return Error{scanned.error()};
            }
        }
        if (position < index_.size()) location = index_[position];
    }
    if (location.offset != Location::kNone) {
        const auto path = pack_path();
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd.valid()) return Error{fmt::format("cannot open {}: {}", path.string(), std::strerror(errno))};
        std::vector<std::uint8_t> record(location.length);
        auto got = read_exactly(fd.get(), record.data(), record.size(), location.offset);
        if (!got) return Error{fmt::format("cannot read {}: {}", path.string(), got.error())};
        std::uint8_t position_and_length[12];
        put_le(position_and_length, position, 8);
        put_le(&position_and_length[8], location.length, 4);
        if (!got.value() || frame_crc(position_and_length, record) != location.crc)
            return Error{fmt::format("the record of position {} in {} is damaged", position, path.string())};
        return std::optional<std::vector<std::uint8_t>>(std::move(record));
    }
    // A store from before the pack: one file per run.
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

Result<std::uint64_t> RunArchive::remove_old_orphans(std::uint64_t row_count) {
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
