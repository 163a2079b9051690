/*
 * Draws a coloured panel inset from the edges of an overlay and decides whether the overlay takes
 * mouse input. The panel is made on first request. Changes to the insets or the cover's size go
 * through layoutContent(), which does nothing until the panel exists.
 */
#include "app/editor/timeline/QVTrackViewCoverView.h"

#include <QEvent>

#include "controls/rules/YUpGeometry.h"

QVTrackViewCoverView::QVTrackViewCoverView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TransparentForMouseEvents, isCanEdit_);
}

QWidget* QVTrackViewCoverView::contentView()
{
    if (!contentView_) {
        contentView_ = new QWidget(this);
        // Leaves the panel out of mouse targeting, so the cover alone decides what happens to a
        // click on it.
        contentView_->setAttribute(Qt::WA_TransparentForMouseEvents);
        contentView_->setAutoFillBackground(true);
        // contentView_ must already be set here, because setBackgroundColor() calls contentView()
        // again and would otherwise recurse without end.
        if (backgroundColor_.isValid()) setBackgroundColor(backgroundColor_);
        layoutContent();
        contentView_->show();
    }
    return contentView_;
}

void QVTrackViewCoverView::setInsets(const QMarginsF& insets)
{
    insets_ = insets;
    layoutContent();
}

void QVTrackViewCoverView::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    QWidget* panel = contentView();
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, color);
    panel->setPalette(palette);
}

void QVTrackViewCoverView::setIsCanEdit(bool canEdit)
{
    isCanEdit_ = canEdit;
    // While editing is allowed the cover takes no mouse events at all, so they reach the views beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, canEdit);
}

QRectF QVTrackViewCoverView::contentFrame() const
{
    // Insets are kept as (left, top, right, bottom) margins.
    return {insets_.left(), insets_.bottom(), width() - insets_.left() - insets_.right(),
            height() - insets_.top() - insets_.bottom()};
}

void QVTrackViewCoverView::layoutContent()
{
    if (contentView_) YUpGeometry::setFrame(*contentView_, contentFrame());
}

void QVTrackViewCoverView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

bool QVTrackViewCoverView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
        if (!isCanEdit_) {
            event->accept(); // swallowed: nothing beneath reacts
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
