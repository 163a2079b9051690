#include "app/editor/timeline/QVTrackTableViewCell.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegion>
#include <cmath>

#include "Core/editor/timeline/QVClipCellLook.h"
#include "app/editor/timeline/QVTrackTableViewDragBaseCellTrimView.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/ControlClock.h"

QVTrackTableViewCell::QVTrackTableViewCell(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    contentView_ = new QWidget(this);
    contentView_->setAttribute(Qt::WA_NoSystemBackground);
    // Not WA_TransparentForMouseEvents: Qt's hit-testing would skip the content's buttons too. Presses on the
    // content's plain parts are ignored there and reach the cell.
    gesture_.setOptions(QVDragOptionMove | QVDragOptionPressed);
}

QVTrackTableViewCell::~QVTrackTableViewCell() { endTrimCursor(); }

void QVTrackTableViewCell::setFrame(const QRectF& yUpFrame) {
    gesture_.setFrame(yUpFrame);
    applyGeometry();
}

void QVTrackTableViewCell::setOptions(qint64 options) {
    gesture_.setOptions(options);
    if (gesture_.hasRightTrimView() && !rightTrimView_) rightTrimView_ = new QVTrackTableViewDragBaseCellTrimView(this);
    if (gesture_.hasLeftTrimView() && !leftTrimView_) leftTrimView_ = new QVTrackTableViewDragBaseCellTrimView(this);
    layoutTrimViews();
}

void QVTrackTableViewCell::setContentViewInset(const QMarginsF& insets) {
    contentViewInset_ = insets;
    updateContentViewFrame();
}

QRectF QVTrackTableViewCell::contentViewFrame() const {
    return QVClipCellLook::contentViewFrame(QRectF(QPointF(), frame().size()), contentViewInset_);
}

void QVTrackTableViewCell::updateContentViewFrame() {
    contentView_->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(contentViewFrame(), frame().height())));
}

void QVTrackTableViewCell::applyGeometry() {
    const QRectF f = frame();
    const double containerHeight = parentWidget() ? parentWidget()->height() : f.height();
    const QSize before = size();
    setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(f, containerHeight)));
    // A shown cell that took a new size has laid its content out in its resize event already; a hidden one
    // gets that event only once shown.
    if (isVisible() && size() != before) return;
    updateContentViewFrame();
    layoutTrimViews();
}

void QVTrackTableViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateContentViewFrame();
    layoutTrimViews();
    updateJointMask();
}

void QVTrackTableViewCell::setJointCuts(double left, double right) {
    if (left == leftCut_ && right == rightCut_) return;
    leftCut_ = left;
    rightCut_ = right;
    updateJointMask();
}

void QVTrackTableViewCell::updateJointMask() {
    if (leftCut_ <= 0 && rightCut_ <= 0) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    const int left = int(std::lround(leftCut_));
    const int right = int(std::lround(rightCut_));
    setMask(QRegion(left, 0, std::max(1, width() - left - right), height()));
}

void QVTrackTableViewCell::layoutTrimViews() {
    const double h = frame().height();
    if (leftTrimView_)
        leftTrimView_->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(gesture_.leftTrimFrame(), h)));
    if (rightTrimView_)
        rightTrimView_->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(gesture_.rightTrimFrame(), h)));
    // Restacking walks the siblings (costly among many cells): only when the handles are not on top already.
    const QObjectList& kids = children();
    const bool onTop = (!rightTrimView_ || kids.last() == rightTrimView_) &&
                       (!leftTrimView_ ||
                        (kids.size() > 1 && kids.at(kids.size() - (rightTrimView_ ? 2 : 1)) == leftTrimView_));
    if (onTop) return;
    if (leftTrimView_) leftTrimView_->raise();
    if (rightTrimView_) rightTrimView_->raise();
}

QVCellMouseEvent QVTrackTableViewCell::eventRecord(const QMouseEvent& event) const {
    // The location in the superview's y-up space: the cell's frame origin plus the point in the cell's own
    // y-up space, so rounding of the widget geometry never leaks into the rules.
    const QPointF local = event.position();
    const QPointF inCell(local.x(), frame().height() - local.y());
    const double now = clock_ ? clock_() : ControlClock::now();
    return {frame().topLeft() + inCell, now};
}

void QVTrackTableViewCell::mousePressEvent(QMouseEvent* event) {
    const QVCellMouseEvent record = eventRecord(*event);
    if (event->button() == Qt::RightButton) {
        gesture_.rightMouseDown(record);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    gesture_.mouseDown(record);
    const qint64 trims = QVDragOptionLeftTrim | QVDragOptionRightTrim;
    if ((gesture_.currentOptions() & trims) && gesture_.isCanEdit() && !trimCursor_) {
        QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
        trimCursor_ = true;
    }
}

// A second press within Qt's double-click interval takes the same path: the rules count the clicks.
void QVTrackTableViewCell::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void QVTrackTableViewCell::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QRectF before = frame();
    gesture_.mouseDragged(eventRecord(*event));
    if (frame() != before) applyGeometry();
}

void QVTrackTableViewCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = false;
    const QRectF before = frame();
    gesture_.mouseUp(eventRecord(*event));
    endTrimCursor();
    if (frame() != before) applyGeometry();
}

void QVTrackTableViewCell::endTrimCursor() {
    if (!trimCursor_) return;
    trimCursor_ = false;
    QGuiApplication::restoreOverrideCursor();
}

QPixmap QVTrackTableViewCell::screenshot() { return grab(); }

double QVTrackTableViewCell::paintAlpha(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* cell = dynamic_cast<const QVTrackTableViewCell*>(w)) return cell->alpha();
    return 1.0;
}
