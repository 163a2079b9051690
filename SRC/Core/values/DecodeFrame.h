#pragma once

#include <cstdint>

#include "av/PixelBuffer.h"

// What a DecodeFrame record carries.
enum class DecodeFrameType : int32_t {
    SoundBlock = 0,   // a block of sound read in sequence
    PackedRGB = 1,    // packed RGB24 picture in `data`
    SoundFrame = 2,   // the sound of one decoded frame
    YUV420 = 3,       // planar YUV 4:2:0 in plane0..plane2 (the default)
    PixelBuffer = 4,  // a pixel buffer in `data`, handed out through the decoder's pixelBufferHook
    TwoPlanes = 5,    // Y and interleaved CbCr
};

// The record in which VideoDecode hands out a picture or a block of sound. Passed by value; the memory it
// points at is described by `ownsMemory` and `separatePlanes` and is given back with VideoDecode::releaseFrame.
// Planar 4:2:0 chroma planes hold ceil(height / 2) rows of ceil(width / 2) samples.
struct DecodeFrame {
    void* data = nullptr;
    // Pictures: byte size of `data` (packed RGB). Sound: sample frames per channel; -1 marks a failed read.
    int32_t dataSize = 0;
    double startTime = 0;  // media seconds of the picture (0 for sound)
    double time = 0;       // media seconds of the picture or the sound block
    double duration = 0;   // seconds
    int32_t width = 0;
    int32_t height = 0;
    DecodeFrameType type = DecodeFrameType::YUV420;
    uint8_t* plane0 = nullptr;
    uint8_t* plane1 = nullptr;
    uint8_t* plane2 = nullptr;
    int32_t lineSize0 = 0;
    int32_t lineSize1 = 0;
    int32_t lineSize2 = 0;
    // YES: the planes were allocated with av_malloc and belong to the record.
    bool ownsMemory = true;
    // YES: each plane is an allocation of its own; NO: one allocation starts at plane0 and holds all planes.
    bool separatePlanes = false;
    // A picture handed out without a copy: a reference to the decoded frame, or to the pooled frame a
    // conversion wrote (an AVFrame), which the planes point into. It belongs to the record (ownsMemory) and
    // releaseFrame drops it.
    void* frameRef = nullptr;
    float rotation = 0;  // degrees, clockwise as shown
    // Colour of the YUV samples as decoded: the stream's own matrix and range, never converted.
    ColorMatrix colorMatrix = ColorMatrix::BT601;
    bool fullRange = false;
};
