#pragma once
// What happened in a turn, told as plain facts for whoever shows the run. The
// rules write these only when given a list to write into; a replay passes
// none and builds nothing.
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace tolvane::world {

namespace event {
// A fighter took a step, whether or not it left its cell (a blow or a closed
// door keeps it in place). `slot` is its place in the fighter list and
// `count` the list's length, which together stagger the moves of one round.
struct Stepped {
    std::size_t slot = 0;
    std::size_t count = 0;
    std::int32_t from_x = 0;
    std::int32_t from_y = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    friend bool operator==(const Stepped&, const Stepped&) = default;
};
// A blow landed (`hit`, for `damage`) or missed the fighter in `target`.
struct Struck {
    std::size_t target = 0;
    std::int32_t damage = 0;
    bool hit = false;
    friend bool operator==(const Struck&, const Struck&) = default;
};
// A beam fired from the actor's cell: columns left..right of its row and rows
// top..bottom of its column, as offsets from the actor's cell.
struct BeamFired {
    std::size_t actor = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const BeamFired&, const BeamFired&) = default;
};
// A door opened, by a push or a picked lock.
struct DoorOpened {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool picked = false;
    friend bool operator==(const DoorOpened&, const DoorOpened&) = default;
};
// The fighter in `slot` was incapacitated.
struct Died {
    std::size_t slot = 0;
    friend bool operator==(const Died&, const Died&) = default;
};
}  // namespace event

using TurnEvent = std::variant<event::Stepped, event::Struck, event::BeamFired, event::DoorOpened, event::Died>;

// The events of one or more turns, in the order they happened.
using TurnEvents = std::vector<TurnEvent>;

}  // namespace tolvane::world
