/*
 * Keeps a fixed table of step names with their realtime instants. mark() appends to it until it is
 * full, and print() writes out the filled part without emptying it.
 */
#include "presentation/platform/startup_trace.hpp"

#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane::presentation::startup_trace {

namespace {

struct Mark {
    // Only the pointer is kept, so the text must still exist when print() runs, as a string
    // literal does.
    const char* step;
    std::int64_t nanoseconds;
};

// Only the main thread marks, and only during start-up.
std::array<Mark, 16> marks;
std::size_t mark_count = 0;

}  // namespace

void mark(const char* step) noexcept {
    if (mark_count == marks.size()) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    marks[mark_count++] = Mark{step, static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec};
}

void print(std::FILE* out) noexcept {
    for (std::size_t i = 0; i < mark_count; ++i) {
        std::fprintf(out, "startup %s %lld\n", marks[i].step, static_cast<long long>(marks[i].nanoseconds));
    }
    std::fflush(out);
}

}  // namespace tolvane::presentation::startup_trace
