#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

class QVImageView;
class QVThumbStripCache;
class QVThumbStripLoader;
class QVVideoSource;

// The strip of thumbnails inside a video clip cell. Only the slots of its visible part (plus one spare at each
// end) exist, and only they ask for pictures; the pictures come from the shared source of the clip's file, made
// in the background at 1.5 times the slot size by the file's one reader, kept in memory and written as JPEG files
// under "Thumbs/<key>" in the image cache, named by media time to 0.1 s, so every strip of the file, now or
// later, finds them without decoding (QVThumbStripLoader, QVThumbFileSource).
// Slot fills run on the main queue while the strip lives. The visible part is worked out from the geometry of
// the strip and its ancestors (a strip laid out while hidden still knows it), and the strip refreshes whenever
// it is shown; when a request's pictures have arrived and slots still miss theirs (the strip scrolled or grew
// meanwhile), it asks once more. Owned by its Qt parent; main thread.
class QVThumbView : public QWidget {
public:
    static constexpr double kFallbackSeconds = 1.0;  // an earlier picture up to this far back stands in

    explicit QVThumbView(QWidget* parent = nullptr);
    ~QVThumbView() override;

    std::shared_ptr<QVVideoSource> source() const { return source_; }
    // Takes a video clip other than the current one (anything else is ignored), builds its reader and its disk
    // key, registers what is on disk and refreshes.
    void setSource(std::shared_ptr<QVVideoSource> source);
    double widthOfSeconds() const { return widthOfSeconds_; }
    // Refreshes with state 3 unless `refresh` is NO (an owner that lays the strip out right after).
    void setWidthOfSeconds(double v, bool refresh = true);
    QSizeF thumbSize() const { return thumbSize_; }
    QString fileMD5String() const;

    // Lays the slots out for the visible part and shows what is known; state 3 also requests what is missing.
    void updateImageWithState(qint64 state);
    // Shows each slot's picture, or one up to 1.0 s earlier.
    void updateImageViewData();

    const QList<QVImageView*>& thumbViews() const { return thumbViews_; }
    QStringList imageTimeArray() const { return imageTimeArray_; }
    qint64 beginCount() const { return beginCount_; }
    std::shared_ptr<QVThumbStripCache> cache() const;
    // Pictures of the strip's file are waiting or being made.
    bool isLoading() const;
    // The part of the strip that is visible, in its own coordinates (the whole strip unless set).
    void setVisibleRectForTesting(const QRectF& rect) { visibleOverride_ = rect; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QRectF visibleStripRect() const;
    // A new height gives new slots: the slot size and the reader's picture size follow it.
    void updateThumbSize();
    // After pictures arrived: a state-3 refresh on the next turn of the main loop when visible slots inside
    // the clip miss their pictures and no request is in progress.
    void requestMissingLater();
    bool hasMissingSlots() const;

    std::shared_ptr<QVVideoSource> source_;
    double widthOfSeconds_ = 0;
    QSizeF thumbSize_;
    QList<QVImageView*> thumbViews_;
    QStringList imageTimeArray_;
    qint64 beginCount_ = 0;
    std::unique_ptr<QVThumbStripLoader> loader_;
    std::optional<QRectF> visibleOverride_;
    bool requestScheduled_ = false;
};
