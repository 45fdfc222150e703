#pragma once
// Builds the four levels of a run from the dungeon's generator. Every draw, in
// its order, including those whose result is thrown away, is part of the run.
#include <cstdint>
#include <optional>
#include <vector>

#include "world/level.hpp"
#include "world/rng.hpp"

namespace tolvane::world {

constexpr int kLevelCount = 4;

std::vector<Level> generate_levels(Rng& rng);

// Writes the room and its wall ring into the level's tiles when it fits.
bool carve_room(Level& level, const Room& room);

// Looks for shared walls with `rooms` and places doors; a dry run only answers
// whether the candidate could be connected.
bool connect_room(Rng& rng, Level& level, const std::vector<Room>& rooms, const Room& candidate,
                  TileKind door_kind, std::uint32_t lock, bool dry_run, bool first_only);

// One attempt to add a room next to a random one of `rooms`.
std::optional<Room> try_add_room(Rng& rng, Level& level, const std::vector<Room>& rooms,
                                 TileKind door_kind, std::uint32_t lock, bool first_only);

}  // namespace tolvane::world
