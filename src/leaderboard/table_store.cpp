#include "leaderboard/table_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/durable_file.hpp"

namespace tolvane::leaderboard {

namespace {

std::string errno_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

}  // namespace

TableStore::TableStore(std::filesystem::path csv_path)
    : path_(std::move(csv_path)), archive_(RunArchive::folder_beside(path_)) {}

TableStore::~TableStore() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<TableStore>> TableStore::open(std::filesystem::path csv_path) {
    std::unique_ptr<TableStore> store(new TableStore(std::move(csv_path)));
    const std::filesystem::path& path = store->path_;
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT)
        return Error{fmt::format("cannot open {}: {}", path.string(), errno_text(errno))};
    if (fd >= 0) {
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            const int error = errno;
            ::close(fd);
            return Error{fmt::format("cannot read {}: {}", path.string(),
                                     S_ISREG(status.st_mode) ? errno_text(error) : "not a regular file")};
        }
        text.reserve(static_cast<std::size_t>(status.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                return Error{fmt::format("cannot read {}: {}", path.string(), errno_text(error))};
            }
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    const CsvTable table = parse_csv(text);
    for (const auto& bad : table.bad_lines)
        diagnostics::server().error("Skipping line {} of {}: {}", bad.line_number, path.string(), bad.error);
    for (const LeaderboardEntry& entry : table.entries) store->builder_.add(entry);
    store->snapshot_ = store->builder_.publish();
    store->count_ = table.entries.size();
    // A record at or past the row count was written by a batch whose lines
    // never made it to the file: that run was never acknowledged.
    auto removed = store->archive_.remove_orphans(store->count_);
    if (!removed) return Error{removed.error()};
    if (removed.value() > 0)
        diagnostics::server().info("Removed {} kept run file(s) of {} that no row stands for.", removed.value(),
                                   store->archive_.folder().string());
    return store;
}

Result<std::unique_ptr<Store>> open_csv_store(const std::filesystem::path& directory) {
    auto store = TableStore::open(directory / kTableFileName);
    if (!store) return Error{store.error()};
    return std::unique_ptr<Store>(std::move(store).value());
}

TableSnapshot TableStore::table() const {
    std::lock_guard lock(snapshot_mutex_);
    return snapshot_;
}

std::uint64_t TableStore::entry_count() const {
    std::lock_guard lock(snapshot_mutex_);
    return count_;
}

std::optional<std::vector<std::uint8_t>> TableStore::kept_run(const LeaderboardEntry& wanted) const {
    // The snapshot is the stored order; the first equal row is the one asked for.
    const TableSnapshot table = this->table();
    std::uint64_t position = 0;
    std::optional<std::uint64_t> found;
    for (const ChunkedTable::Chunk& chunk : table->chunks()) {
        world::codec::Reader reader(*chunk);
        while (!found && reader.remaining() > 0) {
            auto entry = read_entry(reader);
            if (!entry) return std::nullopt;  // cannot happen: the store encoded it
            if (entry.value() == wanted) found = position;
            ++position;
        }
        if (found) break;
    }
    if (!found) return std::nullopt;
    auto record = archive_.read(*found);
    if (!record) {
        diagnostics::server().error("> Cannot read the kept run of row {}: {}", *found + 1, record.error());
        return std::nullopt;
    }
    if (!record.value()) return std::nullopt;  // a row stored before runs were kept
    if (record.value()->size() != wanted.size) {
        diagnostics::server().error("> The kept run of row {} has {} bytes instead of {}; not serving it.",
                                    *found + 1, record.value()->size(), wanted.size);
        return std::nullopt;
    }
    return std::move(record).value();
}

Status TableStore::append(std::span<const AcceptedRun> batch) {
    if (batch.empty()) return Done{};
    auto prepared = prepare(batch);
    if (!prepared) return Error{prepared.error()};
    return finish(prepared.value(), batch);
}

Result<PreparedBatch> TableStore::prepare(std::span<const AcceptedRun> batch) {
    PreparedBatch prepared{0, batch.size()};
    {
        std::lock_guard lock(positions_mutex_);
        if (in_flight_ == 0) reserved_ = entry_count();
        prepared.first = reserved_;
        reserved_ += prepared.count;
        in_flight_ += 1;
    }
    if (batch.empty()) return prepared;
    // Records before lines: a line is what makes a run count, so once it is
    // durable its record already is.
    std::vector<std::span<const std::uint8_t>> records;
    records.reserve(batch.size());
    for (const AcceptedRun& run : batch) records.push_back(run.record);
    if (auto kept = archive_.write_batch(prepared.first, records); !kept) {
        diagnostics::server().error("> Error keeping the runs in {}: {}", archive_.folder().string(), kept.error());
        std::lock_guard lock(positions_mutex_);
        // Give the positions back when nothing was prepared behind them.
        if (reserved_ == prepared.first + prepared.count) reserved_ = prepared.first;
        in_flight_ -= 1;
        return Error{kept.error()};
    }
    return prepared;
}

Status TableStore::finish(const PreparedBatch& prepared, std::span<const AcceptedRun> batch) {
    Status status = Done{};
    {
        std::lock_guard lock(append_mutex_);
        if (prepared.first != count_) {
            // A batch prepared before this one failed, so these records lie
            // past where the rows go on: the run is refused, not misfiled.
            status = Error{"an earlier batch could not be stored"};
            if (auto removed = archive_.remove(prepared.first, prepared.count); !removed)
                diagnostics::server().error("> {} (the next start removes them)", removed.error());
        } else if (!batch.empty()) {
            std::string lines;
            for (const AcceptedRun& run : batch) {
                diagnostics::server().debug("> Writing: {}", describe_entry(run.entry));
                lines += csv_line(run.entry);
            }
            if (auto written = write_lines(std::move(lines)); !written) {
                diagnostics::server().error("> Error appending to {}: {}", path_.string(), written.error());
                if (auto removed = archive_.remove(prepared.first, prepared.count); !removed)
                    diagnostics::server().error("> {} (the next start removes them)", removed.error());
                status = written;
            } else {
                publish(batch);
            }
        }
    }
    std::lock_guard lock(positions_mutex_);
    in_flight_ -= 1;
    return status;
}

void TableStore::publish(std::span<const AcceptedRun> batch) {
    // A new snapshot sharing every full chunk of the old one. Readers keep
    // the old one for as long as they send it.
    for (const AcceptedRun& run : batch) builder_.add(run.entry);
    TableSnapshot fresh = builder_.publish();
    std::lock_guard lock(snapshot_mutex_);
    snapshot_ = std::move(fresh);
    count_ = builder_.entry_count();
}

Status TableStore::write_lines(std::string lines) {
    bool created = false;
    if (fd_ < 0) {
        int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST) fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        }
        if (fd < 0) return Error{fmt::format("open: {}", errno_text(errno))};
        fd_ = fd;
    }

    struct stat status {};
    if (::fstat(fd_, &status) != 0) return Error{fmt::format("fstat: {}", errno_text(errno))};
    const off_t old_size = status.st_size;
    // A hand-edited file may lack its final line end; without one the new line
    // would be glued to the last line and both would be lost on the next load.
    if (old_size > 0) {
        char last = '\n';
        if (::pread(fd_, &last, 1, old_size - 1) == 1 && last != '\n' && last != '\r') lines.insert(lines.begin(), '\n');
    }

    std::size_t written = 0;
    int error = 0;
    while (written < lines.size()) {
        const ssize_t n = ::write(fd_, lines.data() + written, lines.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // fdatasync: the data and the file's new length, without the timestamps
    // a full fsync would also write.
    if (error == 0 && ::fdatasync(fd_) != 0) error = errno;
    if (error != 0) {
        // Leave no partial batch behind for the next load to trip over, and
        // reopen next time: after a failed fsync the descriptor's state is unknown.
        if (::ftruncate(fd_, old_size) != 0 || ::fsync(fd_) != 0)
            diagnostics::server().error("> Could not remove a partial batch from {}", path_.string());
        ::close(std::exchange(fd_, -1));
        if (created) ::unlink(path_.c_str());
        return Error{fmt::format("write: {}", errno_text(error))};
    }
    if (created) {
        // The directory fsync makes the new file's name durable.
        const std::filesystem::path directory = path_.has_parent_path() ? path_.parent_path() : ".";
        if (auto synced = sync_directory(directory); !synced) {
            // The file holds only this batch; without it the store stays as it was.
            ::close(std::exchange(fd_, -1));
            ::unlink(path_.c_str());
            return Error{synced.error()};
        }
    }
    return Done{};
}

}  // namespace tolvane::leaderboard
