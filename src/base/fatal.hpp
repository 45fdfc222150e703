#pragma once
// The one way the program stops on a state it cannot go on from: a message on
// standard error, then abort. Only for what valid data can never cause (an
// arithmetic guard, an empty list the rules always fill) and for renderer state
// a frame cannot be drawn without; everything else fails as a Result.
#include <string_view>

namespace tolvane {

[[noreturn]] void fatal(std::string_view message);

}  // namespace tolvane
