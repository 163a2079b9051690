/*
 * Shows a player controller's picture in a widget and passes its play ticks to a delegate. The
 * constructor creates the controller at the widget's size, wraps its display view in a child that
 * fills the widget, then installs the tick report. The destructor removes that report before
 * tearing the controller down.
 */
#include "app/player/QVPlayerRenderView.h"

#include <cmath>

#include <QResizeEvent>

#include "app/player/QVMetalImageViewWidget.h"
#include "metal/QVMetalImageView.h"

QVPlayerRenderView::QVPlayerRenderView(QWidget* parent, QVPlayerRenderController::Options options)
    : QVPlayerRenderView(QRectF(), parent, std::move(options))
{
}

QVPlayerRenderView::QVPlayerRenderView(QRectF frame, QWidget* parent, QVPlayerRenderController::Options options)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (frame.isValid()) setGeometry(frame.toRect());
    controller_ = QVPlayerRenderController::create(QSizeF(size()), std::move(options));
    metalView_ = new QVMetalImageViewWidget(controller_->metalView(), this);
    metalView_->setGeometry(rect());
    // The controller is shared and may outlive this widget, so the report checks the watch before
    // touching the captured pointer. delegate_ is read at each tick, so a delegate set later is
    // still reached.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    controller_->setPlayReport([this, alive](double time, bool isEnd) {
        if (!alive.expired() && delegate_) delegate_->playerRenderView(this, time, isEnd);
    });
}

QVPlayerRenderView* QVPlayerRenderView::initWithProject(std::shared_ptr<QVProject> project, QWidget* parent)
{
    auto* view = new QVPlayerRenderView(parent);
    view->setProject(std::move(project));
    return view;
}

QVPlayerRenderView::~QVPlayerRenderView()
{
    controller_->setPlayReport(nullptr);
    controller_->teardown();
}

void QVPlayerRenderView::setFrame(QRectF frame)
{
    if (std::isnan(frame.x()) || std::isnan(frame.y()) || std::isnan(frame.width()) || std::isnan(frame.height()))
        return;
    setGeometry(QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                      static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height()))));
    // Needed here because resizeEvent only fits the display child and leaves the render size
    // alone.
    controller_->updateRenderSize();
}

QImage QVPlayerRenderView::screenImage() const
{
    const auto& view = controller_->metalView();
    return view ? view->presentedImage() : QImage();
}

void QVPlayerRenderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    metalView_->setGeometry(rect());
}
