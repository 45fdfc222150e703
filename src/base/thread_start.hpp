#pragma once
// Starting a thread, which the system may refuse (too many threads, no
// memory), as a result like any other failure. The rule everywhere: work
// that can be done in the calling thread instead is done there when no thread
// is to be had; a service that cannot run without its threads does not start
// and says why.
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/result.hpp"

namespace tolvane {

template <typename Body>
Result<std::thread> start_thread(Body&& body) {
    try {
        return std::thread(std::forward<Body>(body));
    } catch (const std::system_error& error) {
        return Error{std::string("cannot start a thread: ") + error.what()};
    }
}

}  // namespace tolvane
