/*
 * Prints the message by its explicit length, since a view need not end in NUL.
 */
#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace tolvane {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace tolvane
