#pragma once
// The presentation layer draws the world and speaks its vocabulary: dungeons, levels, fighters,
// tiles, actions, log entries and catalogue texts appear in almost every painter, view and screen.
// Rather than qualifying each of those dozens of names with `world::`, every presentation header
// includes this one import, so that code inside tolvane::presentation names world things as they
// are. Every other layer names them explicitly (`world::Dungeon`).

namespace tolvane::world {}

namespace tolvane::presentation {
using namespace world;
}  // namespace tolvane::presentation
