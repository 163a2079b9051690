/*
 * Keeps the handle views of the clips in step with the time, the tracks and the selection, and
 * passes their reports to the delegate. reloadData collects the video tracks and drops the old
 * views; updateSourceViewWithTime then creates, shows, updates or takes down a view per clip. The
 * cache array owns no less than the visible one: a view that is taken down leaves the visible
 * array but stays cached for its return. The selection is kept as clips, not views, so it outlasts
 * a hidden view or a reload.
 */
#include "app/player/QVPlayerHandleView.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include "app/player/QVAssetHandleView.h"
#include "app/player/QVMosaicHandleView.h"
#include "app/player/QVStickerHandleView.h"
#include "app/player/QVTextHandleView.h"
#include "model/QVCropFilter.h"
#include "model/QVProject.h"
#include "model/QVRenderParameter.h"

namespace {

// The plain view that holds the handle views; a press on it (outside every handle) goes to the layer.
class SourceContentView : public QWidget {
public:
    SourceContentView(QVPlayerHandleView* layer) : QWidget(layer), layer_(layer)
    {
        // The view paints no background of its own, so the picture below stays visible between the
        // handles.
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) layer_->layerMouseDown();
        event->accept();
    }

private:
    QVPlayerHandleView* layer_;
};

std::shared_ptr<QVCropFilter> cropFilterOf(const std::shared_ptr<QVSource>& source)
{
    // A clip without render parameters, like no clip at all, gives a null crop filter.
    if (!source) return nullptr;
    const auto render = source->renderParameter();
    return render ? render->cropFilter() : nullptr;
}

} // namespace

QVPlayerHandleView::QVPlayerHandleView(QWidget* parent) : QVPlayerHandleView(QRectF(), parent) {}

QVPlayerHandleView::QVPlayerHandleView(QRectF frame, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    if (frame.isValid()) setGeometry(frame.toRect());
    sourceContentView_ = new SourceContentView(this);
    sourceContentView_->setGeometry(rect());
}

QVPlayerHandleView::~QVPlayerHandleView()
{
    // The views are child widgets and are deleted by the QWidget base after this class's members
    // are gone, so they must not call back by then.
    for (QVSourceView* view : cacheSourceViewArray_) view->setDelegate(nullptr);
}

void QVPlayerHandleView::setProject(std::shared_ptr<QVProject> project)
{
    project_ = std::move(project);
    // Without a project the last scale is kept.
    scale_ = project_ ? static_cast<double>(project_->scale()) : scale_;
    reloadData();
}

void QVPlayerHandleView::setFrame(QRectF frame)
{
    setGeometry(frame.toRect());
    // Qt holds back the resize event of a hidden widget until it is shown, so the content view is
    // sized here directly as well.
    sourceContentView_->setGeometry(rect());
    refresh();
}

void QVPlayerHandleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sourceContentView_->setGeometry(rect());
}

void QVPlayerHandleView::setScale(double scale)
{
    scale_ = scale;
    refresh();
}

void QVPlayerHandleView::setPreviewRect(QRectF rect)
{
    previewRect_ = rect;
    refresh();
}

void QVPlayerHandleView::setEditHandleModelState(qint64 state)
{
    editHandleModelState_ = state;
    // The loop covers the cache, not only the visible views, so a hidden view comes back with the
    // current state. Views made later get it when they are created.
    for (QVSourceView* view : cacheSourceViewArray_) view->setHandleModelState(state);
}

void QVPlayerHandleView::seekToTime(double time, qint64)
{
    currentTime_ = time;
    refresh();
}

QVSourceView* QVPlayerHandleView::makeSourceView(const QVSource& source, QWidget* parent)
{
    switch (QVSourceViewModel::handleKindForSource(source.sourceType(), source.subType())) {
    case QVSourceViewModel::HandleKind::Asset: return new QVAssetHandleView(parent);
    case QVSourceViewModel::HandleKind::Sticker: return new QVStickerHandleView(parent);
    case QVSourceViewModel::HandleKind::Text: return new QVTextHandleView(parent);
    case QVSourceViewModel::HandleKind::Mosaic: return new QVMosaicHandleView(parent);
    // A clip of this kind gets no handle; the caller skips it when it sees the null result.
    case QVSourceViewModel::HandleKind::None: break;
    }
    return nullptr;
}

void QVPlayerHandleView::reloadData()
{
    dataArray_.clear();
    visibleSourceViewArray_.clear();
    // The exchange empties the cache before the first view is touched, so nothing called from the
    // loop can find a view that is on its way out.
    for (QVSourceView* view : std::exchange(cacheSourceViewArray_, {})) {
        view->setDelegate(nullptr);
        // deleteLater keeps the view alive until control returns to the event loop, which matters
        // when a reload starts inside one of the view's own handlers. Its delegate and its monitor
        // therefore go at once, or it would still report gestures in the meantime.
        view->_removeMonitor();
        view->hide();
        view->deleteLater();
    }
    QList<QVTrackLayerModel> group;
    if (project_) {
        for (const auto& track : project_->tracks())
            if (track && track->trackType() == QVTrackItem::kTrackTypeVideo) group.append({track, track->sources()});
    }
    // One group is added even without a project; it is then empty and the update has nothing to
    // walk.
    dataArray_.append(group);
    refresh();
}

QVSourceView* QVPlayerHandleView::visibleViewForSource(const QVSource* source) const
{
    for (QVSourceView* view : visibleSourceViewArray_)
        if (view->source().get() == source) return view;
    return nullptr;
}

bool QVPlayerHandleView::isSelected(const QVSource* source) const
{
    for (const auto& s : multiSelectSourceArray_)
        if (s.get() == source) return true;
    return false;
}

void QVPlayerHandleView::showView(QVSourceView* view)
{
    // A view is raised when it appears, so the clip shown last lies on top and gets the press
    // where handles overlap.
    view->raise();
    view->show();
    view->_addMonitor();
    visibleSourceViewArray_.append(view);
}

void QVPlayerHandleView::takeDown(const QVSource* source)
{
    // Walking backwards keeps the remaining indices valid after removeAt. The view stays in the
    // cache array, so it can be shown again without being rebuilt.
    for (qsizetype i = visibleSourceViewArray_.size() - 1; i >= 0; --i) {
        QVSourceView* view = visibleSourceViewArray_[i];
        if (view->source().get() != source) continue;
        view->hide();
        view->_removeMonitor();
        visibleSourceViewArray_.removeAt(i);
    }
}

// Brings the views in line with time t. A clip on a hidden track or not visible at t loses its
// view; the others either update the view they have or get one from the cache or newly made. For
// example, a clip that is visible at one seek, gone at the next and back at the third is made
// once, taken down, then found again in the cache with its source still set.
void QVPlayerHandleView::updateSourceViewWithTime(double t)
{
    const float scale = static_cast<float>(scale_);
    for (const auto& group : dataArray_) {
        for (const auto& model : group) {
            if (!model.trackItem || !model.trackItem->isVisible()) {
                for (const auto& source : model.sources) takeDown(source.get());
                continue;
            }
            for (const auto& source : model.sources) {
                if (!source) continue;
                if (!QVSourceViewModel::isSourceVisibleAtTime(*source, t)) {
                    takeDown(source.get());
                    continue;
                }
                QVSourceView* view = visibleViewForSource(source.get());
                if (view) {
                    // The model's scale is compared as a float, like the value passed in, so an
                    // unchanged scale does not set it again.
                    if (view->model().scale() != scale) view->setScale(scale);
                    view->updateWithTime(t);
                } else {
                    // A clip that comes back takes its cached view again.
                    for (QVSourceView* cached : cacheSourceViewArray_)
                        if (cached->source() == source) view = cached;
                    const bool made = !view;
                    if (made) {
                        view = makeSourceView(*source, sourceContentView_);
                        // Nothing was added to either array, so the next update simply tries this
                        // clip again.
                        if (!view) continue;
                        // A new view gets its delegate, clip, scale and edit state before it is
                        // cached and shown. A cached one already has all of these but perhaps an
                        // old scale, which is why the other branch checks only that.
                        view->setDelegate(this);
                        view->setSource(source);
                        view->setScale(scale);
                        view->setHandleModelState(editHandleModelState_);
                        cacheSourceViewArray_.append(view);
                    } else if (view->model().scale() != scale) {
                        view->setScale(scale);
                    }
                    showView(view);
                    // The time goes in before the preview rectangle, in the same order as for a
                    // view that was already visible.
                    view->updateWithTime(t);
                    view->setPreviewRect(previewRect_);
                    view->setSelected(isSelected(source.get()));
                    // Preview rectangle and selection are already set for this view, so the shared
                    // steps below are left out.
                    continue;
                }
                view->setPreviewRect(previewRect_);
                const bool selected = isSelected(source.get());
                // A visible view is told about its selection only when it changes, while a
                // returning one is told each time, since the selection may have changed while it
                // was hidden.
                if (view->selected() != selected) view->setSelected(selected);
            }
        }
    }
}

void QVPlayerHandleView::selectView(QVSourceView* view)
{
    // A null view, or one without a clip, leaves the selection empty.
    multiSelectSourceArray_.clear();
    if (view && view->source()) multiSelectSourceArray_.append(view->source());
    refresh();
}

void QVPlayerHandleView::selectSources(const QVSourceList& sources)
{
    multiSelectSourceArray_.clear();
    // Null entries are dropped here, so the code that reads the list can rely on real clips.
    for (const auto& s : sources)
        if (s) multiSelectSourceArray_.append(s);
    refresh();
}

void QVPlayerHandleView::cancelAllSelect()
{
    multiSelectSourceArray_.clear();
    refresh();
}

void QVPlayerHandleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) layerMouseDown();
    event->accept();
}

void QVPlayerHandleView::layerMouseDown()
{
    // The selection is emptied before the report, so a delegate that reads it back finds it
    // already cleared. The report itself carries a null list and state 3.
    cancelAllSelect();
    if (delegate_) delegate_->playerHandleViewDidSelectSources(this, nullptr, 3);
}

void QVPlayerHandleView::sourceViewDidSelectSource(QVSourceView* view, const std::shared_ptr<QVSource>&,
                                                   qint64 state)
{
    // In edit state 0 a press on a handle neither selects nor reports.
    if (editHandleModelState_ == 0) return;
    // State 1 replaces the selection with this clip first, so the list sent below already holds
    // it. Other states report the selection as it stands.
    if (state == 1) selectView(view);
    if (delegate_) {
        // The delegate gets a pointer to a local copy, which stays valid and unchanged even if it
        // alters the selection during the call.
        const QVSourceList selected = multiSelectSourceArray_;
        delegate_->playerHandleViewDidSelectSources(this, &selected, state);
    }
}

void QVPlayerHandleView::cropReport(const std::shared_ptr<QVSource>& source, const std::shared_ptr<QVSource>& origin,
                                    qint64 state)
{
    // The crop filter of origin goes before that of source; either can be null.
    if (delegate_) delegate_->playerHandleViewCropRectChange(this, source, cropFilterOf(origin), cropFilterOf(source),
                                                              state);
}

void QVPlayerHandleView::sourceViewMoveSource(QVSourceView*, const std::shared_ptr<QVSource>& source,
                                              const std::shared_ptr<QVSource>& origin, qint64 state)
{
    // The edit state picks the meaning of one and the same drag: 2 reports a move together with
    // the selected clips, 3 reports a crop change, and other states drop it.
    if (editHandleModelState_ == 2) {
        if (delegate_) {
            const QVSourceList selected = multiSelectSourceArray_;
            delegate_->playerHandleViewMoveSource(this, source, selected, origin, state);
        }
    } else if (editHandleModelState_ == 3) {
        cropReport(source, origin, state);
    }
}

void QVPlayerHandleView::sourceViewScaleSource(QVSourceView*, const std::shared_ptr<QVSource>& source,
                                               const std::shared_ptr<QVSource>& origin, qint64 state)
{
    // Routed by edit state like a move, but the report names only the scaled clip, without the
    // selection.
    if (editHandleModelState_ == 2) {
        if (delegate_) delegate_->playerHandleViewScaleSource(this, source, origin, state);
    } else if (editHandleModelState_ == 3) {
        cropReport(source, origin, state);
    }
}

void QVPlayerHandleView::sourceViewRotateSource(QVSourceView*, const std::shared_ptr<QVSource>& source,
                                                const std::shared_ptr<QVSource>& origin, qint64 state)
{
    // Rotation does not look at the edit state and is reported whenever there is a delegate.
    if (delegate_) delegate_->playerHandleViewRotateSource(this, source, origin, state);
}
