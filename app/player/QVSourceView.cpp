/*
 * Connects a clip's handle model to its selection frame and passes the model's gesture reports to
 * an optional delegate. The model holds the clip and the selection; this view repaints or places
 * itself again when they are changed through it.
 */
#include "app/player/QVSourceView.h"

QVSourceView::QVSourceView(QWidget* parent) : QVSourceView(std::make_unique<QVSourceViewModel>(), parent) {}

QVSourceView::QVSourceView(std::unique_ptr<QVSourceViewModel> model, QWidget* parent)
    : QVBaseSourceView(std::move(model), parent)
{
    // The parameter hides the accessor and has already been moved from, hence this->. The callback
    // captures the view, which owns the model.
    this->model().setReporter([this](QVSourceViewModel::Report kind, const std::shared_ptr<QVSource>& source,
                                     const std::shared_ptr<QVSource>& origin,
                                     qint64 state) { report(kind, source, origin, state); });
}

QVSourceViewModel& QVSourceView::model() const
{
    // The cast holds because both constructors hand the base a QVSourceViewModel or a subclass.
    return static_cast<QVSourceViewModel&>(QVBaseSourceView::model());
}

void QVSourceView::setHandleModelState(qint64 state)
{
    operateView().setHandleModelState(state);
    model().setHandleModelState(state);
    update();
}

void QVSourceView::report(QVSourceViewModel::Report kind, const std::shared_ptr<QVSource>& source,
                          const std::shared_ptr<QVSource>& origin, qint64 state)
{
    // Without a delegate the report is dropped; the model has already written the clip.
    if (!delegate_) return;
    switch (kind) {
    case QVSourceViewModel::Report::Select: delegate_->sourceViewDidSelectSource(this, source, state); break;
    case QVSourceViewModel::Report::Move: delegate_->sourceViewMoveSource(this, source, origin, state); break;
    case QVSourceViewModel::Report::Scale: delegate_->sourceViewScaleSource(this, source, origin, state); break;
    case QVSourceViewModel::Report::Rotate: delegate_->sourceViewRotateSource(this, source, origin, state); break;
    }
}

void QVSourceView::setSelected(bool selected)
{
    model().setSelected(selected);
    placeFromModel();
}
