#pragma once
// Reading a small file whose path came from outside (the command line, the
// working directory): only a regular file, and never more than the caller's
// limit, so that a device, a pipe or a huge file ends in an error at once
// instead of a hang or a read without end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.hpp"

namespace tolvane {

// The whole content of the regular file at `path` when it holds at most
// `limit` bytes. The open does not wait (a FIFO without a writer cannot hang
// it), the kind and size are taken from the opened descriptor, a file over the
// limit is refused before anything is read, and at most limit + 1 bytes are
// ever read (a file that grows meanwhile is refused too).
//
// The error is the reason alone, in plain words ("No such file or directory",
// "it is a directory, not a regular file", "it is 5000000 bytes, and at most
// 1000000 are accepted"): the caller says which file and what it was for.
Result<std::vector<std::uint8_t>> read_bounded_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace tolvane
