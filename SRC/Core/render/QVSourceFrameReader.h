#pragma once

// The model's picture reader (QVFrameReader): one picture of a video clip at a play time, at a render size, for
// task and clip thumbnails. A clip of constant forward speed gets the first key picture at or after its media
// time, decoded alone and scaled once (QVThumbnailDecoder); a speed curve or a reversed clip goes through the
// video reader's thumbnails, which map its time.

#include <memory>

#include <QSize>

#include "model/QVFrameReader.h"

class QVSource;
struct QVClipSnapshot;

// Made on the thread that owns the clip (it takes the clip's snapshot there); the clip's file is opened on a
// worker when the picture is asked for, so the caller never waits on the file.
class QVSourceFrameReader final : public QVFrameReader {
public:
    // Decoding threads of the reader of one picture (its callers ask for the first). Frame threads each hold
    // a picture of their own and speed up runs of pictures, not one: more would only make a 4K file's reader
    // hold hundreds of MB beside the conversion that starts as its task's thumbnail is made. Thumbnails of
    // several files are made side by side instead.
    static constexpr int kDecodeThreads = 1;

    // Null for a clip that is not a video clip or for an empty size.
    static std::shared_ptr<QVSourceFrameReader> make(const std::shared_ptr<QVSource>& source, const QSize& renderSize);
    // The model's reader provider over make(), for whoever asks model objects for pictures. One shared
    // instance; it holds no state.
    static std::shared_ptr<const QVFrameReaderProvider> provider();

    // Hands the picture, or nothing on an error or after `timeoutMs`, to `complete` exactly once, on a worker
    // or the device's completion thread.
    void generatePicture(double playTime, int timeoutMs, PictureCompletion complete) override;

private:
    std::shared_ptr<const QVClipSnapshot> clip_;
    QSize renderSize_;
};
