#pragma once

#include <memory>

#include "Core/player/QVSourceViewModel.h"
#include "app/player/QVBaseSourceView.h"

class QVSource;
class QVSourceView;

// Receives a clip handle's gesture reports (main thread), each after the handle wrote the clip: the clip,
// its copy taken when the gesture began (`originSource`) and the state (1 began, 2 changed, 3 ended). Every
// report is optional: the default does nothing.
class QVSourceViewDelegate {
public:
    virtual ~QVSourceViewDelegate() = default;
    virtual void sourceViewDidSelectSource(QVSourceView*, const std::shared_ptr<QVSource>&, qint64) {}
    virtual void sourceViewMoveSource(QVSourceView*, const std::shared_ptr<QVSource>&,
                                      const std::shared_ptr<QVSource>&, qint64)
    {
    }
    virtual void sourceViewScaleSource(QVSourceView*, const std::shared_ptr<QVSource>&,
                                       const std::shared_ptr<QVSource>&, qint64)
    {
    }
    virtual void sourceViewRotateSource(QVSourceView*, const std::shared_ptr<QVSource>&,
                                        const std::shared_ptr<QVSource>&, qint64)
    {
    }
};

// The on-canvas handle of one clip: the selection frame widget (QVBaseSourceView) over the handle model
// QVSourceViewModel, which reads the clip's placement at the current time and writes the gestures into the
// clip. The handle layer makes one of the clip-type subclasses per visible clip. Owned by its Qt parent (the
// layer's content view); the delegate is an observer the layer clears. Main thread only.
class QVSourceView : public QVBaseSourceView {
public:
    explicit QVSourceView(QWidget* parent = nullptr);
    // With a model of a clip-type subclass; the view owns it.
    QVSourceView(std::unique_ptr<QVSourceViewModel> model, QWidget* parent);

    QVSourceViewModel& model() const;

    QVSourceViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVSourceViewDelegate* delegate) { delegate_ = delegate; }

    const std::shared_ptr<QVSource>& source() const { return model().source(); }
    void setSource(std::shared_ptr<QVSource> source) { model().setSource(std::move(source)); }
    std::shared_ptr<QVSource> originSource() const { return model().originSource(); }
    qint64 handleState() const { return model().handleState(); }
    qint64 handleModelState() const { return model().handleModelState(); }
    // Also tells the overlay (crop brackets in state 3).
    void setHandleModelState(qint64 state);
    double currentTime() const { return model().currentTime(); }
    void setCurrentTime(double time) { model().setCurrentTime(time); }
    void updateWithTime(double time) { model().updateWithTime(time); }
    void setScale(float scale) { model().setScale(scale); }
    void setPreviewRect(const QRectF& rect) { model().setPreviewRect(rect); }
    bool selected() const { return model().selected(); }
    // The frame shows or hides its handles at once.
    void setSelected(bool selected);
    void updateSource() { model().update(); }

private:
    void report(QVSourceViewModel::Report kind, const std::shared_ptr<QVSource>& source,
                const std::shared_ptr<QVSource>& origin, qint64 state);

    QVSourceViewDelegate* delegate_ = nullptr;
};
