/*
 * A lone modifier's press flips its flag on; an event with neither bit set, such as its release,
 * clears both.
 */
#include "Core/editor/timeline/QVTrackTableModifierState.h"

void QVTrackTableModifierState::flagsChanged(quint64 flags) {
    if (keyCount_ != 0) {
        holdCommand_ = holdShift_ = false;
    } else if (flags & kCommandFlag) {
        holdCommand_ = !holdCommand_;
    } else if (flags & kShiftFlag) {
        holdShift_ = !holdShift_;
    } else {
        holdCommand_ = holdShift_ = false;
    }
}
