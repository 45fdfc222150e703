#include "leaderboard/table_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/diagnostics.hpp"
#include "base/durable_file.hpp"

namespace tolvane::leaderboard {

namespace {

std::string errno_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

std::string_view next_field(std::string_view& rest, bool& more) {
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) {
        more = false;
        return rest;
    }
    std::string_view field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return field;
}

template <typename T>
bool parse_number(std::string_view text, T& out) {
    // An optional "+" (and, for signed types, "-") before the digits; nothing else.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty()) return false;
    const bool negative = !plus && text.front() == '-';
    if (negative && (!std::is_signed_v<T> || text.size() == 1)) return false;
    if (!negative && (text.front() < '0' || text.front() > '9')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string csv_line(const LeaderboardEntry& entry) {
    return fmt::format("{},{},{},{}\n", name_to_utf8(entry.name), entry.treasure,
                       entry.rounds ? fmt::format("{}", *entry.rounds) : std::string("DEAD"), entry.size);
}

Result<LeaderboardEntry> parse_csv_line(std::string_view line) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    if (!codec::is_valid_utf8(bytes)) return Error{"the line is not valid UTF-8"};

    std::string_view fields[4];
    std::string_view rest = line;
    bool more = true;
    for (int i = 0; i < 4; ++i) {
        if (!more) return Error{fmt::format("expected four fields, found {}", i)};
        fields[i] = next_field(rest, more);
    }

    LeaderboardEntry entry;
    codec::Reader name(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(fields[0].data()),
                                                     fields[0].size()));
    for (char32_t& c : entry.name) {
        auto read = name.read_char();
        if (!read) return Error{fmt::format("name \"{}\" has fewer than three characters", fields[0])};
        c = read.value();
    }
    if (!parse_number(fields[1], entry.treasure))
        return Error{fmt::format("treasure \"{}\" is not a 32-bit integer", fields[1])};
    std::uint64_t rounds = 0;
    if (parse_number(fields[2], rounds)) entry.rounds = rounds;
    if (!parse_number(fields[3], entry.size))
        return Error{fmt::format("size \"{}\" is not an unsigned 64-bit integer", fields[3])};
    return entry;
}

CsvTable parse_csv(std::string_view text) {
    CsvTable table;
    std::size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (feed == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(feed + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        auto entry = parse_csv_line(line);
        if (entry) {
            table.entries.push_back(std::move(entry).value());
        } else {
            table.bad_lines.push_back({line_number, entry.error()});
        }
    }
    return table;
}

TableStore::TableStore(std::filesystem::path csv_path) : path_(std::move(csv_path)) {}

void TableStore::load_locked() {
    if (loaded_) return;
    loaded_ = true;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            diagnostics::server().error("Could not open {} ({}), starting with an empty table.", path_.string(),
                                        errno_text(errno));
        return;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            diagnostics::server().error("Could not read {} ({}), loading what was read.", path_.string(),
                                        errno_text(errno));
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const CsvTable table = parse_csv(text);
    for (const auto& bad : table.bad_lines)
        diagnostics::server().error("Skipping line {} of {}: {}", bad.line_number, path_.string(), bad.error);
    for (const auto& entry : table.entries) add_entry_locked(entry);
}

void TableStore::add_entry_locked(const LeaderboardEntry& entry) {
    constexpr std::size_t kChunkBytes = 1 << 20;
    std::vector<std::uint8_t> encoded;
    encoded.reserve(64);
    encode_entry(encoded, entry);
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < encoded.size()) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkBytes, encoded.size()));
    }
    chunks_.back().insert(chunks_.back().end(), encoded.begin(), encoded.end());
    byte_count_ += encoded.size();
    ++count_;
}

std::vector<std::uint8_t> TableStore::snapshot() {
    std::lock_guard lock(mutex_);
    load_locked();
    std::vector<std::uint8_t> out;
    out.reserve(codec::compact_size(count_) + byte_count_);
    codec::write_compact(out, count_);
    for (const auto& chunk : chunks_) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::uint64_t TableStore::entry_count() {
    std::lock_guard lock(mutex_);
    load_locked();
    return count_;
}

Status TableStore::append(const LeaderboardEntry& entry) {
    std::lock_guard lock(mutex_);
    load_locked();
    diagnostics::server().debug("> Writing: {}", describe_entry(entry));
    if (auto written = append_line_locked(csv_line(entry)); !written) {
        diagnostics::server().error("> Error appending to {}: {}", path_.string(), written.error());
        return written;
    }
    add_entry_locked(entry);
    return Done{};
}

Status TableStore::append_line_locked(std::string line) {
    bool created = false;
    int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return Error{fmt::format("open: {}", errno_text(errno))};

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return Error{fmt::format("fstat: {}", errno_text(error))};
    }
    const off_t old_size = status.st_size;
    // A hand-edited file may lack its final line feed; without one the new line
    // would be glued to the last line and both would be lost on the next load.
    if (old_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, old_size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
    }

    std::size_t written = 0;
    int error = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error != 0) {
        // Leave no partial line behind for the next load to trip over.
        if (::ftruncate(fd, old_size) != 0) {
            diagnostics::server().error("> Could not remove a partial line from {}", path_.string());
        }
        ::close(fd);
        return Error{fmt::format("write: {}", errno_text(error))};
    }
    if (::close(fd) != 0) return Error{fmt::format("close: {}", errno_text(errno))};
    if (created) {
        // The directory fsync makes the new file's name durable.
        const std::filesystem::path directory = path_.has_parent_path() ? path_.parent_path() : ".";
        if (auto synced = sync_directory(directory); !synced) {
            // The file holds only this line; without it the store stays as it was.
            ::unlink(path_.c_str());
            return Error{synced.error()};
        }
    }
    return Done{};
}

}  // namespace tolvane::leaderboard
