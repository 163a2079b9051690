#include "app/editor/timeline/QVTrackVideoSourceCell.h"

#include "app/editor/timeline/QVSourceCellBottomView.h"
#include "app/editor/timeline/QVThumbView.h"
#include "controls/rules/YUpGeometry.h"
#include "model/QVVideoSource.h"

QVTrackVideoSourceCell::QVTrackVideoSourceCell(QWidget* parent)
    : QVTrackTableViewSourceCell(QVClipCellKind::Video, parent) {
    thumbView_ = new QVThumbView(contentView());
    thumbView_->lower();
}

void QVTrackVideoSourceCell::setSource(std::shared_ptr<QVSource> source) {
    thumbView_->setSource(std::dynamic_pointer_cast<QVVideoSource>(source));
    QVTrackTableViewSourceCell::setSource(std::move(source));
}

void QVTrackVideoSourceCell::setWidthOfSeconds(double v) {
    QVTrackTableViewSourceCell::setWidthOfSeconds(v);
    // The strip refreshes when the cell takes its new width (a new scale always gives one): a refresh for the
    // old width would ask for the wrong pictures and hold back the right ones.
    thumbView_->setWidthOfSeconds(v, false);
}

void QVTrackVideoSourceCell::setFrame(const QRectF& yUpFrame) {
    const bool resized = yUpFrame.size() != frame().size();
    QVTrackTableViewSourceCell::setFrame(yUpFrame);
    // After the frame: a shown strip has refreshed on its own resize event; a hidden one gets that event only
    // once shown, so it refreshes here with its new size.
    if (resized && !thumbView_->isVisible()) updateThumbWithState(QVCellHandleStateEnded);
}

void QVTrackVideoSourceCell::visibleRectChanged() {
    updateThumbWithState(QVCellHandleStateEnded);
}

void QVTrackVideoSourceCell::reloadData() {
    QVTrackTableViewSourceCell::reloadData();
    updateThumbWithState(QVCellHandleStateEnded);
}

void QVTrackVideoSourceCell::updateThumbWithState(qint64 state) {
    if (widthOfSeconds() == 0 || isCompact()) return;
    thumbView_->updateImageWithState(state);
}

void QVTrackVideoSourceCell::layoutContent(const QSizeF& content) {
    QVTrackTableViewSourceCell::layoutContent(content);
    // The strip over the body above the bottom bar, inside the thickest (selected) border.
    const double bar = QVSourceCellBottomView::kHeight;
    const double edge = QVClipCellLook::kSelectedBorderWidth;
    YUpGeometry::setFrame(*thumbView_, QRectF(edge, bar, std::max(0.0, content.width() - 2 * edge),
                                              std::max(0.0, content.height() - bar - edge)));
    if (contentView()->children().first() != thumbView_) thumbView_->lower();
}
