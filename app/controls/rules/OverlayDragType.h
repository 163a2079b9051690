#pragma once

#include <QtGlobal>

// The phase of a selection change that an overlay reports to its delegate.
enum class OverlayDragType : quint64 {
    Press = 1,   // a press began; the rectangle is the selection as it was
    Step = 2,    // the selection changed during a drag
    Settled = 3, // the drag ended, or the selection was reset or edited numerically
};
