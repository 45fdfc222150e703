#include "presentation/frame_hooks.hpp"

namespace tolvane {

void InputState::reset_frame_fields() {
    button_count = 0;
    text_input.clear();  // keeps its capacity: an idle frame allocates nothing
    wheel = 0;
    left_clicked = false;
    right_clicked = false;
    wants_hand_cursor = false;
    number_keys.fill(false);
}

}  // namespace tolvane
