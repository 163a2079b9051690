#pragma once

#include <QByteArray>

#include "decode/QVFrame.h"

// A planar 4:2:0 picture with 8-bit samples: luma width x height bytes, each chroma plane
// ceil(width / 2) x ceil(height / 2). Type 2. A producer may refill the planes of a frame of the same size.
// Same ownership and threading as QVFrame.
class QVYUVFrame : public QVFrame {
public:
    QVYUVFrame() { setType(2); }

    // Drops the three planes.
    void manualRelease() override;

    const QByteArray& luma() const { return luma_; }
    void setLuma(const QByteArray& p) { luma_ = p; }
    const QByteArray& chromaB() const { return chromaB_; }
    void setChromaB(const QByteArray& p) { chromaB_ = p; }
    const QByteArray& chromaR() const { return chromaR_; }
    void setChromaR(const QByteArray& p) { chromaR_ = p; }

private:
    QByteArray luma_;
    QByteArray chromaB_;
    QByteArray chromaR_;
};
