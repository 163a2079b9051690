#pragma once

#include <QString>

class QPostitionSetView;

// Receives every change of a position stepper field: the field (whose `rectIndex` names the coordinate) and the new
// value as text, typed text exactly as typed. Not owned by the field; the owner clears the field's delegate
// before the receiver goes away. Main thread.
class CutPostionCountingDelegate {
public:
    virtual ~CutPostionCountingDelegate() = default;
    virtual void CutPostionActionView(QPostitionSetView* view, const QString& completeValue) = 0;
};
