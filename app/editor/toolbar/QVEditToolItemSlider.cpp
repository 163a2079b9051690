/*
 * Draws a slider from three stacked child views and turns mouse input into a value from 0 to 1.
 * The value lives in value_, first taken from the model and not written back. layoutFor maps it to
 * rectangles and valueForX maps a pointer position back, so the two must use the same track. Mouse
 * handlers update the value, lay out again and then report.
 */
#include "app/editor/toolbar/QVEditToolItemSlider.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>

#include "app/editor/toolbar/QVEditToolItem.h"
#include "controls/widgets/LayerBackedView.h"

namespace {

const QColor kTrackColor(0x80, 0x80, 0x80); // the platform's grey
const QColor kFillColor(Qt::white);

QRect pixelRect(const QRectF& r)
{
    // Rounds to whole pixels for setGeometry; a view narrower than two knobs has a negative track,
    // which becomes zero width here.
    return QRect(static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(r.y())),
                 static_cast<int>(std::lround(std::max(0.0, r.width()))),
                 static_cast<int>(std::lround(std::max(0.0, r.height()))));
}

} // namespace

QVEditToolItemSlider::Layout QVEditToolItemSlider::layoutFor(QSizeF size, double r, double h, double value)
{
    const double W = size.width(), H = size.height();
    const double track = W - 2 * r;
    Layout l;
    l.background = QRectF(r, (H - h) / 2, track, h);
    l.progress = QRectF(r, (H - h) / 2, value * track, h);
    // Puts the knob's centre at r + track * value, where the progress ends. With a width of 100, r
    // = 8 and value 0.5, the track is 84 and the knob spans x 46 to 54.
    l.point = QRectF(track * value + r / 2, (H - r) / 2, r, r);
    return l;
}

double QVEditToolItemSlider::valueForX(double x, double width, double r)
{
    const double track = width - 2 * r;
    // Written as a negation so that a NaN track also ends here, before the division.
    if (!(track > 0) || !std::isfinite(x)) return 0;
    return std::max(std::min((x - r) / track, 1.0), 0.0);
}

QVEditToolItemSlider::QVEditToolItemSlider(std::shared_ptr<QVEditToolItem> item, QWidget* parent)
    : QVEditToolItemView(std::move(item), parent)
{
    if (const auto* model = dynamic_cast<const QVEditToolSliderItem*>(this->item().get())) value_ = model->value();
    // Later siblings lie on top, so the order is track, progress, knob.
    backgroundView_ = new LayerBackedView(this, kTrackColor);
    progressView_ = new LayerBackedView(this, kFillColor);
    pointView_ = new LayerBackedView(this, kFillColor);
    pointView_->setCornerRadius(knobSize() / 2);
    layoutControl();
}

double QVEditToolItemSlider::knobSize() const
{
    const auto* model = dynamic_cast<const QVEditToolSliderItem*>(item().get());
    return model ? model->pointCornerRadius() : 8;
}

double QVEditToolItemSlider::trackHeight() const
{
    const auto* model = dynamic_cast<const QVEditToolSliderItem*>(item().get());
    return model ? model->height() : 2;
}

void QVEditToolItemSlider::layoutControl()
{
    const Layout l = layoutFor(QSizeF(size()), knobSize(), trackHeight(), value_);
    backgroundView_->setGeometry(pixelRect(l.background));
    progressView_->setGeometry(pixelRect(l.progress));
    pointView_->setGeometry(pixelRect(l.point));
}

void QVEditToolItemSlider::report(qint64 state)
{
    if (sliderDidChange) sliderDidChange(this, state, value_);
}

void QVEditToolItemSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    const QRectF knob = layoutFor(QSizeF(size()), knobSize(), trackHeight(), value_).point;
    // A press beside the knob reports nothing yet; its release sets the value.
    isDrag_ = knob.contains(at);
    if (isDrag_) {
        startPoint_ = at;
        report(1);
    }
}

void QVEditToolItemSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isDrag_) return;
    value_ = valueForX(event->position().x(), width(), knobSize());
    layoutControl();
    report(2);
}

void QVEditToolItemSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (isDrag_) {
        isDrag_ = false;
        // The value stays as the last move left it; 1, 2 and 3 report drag start, value change and
        // drag end.
        report(3);
        return;
    }
    value_ = valueForX(event->position().x(), width(), knobSize());
    layoutControl();
    report(2);
}
