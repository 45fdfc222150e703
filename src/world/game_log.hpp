#pragma once
// What happened in the run, round by round, with the round as in-world time.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "world/message.hpp"

namespace tolvane::world {

struct LogEntry {
    std::uint64_t time = 0;
    Message message;
    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// The entries of a log, oldest first, read back as LogEntry values.
//
// The log is never trimmed, and a crafted run can fill it with millions of
// entries (beams strike corpses again and again), so it is kept packed: one
// 64-bit word per entry holds the message kind, the time as the step from the
// entry before, and the numbers and fighter kinds of the log messages. Any
// entry that does not fit (a custom name, an unusual number, another message)
// goes whole into a side list. Words live in fixed-size chunks, so the log
// grows without ever copying what it holds. A full chunk never changes again
// and is shared between copies, so a copy of a long log (a keyframe of a
// replay, a dungeon copy) costs the open chunk and the small indexes only.
class LogEntries {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = LogEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = LogEntry;

        const_iterator() = default;
        LogEntry operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        friend class LogEntries;
        const_iterator(const LogEntries* entries, std::size_t index, std::uint64_t previous_time)
            : entries_(entries), index_(index), previous_time_(previous_time) {}
        const LogEntries* entries_ = nullptr;
        std::size_t index_ = 0;
        std::uint64_t previous_time_ = 0;
    };

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    LogEntry operator[](std::size_t index) const;
    LogEntry back() const { return (*this)[count_ - 1]; }
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, count_, 0); }

    void push_back(std::uint64_t time, Message message);

    // The log as it stood when it held its first `count` entries (all of them
    // when count is larger); shares the full chunks with this log.
    LogEntries first(std::size_t count) const;

    // The packing is a function of the entries alone, so equal logs hold
    // equal words.
    friend bool operator==(const LogEntries& a, const LogEntries& b);

private:
    using Chunk = std::vector<std::uint64_t>;
    // Where every 1024th entry starts: the time before it, and how many
    // entries went to the side list before it.
    struct Checkpoint {
        std::uint64_t time = 0;
        std::size_t whole = 0;
        friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
    };

    std::uint64_t word(std::size_t index) const;
    LogEntry decode(std::uint64_t word, std::uint64_t previous_time) const;
    std::uint64_t time_of(std::uint64_t word, std::uint64_t previous_time) const;

    std::vector<std::shared_ptr<const Chunk>> full_;
    Chunk open_;  // the words after the full chunks, fewer than a chunk
    // So that one entry's time is found without summing the whole log.
    std::vector<Checkpoint> checkpoints_;
    std::vector<LogEntry> whole_;
    std::size_t count_ = 0;
    std::uint64_t last_time_ = 0;
};

struct GameLog {
    LogEntries entries;
    // A replay that only verifies a run (the server, `verify`) counts the
    // entries without keeping them.
    bool keep_entries = true;

    void push(std::uint64_t time, Message message);
    // Pushes the message `make()` returns; a log that only counts counts it
    // without making it (a replay that only verifies makes none at all).
    template <typename Make>
    void push_made(std::uint64_t time, Make&& make) {
        if (keep_entries) {
            entries.push_back(time, make());
        } else {
            ++counted_;
        }
    }
    // Every entry pushed, kept or only counted.
    std::size_t size() const { return keep_entries ? entries.size() : counted_; }
    // The log as it stood after its first `count` entries were pushed.
    GameLog first(std::size_t count) const;
    friend bool operator==(const GameLog&, const GameLog&) = default;

private:
    std::size_t counted_ = 0;
};

// " ::: 21XX-03-{day} T {hh}:{mm}:{ss} :::\n" for a round number.
std::string timestamp_text(std::uint64_t time);

}  // namespace tolvane::world
