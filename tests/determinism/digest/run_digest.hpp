#pragma once
// A run's replay written out as plain text, so that builds for different
// machines (compilers, processors, WebAssembly) can be compared line by line.
//
// The digest has three sections:
//
//   record SEED actions M
//   action 0 start round 1 depth 0 rng STATE log N text HASH fighters HASH
//   action 1 right round 2 ...                       (one line after each action)
//   ...
//   end
//   rng state STATE increment INCREMENT
//   round R ... fighter ... level ...               (the whole final state)
//   log
//   the whole log text, entry by entry, worded as `tolvane-tool log` words it
//
// "action N" is the state after the record's first N actions. Its text hash
// covers the log text added up to then and its fighters hash every field of
// every fighter and behaviour, so two builds part on the first line whose
// action changed anything differently, whatever it changed. Floats are
// written as their bit patterns, integers in decimal, generator words and
// hashes in 16 hex digits.
//
// Plain C++ on the world alone (no files, no platform headers), so that it
// builds wherever the world does.
#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"

namespace tolvane::determinism {

// Receives the digest in pieces as it is made, so that a long run is never
// held whole.
class DigestSink {
public:
    virtual ~DigestSink() = default;
    virtual void write(const std::string& text) = 0;
};

// Replays the record and writes its digest; fails (before writing anything)
// when the record cannot be decoded.
Status write_run_digest(std::span<const std::uint8_t> record, DigestSink& sink);

// The same, collected into one string.
Result<std::string> run_digest(std::span<const std::uint8_t> record);

// 64-bit FNV-1a, the hash the digest uses for text and fighters.
std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t size);
inline constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;

}  // namespace tolvane::determinism
