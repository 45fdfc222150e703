#pragma once
// A drawing colour: red, green, blue and alpha bytes. The view's plain colour
// is already what SDL's draw calls take, so the painters use it as it is.
#include "view/colour.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

using view::Colour;

}  // namespace tolvane::presentation
