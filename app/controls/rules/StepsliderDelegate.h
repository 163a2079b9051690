#pragma once

#include <QtGlobal>

// Receives the stepped slider's choice: its value (single precision, held to the range) and its dot index.
// Not owned by the slider; the owner clears the slider's delegate before the receiver goes away. Main thread.
class StepsliderDelegate {
public:
    virtual ~StepsliderDelegate() = default;
    virtual void currentSlectedValue(float value, qint64 selectedIndex) = 0;
};
