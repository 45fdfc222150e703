#pragma once
// The run of text the painters draw is the view's: the view words and styles
// texts, the text painter only lays them out in pixels.
#include "presentation/paint/colour.hpp"
#include "view/text_segment.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

using view::Face;
using view::TextSegment;

}  // namespace tolvane::presentation
