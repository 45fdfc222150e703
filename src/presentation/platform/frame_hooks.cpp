/*
 * Clears the input that lasts one frame and cancels digit shortcuts already used as typing.
 */
#include "presentation/platform/frame_hooks.hpp"

namespace tolvane::presentation {

void InputState::reset_frame_fields() {
    button_count = 0;
    text_input.clear();  // keeps its capacity: an idle frame allocates nothing
    wheel = 0;
    left_clicked = false;
    right_clicked = false;
    wants_hand_cursor = false;
    number_keys.fill(false);
    text_key.reset();
    typing_releases.fill(false);
}

void InputState::swallow_number_key(std::size_t index) {
    if (index >= number_keys.size()) return;
    if (number_keys[index] && typing_releases[index]) {
        number_keys[index] = false;
    } else {
        // The release that ends this press is still to come, so the mark must outlive
        // reset_frame_fields.
        swallowed_releases[index] = true;
    }
}

}  // namespace tolvane::presentation
