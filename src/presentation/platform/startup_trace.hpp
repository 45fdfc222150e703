#pragma once
// Wall-clock instants of the start-up steps, for bench/startup.sh. Marking is
// a clock read into a fixed table, cheap enough to leave in every start; the
// table is printed only when the measurement asks for it, once the first frame
// is on screen, so that printing never delays a step being measured.
#include <cstdio>

namespace tolvane::presentation::startup_trace {

// Records the CLOCK_REALTIME instant at which `step` (a string literal) ended.
// Marks beyond the table's room are dropped.
void mark(const char* step) noexcept;

// Writes one line "startup <step> <nanoseconds since the epoch>" per mark, in
// the order they were made. The realtime clock lets the script compare the
// instants with the one it took just before starting the program.
void print(std::FILE* out) noexcept;

}  // namespace tolvane::presentation::startup_trace
