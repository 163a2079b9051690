#pragma once

#include <QtGlobal>

// The Command (Ctrl) and Shift state of a track table as key and modifier events arrive: a press of an ordinary
// key counts up and its release down (never below 0); while an ordinary key is held a modifier change clears
// both flags, else the Command flag flips Command, else the Shift flag flips Shift, else both clear. The
// application losing focus clears everything, as modifier releases outside its windows are never seen.
// Plain value; main thread.
class QVTrackTableModifierState {
public:
    static constexpr quint64 kCommandFlag = 0x100000;
    static constexpr quint64 kShiftFlag = 0x20000;

    void keyDown() { ++keyCount_; }
    void keyUp() {
        if (keyCount_ > 0) --keyCount_;
    }
    void flagsChanged(quint64 flags);
    void reset() {
        keyCount_ = 0;
        holdCommand_ = holdShift_ = false;
    }

    bool holdCommand() const { return holdCommand_; }
    bool holdShift() const { return holdShift_; }
    qint32 keyCount() const { return keyCount_; }

private:
    bool holdCommand_ = false;
    bool holdShift_ = false;
    qint32 keyCount_ = 0;
};
