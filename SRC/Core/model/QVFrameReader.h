#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QSize>

class QVSource;

// A reader of one clip's pictures at a render size, made by a QVFrameReaderProvider. Completions run on the
// thread that delivers the picture.
class QVFrameReader {
public:
    using PictureCompletion = std::function<void(std::optional<QImage>)>;
    static constexpr int kPictureTimeoutMs = 10000;

    virtual ~QVFrameReader() = default;
    // Makes the picture at one play time; hands it, or nothing (failure or `timeoutMs` passed), to `complete`
    // exactly once.
    virtual void generatePicture(double playTime, int timeoutMs, PictureCompletion complete) = 0;
};

// Makes the picture readers through which model objects ask for clip pictures. The render pipeline supplies
// the real one (QVSourceFrameReader::provider()); whoever asks the model for a picture passes it in. Holds
// only its function: any thread, and shared by its holders.
class QVFrameReaderProvider {
public:
    using Make = std::function<std::shared_ptr<QVFrameReader>(const std::shared_ptr<QVSource>& source,
                                                              const QSize& renderSize)>;
    explicit QVFrameReaderProvider(Make make) : make_(std::move(make)) {}

    // Null when no reader can be made for the clip.
    std::shared_ptr<QVFrameReader> makeReader(const std::shared_ptr<QVSource>& source, const QSize& renderSize) const
    {
        return make_ ? make_(source, renderSize) : nullptr;
    }

private:
    Make make_;
};
