#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QSize>

class QVSource;

// A reader of one clip's pictures at a render size, supplied by the render pipeline through the factory.
// Completions run on the thread that delivers the picture.
class QVFrameReader {
public:
    using PictureCompletion = std::function<void(std::optional<QImage>)>;
    static constexpr int kPictureTimeoutMs = 10000;

    virtual ~QVFrameReader() = default;
    // Makes the picture at one play time; hands it, or nothing (failure or `timeoutMs` passed), to `complete`
    // exactly once.
    virtual void generatePicture(double playTime, int timeoutMs, PictureCompletion complete) = 0;

    using Factory = std::function<std::shared_ptr<QVFrameReader>(const std::shared_ptr<QVSource>& source,
                                                                 const QSize& renderSize)>;
    // The factory the render pipeline installs; none until then (pictures are then not made). Returns the
    // factory it replaces. Thread-safe.
    static Factory setFactory(Factory factory);
    static std::shared_ptr<QVFrameReader> makeReader(const std::shared_ptr<QVSource>& source, const QSize& renderSize);
};
