#include "leaderboard/table_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "base/os_error.hpp"
#include "base/diagnostics.hpp"
#include "base/durable_file.hpp"
#include "leaderboard/row_binding.hpp"
#include "leaderboard/run_archive.hpp"

namespace tolvane::leaderboard {

TableStore::TableStore(std::filesystem::path csv_path) : path_(std::move(csv_path)) {}

TableStore::~TableStore() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// A path a store file may live at: a regular file (through symbolic links),
// or nothing yet. A dangling link, a FIFO, a device or a folder is refused:
// reading a FIFO would block, and a dangling link would start an empty table
// whose appends then fail.
Status check_store_path(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return Error{fmt::format("{} is not a regular file", path.string())};
        return Done{};
    }
    const int error = errno;
    if (error != ENOENT) return Error{fmt::format("cannot look at {}: {}", path.string(), os_error_text(error))};
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0)
        return Error{fmt::format("{} is a symbolic link to nothing", path.string())};
    return Done{};
}

// The whole CSV file, or an empty text when there is none.
Result<std::string> read_csv_text(const std::filesystem::path& path) {
    std::string text;
    // O_NONBLOCK: should a FIFO take the file's place after the check, the
    // open does not hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return text;
    if (fd < 0) return Error{fmt::format("cannot open {}: {}", path.string(), os_error_text(errno))};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = errno;
        ::close(fd);
        return Error{fmt::format("cannot read {}: {}", path.string(),
                                 S_ISREG(status.st_mode) ? os_error_text(error) : "not a regular file")};
    }
    ::fcntl(fd, F_SETFL, 0);
    text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return Error{fmt::format("cannot read {}: {}", path.string(), os_error_text(error))};
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The first records file of a store: one frame per line, its id the line's
// position, with the kept run of the older per-run folder where there is one
// of the row's size. The folder is only read.
Status take_in(const std::filesystem::path& records_path, const std::filesystem::path& csv_path,
               std::span<const LeaderboardEntry> rows) {
    const RunArchive archive(RunArchive::folder_beside(csv_path));
    std::error_code error;
    const bool has_folder = std::filesystem::is_directory(archive.folder(), error);
    std::uint64_t taken = 0;
    std::size_t next = 0;
    auto status = RecordsFile::create(records_path, [&]() -> std::optional<std::vector<std::uint8_t>> {
        if (next == rows.size()) return std::nullopt;
        const std::uint64_t position = next++;
        const LeaderboardEntry& entry = rows[position];
        if (!has_folder) return row_frame(position, entry);
        auto record = archive.read(position);
        if (!record) {
            diagnostics::server().error("Cannot take in the kept run of row {}: {}", position + 1, record.error());
        } else if (record.value() && record.value()->size() == entry.size) {
            ++taken;
            return run_frame(position, entry, *record.value());
        } else if (record.value()) {
            diagnostics::server().error("The kept run file of row {} has {} bytes instead of {}; not taken in.",
                                        position + 1, record.value()->size(), entry.size);
        }
        return row_frame(position, entry);
    });
    if (!status) return status;
    diagnostics::server().info("Made {} from {} row(s), {} with a kept run from {}.", records_path.string(),
                               rows.size(), taken, archive.folder().string());
    return Done{};
}

}  // namespace

Result<std::unique_ptr<TableStore>> TableStore::open(std::filesystem::path csv_path, RecordsFile::Lock lock) {
    std::unique_ptr<TableStore> store(new TableStore(std::move(csv_path)));
    if (auto loaded = store->load(lock); !loaded) return Error{loaded.error()};
    return store;
}

Status TableStore::load(RecordsFile::Lock lock) {
    const std::filesystem::path directory = path_.has_parent_path() ? path_.parent_path() : ".";
    const std::filesystem::path records_path = directory / kRecordsFileName;
    if (auto checked = check_store_path(path_); !checked) return checked;
    if (auto checked = check_store_path(records_path); !checked) return checked;

    auto text = read_csv_text(path_);
    if (!text) return Error{text.error()};
    const CsvTable table = parse_csv(text.value());
    text.value() = std::string();
    for (const auto& bad : table.bad_lines)
        diagnostics::server().error("Skipping line {} of {}: {}", bad.line_number, path_.string(), bad.error);

    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(records_path, error))) {
        if (auto taken = take_in(records_path, path_, table.entries); !taken) return taken;
    }
    auto records = RecordsFile::open(records_path, true, lock);
    if (!records) return Error{records.error()};
    records_ = std::move(records).value();

    auto scanned = records_->scan();
    if (!scanned) return Error{scanned.error()};
    const RecordsScan& scan = scanned.value();
    if (scan.skipped_bytes > 0)
        diagnostics::server().error("Skipped {} damaged byte(s) of {}; the frames in them are lost.",
                                    scan.skipped_bytes, records_path.string());
    if (scan.valid_end < scan.file_size) {
        if (auto cut = records_->cut(scan.valid_end); !cut) return cut;
        diagnostics::server().info("Cut {} byte(s) past the last whole frame off {} (room kept for frames, or a "
                                   "frame a crash cut short).",
                                   scan.file_size - scan.valid_end, records_path.string());
    }

    const RowBinding binding = bind_rows(table.entries, scan.frames);
    // The times runs were accepted; runs stored before times were kept have none.
    std::unordered_map<std::uint64_t, std::int64_t> accepted;
    for (const ScannedFrame& frame : scan.frames) {
        if (frame.kind != FrameKind::Accepted) continue;
        for (const std::uint64_t id : frame.ids) accepted[id] = frame.unix_ms;
    }
    next_id_ = binding.next_id;

    // Settle what the files disagree on, once, so that no later start sees it
    // again: frames no line stands for never bind to a line written later,
    // and a line without a frame keeps the id it gets now.
    std::vector<std::uint8_t> settle = withdrawal_frames(binding.unbound_ids);
    std::vector<std::optional<Place>> new_places(table.entries.size());
    std::vector<std::uint64_t> new_ids(table.entries.size());
    for (std::size_t row = 0; row < table.entries.size(); ++row) {
        if (binding.frame_of_row[row]) continue;
        const auto frame = row_frame(next_id_, table.entries[row]);
        new_ids[row] = next_id_++;
        new_places[row] = Place{settle.size(), static_cast<std::uint32_t>(frame.size()), false};
        settle.insert(settle.end(), frame.begin(), frame.end());
    }
    if (!settle.empty()) {
        auto at = records_->append(settle);
        if (!at) return Error{at.error()};
        if (!binding.unbound_ids.empty())
            diagnostics::server().info("Withdrew {} kept run(s) of {} that no line of {} stands for.",
                                       binding.unbound_ids.size(), records_path.string(), path_.string());
        for (auto& place : new_places)
            if (place) place->offset += at.value();
    }

    std::size_t hidden = 0;
    for (std::size_t row = 0; row < table.entries.size(); ++row) {
        std::uint64_t id = new_ids[row];
        Place place;
        const std::optional<RunKey>* key = nullptr;
        if (const auto index = binding.frame_of_row[row]) {
            const ScannedFrame& frame = scan.frames[*index];
            id = frame.id;
            place = {frame.offset, frame.size, frame.kind == FrameKind::Run};
            if (const auto time = accepted.find(id); time != accepted.end()) place.accepted_ms = time->second;
            key = &frame.key;
        } else {
            place = *new_places[row];
        }
        if (binding.removed.contains(id)) {
            ++hidden;
            continue;
        }
        // The kept record holds the run's seed; a row without one belongs to no seed.
        if (key && *key) {
            seeds_.hold(id, table.entries[row].name, **key, table.entries[row].size);
            seeds_.show(id, table.entries[row]);
        }
        builder_.add(table.entries[row], id);
        places_.emplace(id, place);
        by_entry_[entry_key(table.entries[row])].push_back(id);
    }
    if (hidden > 0) diagnostics::server().info("{} removed row(s) of {} are not shown.", hidden, path_.string());
    snapshot_ = builder_.publish();
    return Done{};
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

TableSnapshot TableStore::seed_table(std::uint64_t seed) const { return seeds_.table(seed); }

std::uint64_t TableStore::entry_count() const { return table()->entry_count(); }

std::optional<std::vector<std::uint8_t>> TableStore::read_kept(std::uint64_t id, const Place& place) const {
    if (!place.has_record) return std::nullopt;  // a row stored before runs were kept
    std::vector<std::uint8_t> record;
    auto frame = records_->read_frame(place.offset, place.size, &record);
    if (!frame) {
        diagnostics::server().error("> Cannot read the kept run {}: {}", id, frame.error());
        return std::nullopt;
    }
    if (frame.value().kind != FrameKind::Run || frame.value().id != id) {
        diagnostics::server().error("> The frame at byte {} of {} is not the kept run {}; not serving it.",
                                    place.offset, records_->path().string(), id);
        return std::nullopt;
    }
    return record;
}

std::optional<std::vector<std::uint8_t>> TableStore::kept_run(const LeaderboardEntry& entry,
                                                              std::uint64_t occurrence) const {
    std::uint64_t id = 0;
    Place place;
    {
        std::shared_lock lock(index_mutex_);
        const auto found = by_entry_.find(entry_key(entry));
        if (found == by_entry_.end() || occurrence >= found->second.size()) return std::nullopt;
        id = found->second[occurrence];
        place = places_.at(id);
    }
    return read_kept(id, place);
}

std::optional<std::vector<std::uint8_t>> TableStore::kept_run_by_id(std::uint64_t id) const {
    Place place;
    {
        std::shared_lock lock(index_mutex_);
        const auto found = places_.find(id);
        if (found == places_.end()) return std::nullopt;
        place = found->second;
    }
    return read_kept(id, place);
}

std::optional<KeptRun> TableStore::kept_run_and_time(std::uint64_t id) const {
    Place place;
    {
        std::shared_lock lock(index_mutex_);
        const auto found = places_.find(id);
        if (found == places_.end()) return std::nullopt;
        place = found->second;
    }
    auto record = read_kept(id, place);
    if (!record) return std::nullopt;
    return KeptRun{std::move(*record), place.accepted()};
}

Result<bool> TableStore::remove(std::uint64_t id) {
    std::lock_guard lock(append_mutex_);
    if (broken_) return Error{"the store refuses changes until it is opened again (see the earlier error)"};
    {
        std::shared_lock index_lock(index_mutex_);
        if (!places_.contains(id)) return false;
    }
    if (auto written = records_->append(removal_frame(id)); !written) {
        diagnostics::server().error("> Cannot remove the run {}: {}", id, written.error());
        return Error{written.error()};
    }
    // The table without the row, rebuilt from the current one (a removal is
    // rare; an append never pays for it).
    LeaderboardEntry removed;
    ChunkedTableBuilder fresh =
        ChunkedTableBuilder::filtered(*table(), [&](std::uint64_t row_id, const LeaderboardEntry& entry) {
            if (row_id != id) return true;
            removed = entry;
            return false;
        });
    {
        std::unique_lock index_lock(index_mutex_);
        places_.erase(id);
        const auto found = by_entry_.find(entry_key(removed));
        if (found != by_entry_.end()) {
            std::erase(found->second, id);
            if (found->second.empty()) by_entry_.erase(found);
        }
    }
    seeds_.drop(id);
    builder_ = std::move(fresh);
    TableSnapshot published = builder_.publish();
    {
        std::lock_guard snapshot_lock(snapshot_mutex_);
        snapshot_ = std::move(published);
    }
    diagnostics::server().info("> Removed the run {}: {}", id, describe_entry(removed));
    return true;
}

Status TableStore::append(std::span<const AcceptedRun> batch) {
    auto admitted = admit(batch);
    if (!admitted) return Error{admitted.error()};
    return Done{};
}

Result<std::vector<Admission>> TableStore::admit(std::span<const AcceptedRun> batch) {
    if (batch.empty()) return std::vector<Admission>{};
    auto prepared = prepare(batch);
    if (!prepared) return Error{prepared.error()};
    return finish(prepared.value(), batch);
}

Result<PreparedBatch> TableStore::prepare(std::span<const AcceptedRun> batch) {
    PreparedBatch prepared{0, batch.size(), false, std::vector<Admission>(batch.size(), Admission::Stored)};
    if (batch.empty()) return prepared;
    if (broken_) return Error{"the store refuses changes until it is opened again (see the earlier error)"};
    // Frames before lines: a line is what makes a run count, so once it is
    // durable its frame already is. Ids and frames are handed out under one
    // lock, so the frames lie in the file in the order of the batches, which
    // is the order their lines are written in. (A finish in progress never
    // waits for this lock: it would wait for this batch's sync.)
    std::lock_guard prepare_lock(prepare_mutex_);
    {
        std::lock_guard lock(ids_mutex_);
        prepared.first = next_id_;
        prepared.numbered = true;
        // The ids are used up whatever happens: an id is never given twice.
        next_id_ += batch.size();
    }
    // One time for the batch: its runs become durable in one append.
    const std::int64_t now =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()).time_since_epoch().count();
    std::vector<std::uint8_t> frames;
    std::vector<Place> places;
    places.reserve(batch.size());
    std::vector<std::uint64_t> held;
    std::vector<std::uint64_t> stored_ids;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const std::uint64_t id = prepared.first + i;
        const AcceptedRun& run = batch[i];
        // A record is its row's size by construction; one that is not could
        // never be served as that row's run, so only the row is kept.
        const bool kept = run.record.size() == run.entry.size;
        const std::optional<RunKey> key = kept ? run_key_of(run.record) : std::nullopt;
        // Checked against the runs held so far, this batch's earlier ones
        // included: two copies in one batch give one row.
        if (key && check_copies_) prepared.admissions[i] = seeds_.check(run.entry.name, *key, run.entry.size);
        if (prepared.admissions[i] != Admission::Stored) {
            places.push_back({});  // no frame, no line: the id stays unused
            continue;
        }
        if (key) {
            seeds_.hold(id, run.entry.name, *key, run.entry.size);
            held.push_back(id);
        }
        const auto frame = kept ? run_frame(id, run.entry, run.record) : row_frame(id, run.entry);
        places.push_back({frames.size(), static_cast<std::uint32_t>(frame.size()), kept, now});
        frames.insert(frames.end(), frame.begin(), frame.end());
        stored_ids.push_back(id);
    }
    // After the runs' frames, in the same write and sync: the places above stay put.
    const auto times = accepted_frames(now, stored_ids);
    frames.insert(frames.end(), times.begin(), times.end());
    Result<std::uint64_t> at = std::uint64_t{0};
    if (!frames.empty()) at = records_->append(frames);
    if (!at) {
        for (const std::uint64_t id : held) seeds_.drop(id);
        diagnostics::server().error("> Error keeping the runs in {}: {}", records_->path().string(), at.error());
        return Error{at.error()};
    }
    for (Place& place : places) place.offset += at.value();
    std::lock_guard lock(ids_mutex_);
    prepared_.emplace(prepared.first, std::move(places));
    return prepared;
}

Result<std::vector<Admission>> TableStore::finish(const PreparedBatch& prepared,
                                                  std::span<const AcceptedRun> batch) {
    auto finished = finish_together(std::span(&prepared, 1), std::span(&batch, 1));
    return std::move(finished.front());
}

std::vector<Result<std::vector<Admission>>> TableStore::finish_together(
    std::span<const PreparedBatch> prepared, std::span<const std::span<const AcceptedRun>> batches) {
    const std::size_t count = std::min(prepared.size(), batches.size());
    // A batch without runs was never prepared: there is nothing to write.
    std::vector<std::size_t> members;
    for (std::size_t b = 0; b < count; ++b)
        if (!batches[b].empty()) members.push_back(b);
    std::vector<std::vector<Admission>> admissions(count);
    std::vector<std::vector<Place>> places(count);
    for (const std::size_t b : members) {
        admissions[b] = prepared[b].admissions;
        admissions[b].resize(batches[b].size(), Admission::Stored);
    }
    const auto stored = [&](std::size_t b, std::size_t i) { return admissions[b][i] == Admission::Stored; };
    if (!members.empty()) {
        // Lines go in the order of the frames: equal rows are told apart by it.
        std::unique_lock lock(ids_mutex_);
        for (const std::size_t b : members) {
            if (prepared_.contains(prepared[b].first)) continue;
            return std::vector<Result<std::vector<Admission>>>(count, Error{"finishing a batch that was not prepared"});
        }
        turn_.wait(lock, [&] { return prepared_.begin()->first == prepared[members.front()].first; });
        // The batches must be the next ones due; should another finisher own
        // one in between, each takes its own turn.
        auto due = prepared_.begin();
        for (const std::size_t b : members) {
            if (due == prepared_.end() || due->first != prepared[b].first) {
                lock.unlock();
                std::vector<Result<std::vector<Admission>>> one_by_one;
                for (std::size_t c = 0; c < count; ++c) one_by_one.push_back(finish(prepared[c], batches[c]));
                return one_by_one;
            }
            places[b] = (due++)->second;
        }
    }
    Status status = Done{};
    {
        std::lock_guard lock(append_mutex_);
        // Every batch's lines in one write and one sync.
        std::string lines;
        for (const std::size_t b : members) {
            for (std::size_t i = 0; i < batches[b].size(); ++i) {
                if (!stored(b, i)) continue;
                diagnostics::server().debug("> Writing: {}", describe_entry(batches[b][i].entry));
                lines += csv_line(batches[b][i].entry);
            }
        }
        if (broken_ && !members.empty()) {
            status = Error{"the store refuses changes until it is opened again"};
        } else if (!lines.empty()) {
            status = write_lines(std::move(lines));
        }
        if (status) {
            for (const std::size_t b : members) publish(batches[b], prepared[b].first, places[b], admissions[b]);
        } else {
            diagnostics::server().error("> Error appending to {}: {}", path_.string(), status.error());
            // Withdraw the frames at once: a line equal to one of them written
            // later must not bind to it at the next start.
            std::vector<std::uint64_t> ids;
            for (const std::size_t b : members) {
                for (std::size_t i = 0; i < batches[b].size(); ++i) {
                    if (!stored(b, i)) continue;
                    ids.push_back(prepared[b].first + i);
                    seeds_.drop(prepared[b].first + i);
                }
            }
            if (auto withdrawn = records_->append(withdrawal_frames(ids)); !withdrawn) {
                diagnostics::server().error("> Cannot withdraw the runs of a failed batch: {}; refusing changes "
                                            "until the store is opened again",
                                            withdrawn.error());
                broken_ = true;
            }
        }
    }
    if (!members.empty()) {
        {
            std::lock_guard lock(ids_mutex_);
            for (const std::size_t b : members) prepared_.erase(prepared[b].first);
        }
        turn_.notify_all();
    }
    // A failed write fails every batch of it (an empty one has nothing to fail).
    if (!status) {
        std::vector<Result<std::vector<Admission>>> failed(count, Error{status.error()});
        for (std::size_t b = 0; b < count; ++b)
            if (batches[b].empty()) failed[b] = std::vector<Admission>{};
        return failed;
    }
    return std::vector<Result<std::vector<Admission>>>(std::make_move_iterator(admissions.begin()),
                                                       std::make_move_iterator(admissions.end()));
}

void TableStore::publish(std::span<const AcceptedRun> batch, std::uint64_t first_id, std::span<const Place> places,
                         std::span<const Admission> admissions) {
    // A new snapshot sharing every full chunk of the old one. Readers keep
    // the old one for as long as they send it.
    const auto stored = [&](std::size_t i) { return admissions[i] == Admission::Stored; };
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (!stored(i)) continue;
        builder_.add(batch[i].entry, first_id + i);
        seeds_.show(first_id + i, batch[i].entry);
    }
    {
        std::unique_lock lock(index_mutex_);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!stored(i)) continue;
            places_.emplace(first_id + i, places[i]);
            by_entry_[entry_key(batch[i].entry)].push_back(first_id + i);
        }
    }
    TableSnapshot fresh = builder_.publish();
    std::lock_guard lock(snapshot_mutex_);
    snapshot_ = std::move(fresh);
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
        if (fd < 0) return Error{fmt::format("open: {}", os_error_text(errno))};
        fd_ = fd;
    }

    struct stat status {};
    if (::fstat(fd_, &status) != 0) return Error{fmt::format("fstat: {}", os_error_text(errno))};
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
        return Error{fmt::format("write: {}", os_error_text(error))};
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
