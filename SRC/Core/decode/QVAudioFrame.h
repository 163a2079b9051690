#pragma once

#include <QByteArray>

#include "decode/QVFrame.h"

// A frame of sound: `samples` holds the bytes behind data() when isAutoRelease is YES. Producers set type 1.
// Same ownership and threading as QVFrame.
class QVAudioFrame : public QVFrame {
public:
    const QByteArray& samples() const { return samples_; }
    void setSamples(const QByteArray& s) { samples_ = s; }

private:
    QByteArray samples_;
};
