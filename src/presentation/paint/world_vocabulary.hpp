#pragma once
// The presentation layer draws the world as the view layer lays it out, and speaks both
// vocabularies: dungeons, levels, fighters, tiles, actions, log entries and catalogue texts, and
// the camera, sight, wall pieces and poses worked out from them, appear in almost every painter,
// view and screen. Rather than qualifying each of those dozens of names with `world::` or
// `view::`, every presentation header includes this one import, so that code inside
// tolvane::presentation names them as they are. Every other layer names them explicitly
// (`world::Dungeon`, `view::Camera`).

namespace tolvane::world {}
namespace tolvane::view {}

namespace tolvane::presentation {
using namespace world;
using namespace view;
}  // namespace tolvane::presentation
