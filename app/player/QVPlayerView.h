#pragma once

#include <cstdint>
#include <memory>

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "app/player/QVPlayerRenderView.h"

class QVPlayerView;
class QVProject;
class QVSource;
class QVVideoSourceReader;

// Receives the player view's relayed tick reports (main thread).
class QVPlayerViewDelegate {
public:
    virtual ~QVPlayerViewDelegate() = default;
    virtual void playerView(QVPlayerView* view, double time, bool isEnd) = 0;
};

// The view a player window embeds to play a file (made into a one-clip project of the project store) or a
// project: it places its surface (QVPlayerRenderView) fitted to the canvas or at a chosen scale, forwards
// playback to it and relays its tick reports. Owned by its Qt parent; the delegate is an observer the
// delegate's owner clears. Main thread only.
class QVPlayerView : public QWidget, public QVPlayerRenderViewDelegate {
public:
    explicit QVPlayerView(QWidget* parent = nullptr, QVPlayerRenderController::Options options = {});
    // A view of a new one-clip project of the file; without a clip (unreadable file) or a project (the store
    // cannot make its folder) `duration` is 0.
    static QVPlayerView* initWithFilePath(const QString& path, QWidget* parent = nullptr,
                                          QVPlayerRenderController::Options options = {});
    static QVPlayerView* initWithProject(std::shared_ptr<QVProject> project, QWidget* parent = nullptr,
                                         QVPlayerRenderController::Options options = {});
    // The same for a clip made off the main thread (QVSource::sourceWithFilePath on a worker): no probe here.
    static QVPlayerView* initWithClip(const QString& path, std::shared_ptr<QVSource> clip, QWidget* parent = nullptr,
                                      QVPlayerRenderController::Options options = {});
    // The one-clip project of a file, saved in the shared project store; null when the store cannot make it.
    static std::shared_ptr<QVProject> projectWithFilePath(const QString& path);
    // The one-clip project of a clip already made for the file (no clip: an empty project).
    static std::shared_ptr<QVProject> projectWithClip(const QString& path, std::shared_ptr<QVSource> clip);

    QVPlayerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVPlayerViewDelegate* delegate) { delegate_ = delegate; }
    QVPlayerRenderView* playerRenderView() const { return playerRenderView_; }

    std::shared_ptr<QVProject> project() const { return project_; }
    void setProject(std::shared_ptr<QVProject> project);

    void play() { playerRenderView_->play(); }
    void pause() { playerRenderView_->pause(); }
    void stop() { playerRenderView_->stop(); }
    void reset() { playerRenderView_->reset(); }
    void seekToTime(double time, int64_t state);
    double rate() const { return rate_; }
    void setRate(double rate);
    bool isRewind() const { return isRewind_; }
    void setIsRewind(bool rewind);
    double currentTime() const { return currentTime_; }
    double duration() const;
    int64_t playState() const { return playerRenderView_->playState(); }

    // Placement: `frame` (NaN ignored) becomes the geometry and the surface is fitted again (position type 2).
    void setFrame(QRectF frame);
    double scale() const { return scale_; }
    void setScale(double scale);
    int64_t postionType() const { return postionType_; }
    double updatePreviewWithPositionType(int64_t type);
    void updateFrameWithScale(double scale, int64_t type);
    // The surface's frame in the view for a canvas (W, H) in a view (w, h): type 2 fits it (aspect kept,
    // centred), 0 and 1 place it at `scale` centred (possibly larger than the view), others are empty. The
    // frame is centred, so it is the same with y up or down.
    static QRectF surfaceFrame(QSizeF canvas, QSizeF view, double scale, int64_t type);
    // The surface's frame as last placed (before rounding to whole pixels).
    QRectF surfaceFrame() const { return surfaceFrame_; }

    // The reader of the project's video clip, as the compositor's first layer holds it; null until a lookup
    // (made on a worker, so the compositor's queue never holds the main thread) has found it, and for
    // projects without one. Its picture times are atomics, read from any thread.
    std::shared_ptr<QVVideoSourceReader> videoReader();

    void playerRenderView(QVPlayerRenderView* view, double time, bool isEnd) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeF canvasSize() const;

    QVPlayerRenderView* playerRenderView_ = nullptr;
    QVPlayerViewDelegate* delegate_ = nullptr;
    std::shared_ptr<QVProject> project_;
    double rate_ = 1;
    bool isRewind_ = false;
    double currentTime_ = 0;
    double scale_ = 1;
    int64_t postionType_ = 2;
    QRectF surfaceFrame_;
    struct ReaderLookup;
    std::shared_ptr<ReaderLookup> readerLookup_;
};
