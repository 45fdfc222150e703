#pragma once
// The kept runs of the embedded store: one file per accepted run in a folder
// beside the CSV file, named by the run's position in the stored order
// ("00000041.run" is the record of the 42nd row).
//
// Records are made durable before the CSV line that makes them count: a record
// file whose position is at or past the number of rows is what a crash between
// the two left behind, never an accepted run, and is removed on load.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tolvane::leaderboard {

inline constexpr std::string_view kRunFolderName = "tolvane-runs";

class RunArchive {
public:
    explicit RunArchive(std::filesystem::path folder);

    // The folder beside a CSV file: "tolvane-runs" in the CSV file's directory.
    static std::filesystem::path folder_beside(const std::filesystem::path& csv_path);
    // "00000041.run" for position 41; wider positions simply take more digits.
    static std::string file_name(std::uint64_t position);

    const std::filesystem::path& folder() const { return folder_; }

    // Writes the records of positions first, first + 1, ... and makes them
    // durable (each file synced, then the folder once), creating the folder
    // on first use. Files are written in place: only a CSV line written after
    // this call makes a record count, and a file a crash cuts short lies past
    // the rows, where remove_orphans takes it away. All or nothing: on failure
    // the files this call wrote are removed again and the error is returned.
    Status write_batch(std::uint64_t first, std::span<const std::span<const std::uint8_t>> records);
    Status write(std::uint64_t position, std::span<const std::uint8_t> record);

    // Removes the records of positions first .. first + count - 1, for a batch
    // whose CSV lines could not be written.
    Status remove(std::uint64_t first, std::uint64_t count);

    // The kept record at `position`, or nothing when there is none (a row
    // stored before runs were kept). An error only for a file that exists but
    // cannot be read.
    Result<std::optional<std::vector<std::uint8_t>>> read(std::uint64_t position) const;

    // Called at load with the number of stored rows: removes every record at or
    // past it, and temporary files left by an interrupted write. Returns how
    // many files were removed.
    Result<std::uint64_t> remove_orphans(std::uint64_t row_count);

private:
    Status ensure_folder();

    std::filesystem::path folder_;
};

}  // namespace tolvane::leaderboard
