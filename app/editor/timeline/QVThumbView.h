#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

class QVImageView;
class QVThumbStripCache;
class QVVideoSource;
class QVVideoSourceReader;

// The strip of thumbnails inside a video clip cell. Only the slots of its visible part (plus one spare at each
// end) exist; their pictures come from a frame reader of the strip's own, made in the background at 1.5 times
// the slot size, kept in memory (QVThumbStripCache) and written as JPEG files under "Thumbs/<key>" in the image
// cache, named by media time to 0.1 s, so any later strip of the same file finds them without decoding.
// The reader's thread holds the strip's cache weakly; slot fills run on the main queue and find the strip
// through a guard that only the main thread reads. Owned by its Qt parent; main thread.
class QVThumbView : public QWidget {
public:
    static constexpr const char* kFetchMark = "fetchImageDataWithTimes";
    static constexpr double kReleaseSeconds = 10;  // a request still in progress after this is dropped
    static constexpr double kFallbackSeconds = 1.0;

    explicit QVThumbView(QWidget* parent = nullptr);
    ~QVThumbView() override;

    std::shared_ptr<QVVideoSource> source() const { return source_; }
    // Takes a video clip other than the current one (anything else is ignored), builds its reader and its disk
    // key, registers what is on disk and refreshes.
    void setSource(std::shared_ptr<QVVideoSource> source);
    double widthOfSeconds() const { return widthOfSeconds_; }
    void setWidthOfSeconds(double v);
    QSizeF thumbSize() const { return thumbSize_; }
    QString fileMD5String() const { return fileMD5String_; }

    // Lays the slots out for the visible part and shows what is known; state 3 also requests what is missing.
    void updateImageWithState(qint64 state);
    // Shows each slot's picture, or one up to 1.0 s earlier.
    void updateImageViewData();

    const QList<QVImageView*>& thumbViews() const { return thumbViews_; }
    QStringList imageTimeArray() const { return imageTimeArray_; }
    qint64 beginCount() const { return beginCount_; }
    std::shared_ptr<QVThumbStripCache> cache() const { return cache_; }
    std::shared_ptr<QVVideoSourceReader> sourceReader() const { return sourceReader_; }
    // The part of the strip that is visible, in its own coordinates (the whole strip unless set).
    void setVisibleRectForTesting(const QRectF& rect) { visibleOverride_ = rect; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Guard;
    void fetchImageDataWithTimes(const QStringList& times);
    QImage fetchImageWithTime(double mediaTime) const;
    QRectF visibleStripRect() const;

    std::shared_ptr<QVVideoSource> source_;
    double widthOfSeconds_ = 0;
    QSizeF thumbSize_;
    QList<QVImageView*> thumbViews_;
    QStringList imageTimeArray_;
    qint64 beginCount_ = 0;
    std::shared_ptr<QVVideoSourceReader> sourceReader_;
    QString fileMD5String_;
    std::shared_ptr<QVThumbStripCache> cache_;
    std::shared_ptr<Guard> guard_;
    std::optional<QRectF> visibleOverride_;
};
