#pragma once

#include <atomic>

#include <QImage>
#include <QSize>
#include <QString>

#include "foundation/QVError.h"

// One picture of a file's video for a thumbnail, at the cost of one picture: the first key picture at or after
// a media time (the last key picture when none follows it) is the only packet handed to the decoder, the one
// picture it gives is converted once by libswscale from its decoded planes to RGB at the size shown, then
// turned as the stream's display matrix says. Stateless; any thread (each call opens the file on its own).
class QVThumbnailDecoder {
public:
    static inline const QString kErrorDomain = QStringLiteral("QVThumbnailDecoder");
    enum ErrorCode : qint64 {
        kNoVideo = 1,   // no video stream, or no decoder for it
        kNoPicture = 2, // no key picture that decodes
    };

    struct Picture {
        QImage image;            // at the size asked, turned; opaque
        double time = 0;     // the picture's presentation time, seconds from the stream's start
        int decodedPictures = 0; // pictures taken out of the decoder
        int scales = 0;          // libswscale conversions made
    };

    // `size` is the size of the coded picture once scaled (a quarter turn then swaps its sides, as the
    // reader's thumbnails do); an empty size gives the coded size.
    // `interrupted`, when given, ends the open and every read once it reads true.
    static QVResult<Picture> pictureAt(const QString& path, double mediaTime, const QSize& size,
                                       const std::atomic<bool>* interrupted = nullptr);
};
