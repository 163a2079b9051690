#pragma once

#include <QRectF>

#include "controls/rules/OverlayDragType.h"

class QDottedOverlayView;

// Receives the crop selection overlay's selection: its frame in the overlay's y-up coordinates, in points, with
// the phase. Not owned by the overlay; the owner clears the overlay's delegate before the receiver goes away.
// Main thread.
class QOverlayCordinateSelectDelegate {
public:
    virtual ~QOverlayCordinateSelectDelegate() = default;
    virtual void overlayView(QDottedOverlayView* overlay, const QRectF& selectedRect, OverlayDragType dragType) = 0;
};
