#pragma once

#include <QPointF>

// One left-button mouse event as the selection-frame gestures see it: the pointer in the frame's own turned,
// y-up coordinates (the view's `localPositionForEvent`), whether the event belongs to the frame's window, and
// the two modifier keys (Command is the Control key here). A plain value made by the view for each event.
struct QVHandleMouseEvent {
    QPointF location;
    bool inFrameWindow = true;
    bool commandKey = false;
    bool shiftKey = false;
};
