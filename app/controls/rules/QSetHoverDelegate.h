#pragma once

// Told when the pointer enters (true) or leaves (false) one of the title bar's buttons.
class QSetHoverDelegate {
public:
    virtual ~QSetHoverDelegate() = default;
    virtual void setButtonHover(bool hover) = 0;
};
