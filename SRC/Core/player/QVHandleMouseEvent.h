#pragma once

#include <QPointF>

// One left-button mouse event as the selection-frame gestures see it: the pointer in the handle layer's y-up
// coordinates (the gestures take it into the frame's own turned coordinates as the frame is at that moment),
// whether the event belongs to the frame's window, and the two modifier keys (Command is the Control key
// here). A plain value made by the view for each event.
struct QVHandleMouseEvent {
    QPointF layerLocation;
    bool inFrameWindow = true;
    bool commandKey = false;
    bool shiftKey = false;
};
