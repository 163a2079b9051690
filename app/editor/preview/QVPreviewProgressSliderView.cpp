/*
 * A slider with a draggable point and optional in and out marks, drawn by small child widgets that
 * ignore the mouse. Values run from 0 to 1 along the track; every setter stores its value and
 * calls updateValue, which computes the frames in y-up coordinates and applies them to the
 * children. A press picks what is dragged and keeps it in type_, moves and the release go through
 * dragTo and the same setters, and handlers hear states 1, 2 and 3 for press, move and release.
 */
#include "app/editor/preview/QVPreviewProgressSliderView.h"

#include <algorithm>

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/YUpGeometry.h"

namespace {

// A rounded (or round) coloured shape: radius half its height.
class Pill : public QWidget {
public:
    // Presses pass through to the slider, which does the hit testing for all its parts itself.
    explicit Pill(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A default QColor is invalid, so nothing is painted until a colour has been set.
        if (!color.isValid() || color.alpha() == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const double r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
};

// A trim mark: a white bracket flag that stands on the track.
class Mark : public QWidget {
public:
    Mark(QWidget* parent, bool in) : QWidget(parent), in_(in) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(QStringLiteral("#C04CF8")));
        QPolygonF flag;
        const double w = width(), h = height();
        // The pole is 2 wide and sits in the middle of the widget, because updateValue centres the
        // mark on its value. The flag fills the top 40% and points right for the in mark, left for
        // the out mark.
        if (in_) flag << QPointF(w / 2 - 1, 0) << QPointF(w, 0) << QPointF(w, h * 0.4) << QPointF(w / 2 + 1, h * 0.4)
                      << QPointF(w / 2 + 1, h) << QPointF(w / 2 - 1, h);
        else flag << QPointF(0, 0) << QPointF(w / 2 + 1, 0) << QPointF(w / 2 + 1, h) << QPointF(w / 2 - 1, h)
                  << QPointF(w / 2 - 1, h * 0.4) << QPointF(0, h * 0.4);
        p.drawPolygon(flag);
    }

private:
    bool in_;
};

void setPillColor(QWidget* pill, const QColor& color)
{
    // The cast is unchecked: only the track, the filled part and the point may be passed, never a
    // mark.
    static_cast<Pill*>(pill)->color = color;
    pill->update();
}

} // namespace

QVPreviewProgressSliderView::QVPreviewProgressSliderView(QWidget* parent)
    : QWidget(parent),
      backgroundView_(new Pill(this)),
      tintView_(new Pill(this)),
      sliderPointView_(new Pill(this)),
      inView_(new Mark(this, true)),
      outView_(new Mark(this, false))
{
    // The track starts clear, the filled part and the point hidden until the first layout, the marks hidden.
    tintView_->hide();
    sliderPointView_->hide();
    inView_->hide();
    outView_->hide();
    resize(200, 24);
}

void QVPreviewProgressSliderView::setCurrentValue(float value)
{
    currentValue_ = std::clamp(value, 0.0f, 1.0f);
    updateValue();
}

void QVPreviewProgressSliderView::setInValue(float value)
{
    // Stored as given. Drags are limited in dragTo, and updateValue limits only where the mark is
    // drawn.
    inValue_ = value;
    updateValue();
}

void QVPreviewProgressSliderView::setOutValue(float value)
{
    outValue_ = value;
    updateValue();
}

void QVPreviewProgressSliderView::setSliderEnabled(bool enabled)
{
    enabled_ = enabled;
    if (enabled) {
        // The widget owns its effect, and setting another or null deletes the previous one. The
        // mouse handlers test enabled_, so the dimming is only the visible side.
        setGraphicsEffect(nullptr);
    } else {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.5);
        setGraphicsEffect(effect);
    }
}

void QVPreviewProgressSliderView::setIsShowIn(bool show)
{
    isShowIn_ = show;
    inView_->setVisible(show);
    // Showing and hiding both put the mark back to the start of the track. Hiding leaves
    // isShowInOut_ as it is, so the filled part goes on running from in to out.
    inValue_ = 0;
    if (show) isShowInOut_ = true;
    updateValue();
}

void QVPreviewProgressSliderView::setIsShowOut(bool show)
{
    isShowOut_ = show;
    outView_->setVisible(show);
    outValue_ = 1.0f;
    if (show) isShowInOut_ = true;
    updateValue();
}

void QVPreviewProgressSliderView::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    setPillColor(backgroundView_, color);
}

void QVPreviewProgressSliderView::setTintColor(const QColor& color)
{
    tintColor_ = color;
    setPillColor(tintView_, color);
}

void QVPreviewProgressSliderView::setPointColor(const QColor& color)
{
    pointColor_ = color;
    setPillColor(sliderPointView_, color);
}

void QVPreviewProgressSliderView::resizeEvent(QResizeEvent*)
{
    updateValue();
}

void QVPreviewProgressSliderView::updateTrack()
{
    trackFrame_ = QRectF(kTrackInset, (height() - kTrackHeight) / 2, std::max(0.0, width() - 2 * kTrackInset), kTrackHeight);
    // A null frame means the first layout. The marks and the point get their size here once;
    // afterwards updateValue only moves them.
    if (inFrame_.isNull()) inFrame_ = QRectF(trackFrame_.x() - kMarkWidth / 2, trackFrame_.bottom(), kMarkWidth, kMarkHeight);
    if (outFrame_.isNull())
        outFrame_ = QRectF(trackFrame_.right() - kMarkWidth / 2, trackFrame_.bottom(), kMarkWidth, kMarkHeight);
    if (pointFrame_.isNull()) pointFrame_ = QRectF(0, 0, kPointSize, kPointSize);
}

void QVPreviewProgressSliderView::updateValue()
{
    updateTrack();
    const QRectF& t = trackFrame_;
    tintView_->show();
    sliderPointView_->show();
    if (!isShowInOut_) {
        // Without marks the fill runs from the left end to the current value: 0.25 on a track 200
        // wide fills 50.
        tintFrame_ = QRectF(t.x(), t.y(), t.width() * currentValue_, t.height());
    } else {
        inView_->setVisible(isShowIn_);
        outView_->setVisible(isShowOut_);
        // QRectF::bottom() is the larger y: in y-up terms the track's top edge.
        double inX = inValue_ * t.width() + t.x() - inFrame_.width() / 2;
        // The in mark is held at the out mark's last position, then the out mark at the in mark's
        // new one, so neither is drawn past the other.
        inX = std::min(inX, outFrame_.x());
        inFrame_.moveTo(inX, t.bottom());
        double outX = outValue_ * t.width() + t.x() - outFrame_.width() / 2;
        outX = std::max(outX, inFrame_.x());
        outFrame_.moveTo(outX, t.bottom());
        // Between the marks' centres.
        const double from = inFrame_.center().x();
        tintFrame_ = QRectF(from, t.y(), std::max(0.0, outFrame_.center().x() - from), t.height());
    }
    // While a mark is dragged the point stays where it was, even though the rest is laid out
    // again.
    if (type_ == kDragNone || type_ == kDragPoint) {
        const double w = pointFrame_.width();
        pointFrame_.moveTo(currentValue_ * t.width() + t.x() - w / 2, t.y() + t.height() / 2 - w / 2);
    }
    applyFrames();
}

void QVPreviewProgressSliderView::applyFrames()
{
    YUpGeometry::setFrame(*backgroundView_, trackFrame_);
    YUpGeometry::setFrame(*tintView_, tintFrame_);
    YUpGeometry::setFrame(*sliderPointView_, pointFrame_);
    YUpGeometry::setFrame(*inView_, inFrame_);
    YUpGeometry::setFrame(*outView_, outFrame_);
}

double QVPreviewProgressSliderView::valueAt(const QPointF& p) const
{
    // A slider too narrow for a track has no positions to measure, and the division would be by
    // zero. Otherwise 30 into a track 120 wide gives 0.25, and positions beyond the ends give 0 or
    // 1.
    if (trackFrame_.width() <= 0) return 0;
    return std::clamp(p.x() - trackFrame_.x(), 0.0, trackFrame_.width()) / trackFrame_.width();
}

void QVPreviewProgressSliderView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!enabled_ || event->button() != Qt::LeftButton) return;
    const QPointF p = YUpGeometry::fromWidget(*this, event->position());
    type_ = kDragNone;
    // The in mark is tested first, so it wins where the two marks overlap.
    if (inFrame_.contains(p)) {
        if (isShowIn_) type_ = kDragIn;
    } else if (outFrame_.contains(p)) {
        if (isShowOut_) type_ = kDragOut;
    } else {
        type_ = kDragPoint;
    }
    if (type_ == kDragIn || type_ == kDragOut) {
        if (inOutHandle_) inOutHandle_(type_, 1, inValue_, outValue_);
    } else if (type_ == kDragPoint) {
        // The press only reports its position; the current value and the point change with the
        // first move or the release.
        if (sliderHandle_) sliderHandle_(kDragPoint, 1, valueAt(p));
    }
}

void QVPreviewProgressSliderView::dragTo(double v, qint64 state)
{
    switch (type_) {
    case kDragIn:
        // A mark stops at the other one: dragging in to 0.8 while out is 0.6 stores 0.6. The
        // setter runs before the handler, which therefore receives the limited values.
        setInValue(static_cast<float>(std::min(v, static_cast<double>(outValue_))));
        if (inOutHandle_) inOutHandle_(kDragIn, state, inValue_, outValue_);
        break;
    case kDragOut:
        setOutValue(static_cast<float>(std::max(v, static_cast<double>(inValue_))));
        if (inOutHandle_) inOutHandle_(kDragOut, state, inValue_, outValue_);
        break;
    case kDragPoint:
        setCurrentValue(static_cast<float>(v));
        if (sliderHandle_) sliderHandle_(kDragPoint, state, v);
        break;
    default: break;
    }
}

void QVPreviewProgressSliderView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // A move event names no single button, so the set of held buttons is tested.
    if (!enabled_ || !(event->buttons() & Qt::LeftButton)) return;
    dragTo(valueAt(YUpGeometry::fromWidget(*this, event->position())), 2);
}

void QVPreviewProgressSliderView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!enabled_ || event->button() != Qt::LeftButton) return;
    // The release position is applied as well, so a click without movement still moves the point.
    // type_ is cleared only afterwards because dragTo depends on it.
    dragTo(valueAt(YUpGeometry::fromWidget(*this, event->position())), 3);
    type_ = kDragNone;
}
