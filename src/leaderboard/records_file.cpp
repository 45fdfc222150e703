/*
 * Stores leaderboard data as checksummed frames after a fixed header, in one file that grows at
 * its end. The builders turn runs, rows, removals and id lists into frame bytes; append writes and
 * syncs such bytes, and scan and read_frame turn them back into structures through decode_frame.
 * open puts the append position at the file's full length, so when a tail is unfinished, scan's
 * valid_end has to go to cut before the first append. append and cut share, under write_mutex_,
 * size_ (the end of the real frames) and allocated_ (the end of the zero-filled room after them).
 * create builds a new file under a temporary name and links it to its real name once its bytes are
 * synced.
 */
#include "leaderboard/records_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/durable_file.hpp"

namespace tolvane::leaderboard {

namespace {

// The first eight bytes of the file. open refuses a file without them, and scan starts at offset
// 8, just past them.
constexpr std::uint8_t kHeader[8] = {'T', 'V', 'R', 'E', 'C', 'S', '1', '\n'};
// Starts a frame. After damage, scan searches for these four bytes to find a place where frames
// may resume.
constexpr std::uint8_t kMagic[4] = {'T', 'v', 'F', '1'};
constexpr std::size_t kFrameHeaderBytes = 12;  // magic, payload length, CRC-32
// A run record is at most a megabyte; a withdrawal or accepted frame holds at most
// kIdsPerFrame ids. A longer length is a damaged header.
constexpr std::uint32_t kMaxPayloadBytes = 16u << 20;
// A full list stays well under kMaxPayloadBytes: one kind byte, an 8-byte time and 1,048,576 ids
// of 8 bytes make 8,388,617 bytes against a limit of 16,777,216.
constexpr std::size_t kIdsPerFrame = 1u << 20;
constexpr std::uint64_t kRoomBytes = 1u << 20;  // the file grows by this much at a time

// Builds the byte-wise table for the reflected CRC-32 with polynomial 0xEDB88320. Entry i is what
// eight single-bit steps make of i: 128 shifts down to 1 in seven steps, and the eighth shifts out
// that bit and leaves 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = make_crc_table();

// Appends the low `bytes` bytes of value, least significant first, so the file does not depend on
// the machine's byte order: 258 in 8 bytes is 2, 1 and six zeros.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
std::uint64_t get_le(const std::uint8_t* in, int bytes) {
    std::uint64_t value = 0;
    // The byte is widened to 64 bits before the shift; as a plain int, a shift by 32 or more would
    // be undefined.
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[i]} << (8 * i);
    return value;
}

// Wraps a payload in its frame header.
std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& payload) {
    // Layout: magic at 0, payload length at 4, checksum at 8, payload from 12, numbers
    // little-endian.
    std::vector<std::uint8_t> out(kFrameHeaderBytes + payload.size());
    std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(payload.size() >> (8 * i));
    // The checksum runs over the length bytes and then the payload, by passing the first result in
    // as the start of the second. A damaged length therefore fails the check too. decode_frame has
    // to chain the two in the same order.
    const std::uint32_t crc = crc32(payload, crc32(std::span(out).subspan(4, 4)));
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    std::copy(payload.begin(), payload.end(), out.begin() + kFrameHeaderBytes);
    return out;
}

// The start shared by run, row and removal payloads: the kind as one byte, then the id in 8 bytes.
// decode_payload switches on that first byte, so the values of FrameKind are part of the file
// format.
std::vector<std::uint8_t> id_payload(FrameKind kind, std::uint64_t id) {
    std::vector<std::uint8_t> payload;
    payload.push_back(static_cast<std::uint8_t>(kind));
    put_le(payload, id, 8);
    return payload;
}

// Has three outcomes: true when all bytes were read, false when the file ended first, an error
// when the read failed. Callers report the last two differently. pread takes its own offset and
// leaves the descriptor's position alone, so reads do not disturb one another.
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

// Writes at the descriptor's own position, which suits create, where the file is filled from front
// to back. A short write is continued from where it stopped.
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

// The counterpart of write_all for a given offset. append needs it because its frames go over
// zeros already in the file, not at the file's end.
Status write_at(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(offset + written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{std::strerror(errno)};
        written += static_cast<std::size_t>(n);
    }
    return Done{};
}

// Checks the frame header at the start of `bytes`: the payload length when
// it is a frame's header, nothing otherwise.
std::optional<std::uint32_t> header_length(const std::uint8_t* header) {
    if (!std::equal(std::begin(kMagic), std::end(kMagic), header)) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(get_le(header + 4, 4));
    // Refusing zero here is what lets decode_payload read the kind byte without a check of its
    // own. The upper limit keeps a damaged length from being taken for a huge frame.
    if (length == 0 || length > kMaxPayloadBytes) return std::nullopt;
    return length;
}

// Decodes a payload whose checksum has been checked.
std::optional<ScannedFrame> decode_payload(std::span<const std::uint8_t> payload) {
    ScannedFrame out;
    const std::uint8_t kind = payload[0];
    const std::span<const std::uint8_t> rest = payload.subspan(1);
    switch (kind) {
        case 'R':
        case 'B': {
            // Both kinds start with the id and the encoded entry. What the reader has left after
            // the entry is the record, which has no length field of its own.
            if (rest.size() < 8) return std::nullopt;
            out.kind = kind == 'R' ? FrameKind::Run : FrameKind::Row;
            out.id = get_le(rest.data(), 8);
            world::codec::Reader reader(rest.subspan(8));
            auto entry = read_entry(reader);
            if (!entry) return std::nullopt;
            out.entry = entry.value();
            out.record_size = reader.remaining();
            // A row must end with its entry, and a run must carry exactly as many record bytes as
            // its entry states. A payload with a good checksum but the wrong shape is refused like
            // a damaged one.
            if (out.kind == FrameKind::Row && out.record_size != 0) return std::nullopt;
            if (out.kind == FrameKind::Run && out.record_size != out.entry.size) return std::nullopt;
            // The record is the last remaining() bytes of the payload, so the key is computed from
            // the record alone, without the id and the entry.
            if (out.kind == FrameKind::Run) out.key = run_key_of(rest.subspan(rest.size() - reader.remaining()));
            return out;
        }
        case 'D':
            if (rest.size() != 8) return std::nullopt;
            out.kind = FrameKind::Removal;
            out.id = get_le(rest.data(), 8);
            return out;
        case 'W':
            // At least one whole id is required; id_list_frames writes no frame for an empty list.
            if (rest.empty() || rest.size() % 8 != 0) return std::nullopt;
            out.kind = FrameKind::Withdrawal;
            for (std::size_t at = 0; at < rest.size(); at += 8) out.ids.push_back(get_le(rest.data() + at, 8));
            return out;
        case 'T':
            // Sixteen bytes are the time and one id, the least that accepted_frames writes.
            if (rest.size() < 16 || rest.size() % 8 != 0) return std::nullopt;
            out.kind = FrameKind::Accepted;
            out.unix_ms = static_cast<std::int64_t>(get_le(rest.data(), 8));
            for (std::size_t at = 8; at < rest.size(); at += 8) out.ids.push_back(get_le(rest.data() + at, 8));
            return out;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Inverting on the way in and on the way out makes calls chainable: the checksum of A passed in
// with B gives the checksum of A followed by B. Starting from 0 gives the standard CRC-32, which
// for the ASCII digits 123456789 is 0xCBF43926.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    crc = ~crc;
    for (const std::uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// The record goes in last and without a length, so it must be exactly entry.size bytes long;
// otherwise decode_payload refuses the frame when it is read back.
std::vector<std::uint8_t> run_frame(std::uint64_t id, const LeaderboardEntry& entry,
                                    std::span<const std::uint8_t> record) {
    std::vector<std::uint8_t> payload = id_payload(FrameKind::Run, id);
    encode_entry(payload, entry);
    payload.insert(payload.end(), record.begin(), record.end());
    return frame(payload);
}

std::vector<std::uint8_t> row_frame(std::uint64_t id, const LeaderboardEntry& entry) {
    std::vector<std::uint8_t> payload = id_payload(FrameKind::Row, id);
    encode_entry(payload, entry);
    return frame(payload);
}

std::vector<std::uint8_t> removal_frame(std::uint64_t id) { return frame(id_payload(FrameKind::Removal, id)); }

namespace {

// Frames of `kind` that list the ids after `head`, as many as it takes.
std::vector<std::uint8_t> id_list_frames(FrameKind kind, std::span<const std::uint8_t> head,
                                         std::span<const std::uint64_t> ids) {
    std::vector<std::uint8_t> out;
    // An empty list yields no bytes at all. 1,500,000 ids yield two frames, of 1,048,576 and
    // 451,424 ids.
    for (std::size_t first = 0; first < ids.size(); first += kIdsPerFrame) {
        const std::size_t count = std::min(kIdsPerFrame, ids.size() - first);
        std::vector<std::uint8_t> payload;
        payload.reserve(1 + head.size() + 8 * count);
        payload.push_back(static_cast<std::uint8_t>(kind));
        // The head is repeated in each frame, so every frame of a split list decodes by itself and
        // the loss of one does not spoil the others.
        payload.insert(payload.end(), head.begin(), head.end());
        for (std::size_t i = 0; i < count; ++i) put_le(payload, ids[first + i], 8);
        const auto framed = frame(payload);
        out.insert(out.end(), framed.begin(), framed.end());
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> withdrawal_frames(std::span<const std::uint64_t> ids) {
    return id_list_frames(FrameKind::Withdrawal, {}, ids);
}

std::vector<std::uint8_t> accepted_frames(std::int64_t unix_ms, std::span<const std::uint64_t> ids) {
    std::vector<std::uint8_t> time;
    // The cast keeps the bit pattern, so a time before 1970 survives as well; decode_payload casts
    // it back to signed.
    put_le(time, static_cast<std::uint64_t>(unix_ms), 8);
    return id_list_frames(FrameKind::Accepted, time, ids);
}

// Expects exactly one whole frame, neither shorter nor longer than its header says. The cheap
// header checks come first, then the checksum, and only then is the payload interpreted. The
// resulting size counts the 12 header bytes too, so offset plus size is where the next frame
// starts.
std::optional<ScannedFrame> decode_frame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFrameHeaderBytes) return std::nullopt;
    const auto length = header_length(bytes.data());
    if (!length || bytes.size() != kFrameHeaderBytes + *length) return std::nullopt;
    const auto payload = bytes.subspan(kFrameHeaderBytes);
    if (crc32(payload, crc32(bytes.subspan(4, 4))) != get_le(bytes.data() + 8, 4)) return std::nullopt;
    auto decoded = decode_payload(payload);
    if (decoded) decoded->size = static_cast<std::uint32_t>(bytes.size());
    return decoded;
}

RecordsFile::RecordsFile(std::filesystem::path path, int fd, bool writable, std::uint64_t size)
    : path_(std::move(path)), fd_(fd), writable_(writable), size_(size), allocated_(size) {}

RecordsFile::~RecordsFile() {
    // The room kept ahead for frames goes; a crash leaves it to the next load.
    if (writable_ && allocated_ > size_ && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0)
        [[maybe_unused]] const int synced = ::fdatasync(fd_);
    if (fd_ >= 0) ::close(fd_);
}

// The lock belongs to the open descriptor and lasts until the destructor closes it. It is taken
// before the header is read, and LOCK_NB makes a conflict an immediate error instead of a wait.
Result<std::unique_ptr<RecordsFile>> RecordsFile::open(std::filesystem::path path, bool writable, Lock lock) {
    // O_NONBLOCK: a FIFO put in the file's place must not hang the opener.
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return Error{fmt::format("cannot open {}: {}", path.string(), std::strerror(errno))};
    }
    // Callers build the message before this runs, so the errno in it is that of the failed call
    // and not of close.
    auto fail = [&](std::string message) -> Error {
        ::close(fd);
        return Error{std::move(message)};
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) return fail(fmt::format("cannot look at {}: {}", path.string(), std::strerror(errno)));
    // Tested on the opened descriptor rather than the path, so the answer holds for the very file
    // that is used afterwards.
    if (!S_ISREG(status.st_mode)) return fail(fmt::format("{} is not a regular file", path.string()));
    if (::flock(fd, (lock == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return fail(fmt::format("{} is in use by another program (a running server?)", path.string()));
        return fail(fmt::format("cannot lock {}: {}", path.string(), std::strerror(errno)));
    }
    std::uint8_t header[sizeof kHeader] = {};
    auto got = read_exactly(fd, header, sizeof header, 0);
    if (!got) return fail(fmt::format("cannot read {}: {}", path.string(), got.error()));
    if (!got.value() || !std::equal(std::begin(kHeader), std::end(kHeader), header))
        return fail(fmt::format("{} is not a records file (its header is wrong)", path.string()));
    // Reads and writes from here on block as on any regular file.
    ::fcntl(fd, F_SETFL, 0);
    return std::unique_ptr<RecordsFile>(
        new RecordsFile(std::move(path), fd, writable, static_cast<std::uint64_t>(status.st_size)));
}

// Takes frames from next() until it returns nothing. The target path never shows a half-written
// file: errors before the link remove the temporary file and leave the path as it was.
Status RecordsFile::create(const std::filesystem::path& path, const FrameSource& next) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling symbolic link also counts as existing.
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
        return Error{fmt::format("{} exists already", path.string())};
    std::filesystem::path temporary = path;
    temporary += fmt::format(".tmp.{}", ::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Error{fmt::format("cannot create {}: {}", temporary.string(), std::strerror(errno))};
    auto fail = [&](std::string message) -> Status {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Error{std::move(message)};
    };
    if (auto written = write_all(fd, kHeader, sizeof kHeader); !written)
        return fail(fmt::format("cannot write {}: {}", temporary.string(), written.error()));
    // Frames are small: they go out a megabyte at a time.
    std::vector<std::uint8_t> pending;
    for (;;) {
        auto frames = next();
        if (frames) pending.insert(pending.end(), frames->begin(), frames->end());
        // The second condition writes out the remainder once the source has run dry. A source that
        // gives nothing leaves a file with the header alone, which open accepts.
        if (pending.size() >= (1u << 20) || (!frames && !pending.empty())) {
            if (auto written = write_all(fd, pending.data(), pending.size()); !written)
                return fail(fmt::format("cannot write {}: {}", temporary.string(), written.error()));
            pending.clear();
        }
        if (!frames) break;
    }
    // The contents must be on disk before the name appears; otherwise a crash could leave the real
    // name on an incomplete file.
    if (::fsync(fd) != 0) return fail(fmt::format("cannot sync {}: {}", temporary.string(), std::strerror(errno)));
    // Does not go through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return Error{fmt::format("cannot write {}: {}", temporary.string(), std::strerror(errno))};
    }
    // link, not rename: should the file have appeared meanwhile, it is kept.
    if (::link(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int link_error = errno;
        ::unlink(temporary.c_str());
        return Error{fmt::format("cannot create {}: {}", path.string(), std::strerror(link_error))};
    }
    ::unlink(temporary.c_str());
    // The new name is an entry in the directory, which needs its own sync to survive a crash. A
    // bare file name has no parent path, hence the current directory.
    return sync_directory(path.has_parent_path() ? path.parent_path() : ".");
}

Status RecordsFile::create(const std::filesystem::path& path, std::span<const std::uint8_t> frames) {
    bool given = false;
    // Hands over the whole span on the first call and ends the sequence on the second.
    return create(path, [&]() -> std::optional<std::vector<std::uint8_t>> {
        if (given) return std::nullopt;
        given = true;
        return std::vector<std::uint8_t>(frames.begin(), frames.end());
    });
}

// Returns the good frames in file order with their offsets and sizes, the two values read_frame
// needs to fetch one again. Damage between frames is skipped and counted, not reported as an
// error.
Result<RecordsScan> RecordsFile::scan() const {
    RecordsScan out;
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        return Error{fmt::format("cannot look at {}: {}", path_.string(), std::strerror(errno))};
    const auto size = static_cast<std::uint64_t>(status.st_size);
    out.file_size = size;
    out.valid_end = sizeof kHeader;
    // The whole file in one read: it is read once at start, and a scan of
    // frames in memory is far simpler than one through a sliding window.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    auto got = read_exactly(fd_, bytes.data(), bytes.size(), 0);
    if (!got) return Error{fmt::format("cannot read {}: {}", path_.string(), got.error())};
    if (!got.value()) return Error{fmt::format("{} shrank while it was read", path_.string())};

    std::uint64_t offset = sizeof kHeader;
    std::uint64_t damage_from = 0;
    bool in_damage = false;
    while (offset + kFrameHeaderBytes <= size) {
        std::optional<ScannedFrame> frame;
        // The frame must fit in the file before its span is taken; a length that points past the
        // end is handled like any other damage.
        if (const auto length = header_length(&bytes[offset]);
            length && offset + kFrameHeaderBytes + *length <= size) {
            frame = decode_frame(std::span(bytes).subspan(offset, kFrameHeaderBytes + *length));
        }
        if (!frame) {
            // A tail a crash cut short, or damage: look for the next frame
            // from the next byte on.
            if (!in_damage) damage_from = offset;
            // damage_from stays at the first bad byte while the search goes through false hits, so
            // one damaged stretch is counted once and in full.
            in_damage = true;
            // Starting one byte further on guarantees progress: the magic at offset itself may be
            // intact although the frame is not, and would be found again forever. Without another
            // magic the offset becomes the file size and the loop ends.
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1);
            const auto next = std::search(from, bytes.end(), std::begin(kMagic), std::end(kMagic));
            offset = static_cast<std::uint64_t>(next - bytes.begin());
            continue;
        }
        // Counted only when a good frame follows. If the frame at 8 is damaged and the next good
        // one starts at 48, this adds 40. A bad tail is not added; it shows as the gap between
        // valid_end and file_size.
        if (in_damage) out.skipped_bytes += offset - damage_from;
        in_damage = false;
        frame->offset = offset;
        offset += frame->size;
        out.valid_end = offset;
        out.frames.push_back(std::move(*frame));
    }
    return out;
}

Status RecordsFile::cut(std::uint64_t valid_end) {
    if (!writable_) return Error{"the records file is open for reading only"};
    std::lock_guard lock(write_mutex_);
    if (::ftruncate(fd_, static_cast<off_t>(valid_end)) != 0 || ::fdatasync(fd_) != 0)
        return Error{fmt::format("cannot cut the unfinished end off {}: {}", path_.string(), std::strerror(errno))};
    // The next append starts right behind the last good frame, and with no room left it grows the
    // file again.
    size_ = allocated_ = valid_end;
    return Done{};
}

// Returns the offset of the first byte written, once the data is synced. The mutex covers the
// whole write, so two appends cannot pick the same offset.
Result<std::uint64_t> RecordsFile::append(std::span<const std::uint8_t> frames) {
    if (!writable_) return Error{"the records file is open for reading only"};
    std::lock_guard lock(write_mutex_);
    const std::uint64_t at = size_;
    Status written = Done{};
    // The file is grown a megabyte of zeros at a time, and frames are written
    // over them: a sync that changes no file length needs no journal commit,
    // only the data and one flush of the disk's cache. A reader takes the
    // zeros past the last frame for an unfinished tail.
    if (at + frames.size() > allocated_) {
        // Rounds up to a megabyte boundary strictly past the new end. Ending at byte 108 gives
        // 1,048,576; ending exactly there gives 2,097,152.
        const std::uint64_t room = (at + frames.size() + kRoomBytes) / kRoomBytes * kRoomBytes;
        static const std::vector<std::uint8_t> zeros(kRoomBytes, 0);
        for (std::uint64_t offset = allocated_; written && offset < room;) {
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kRoomBytes, room - offset));
            written = write_at(fd_, zeros.data(), count, offset);
            offset += count;
        }
        allocated_ = room;
    }
    if (written) written = write_at(fd_, frames.data(), frames.size(), at);
    if (written && ::fdatasync(fd_) != 0) written = Error{std::strerror(errno)};
    if (!written) {
        // Leave no partial frame for the next append to follow. Should the cut
        // fail too, a reader skips what is left (its checksum fails).
        if (::ftruncate(fd_, static_cast<off_t>(at)) == 0) [[maybe_unused]] auto synced = ::fdatasync(fd_);
        allocated_ = at;
        return Error{fmt::format("cannot write {}: {}", path_.string(), written.error())};
    }
    // Advanced only after the sync succeeded. After a failure it still marks the old end, so the
    // next append starts there again.
    size_ = at + frames.size();
    return at;
}

// offset and size are those of a whole frame, header included, as scan reports them. The checksum
// is verified again on each read, so damage that came after the scan is noticed.
Result<ScannedFrame> RecordsFile::read_frame(std::uint64_t offset, std::uint32_t size,
                                             std::vector<std::uint8_t>* record) const {
    std::vector<std::uint8_t> bytes(size);
    auto got = read_exactly(fd_, bytes.data(), bytes.size(), offset);
    if (!got) return Error{fmt::format("cannot read {}: {}", path_.string(), got.error())};
    auto frame = got.value() ? decode_frame(bytes) : std::nullopt;
    if (!frame) return Error{fmt::format("the frame at byte {} of {} is damaged", offset, path_.string())};
    frame->offset = offset;
    // The record is the tail of the frame, so its size alone locates it. For other kinds the
    // caller's vector is left untouched.
    if (record && frame->kind == FrameKind::Run) record->assign(bytes.end() - static_cast<std::ptrdiff_t>(frame->record_size), bytes.end());
    return std::move(*frame);
}

}  // namespace tolvane::leaderboard
