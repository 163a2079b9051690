/*
 * Builds a level slider from three child widgets and turns pointer positions into a value from 0
 * to 1. Left presses, drag steps and releases go through track(), which converts the pointer to
 * y-up coordinates, stores the value with setCurrentValue() and then calls the value block.
 * Setting the value from code takes the same clamping and layout path but never reaches the block.
 * The static layoutParts() and valueForPosition() undo each other up to rounding, since both keep
 * 10 points free at each end of the track.
 */
#include "controls/widgets/ProgressView.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"

namespace {

// Part thickness and knob size, in points.
constexpr double kPartThickness = 4;
constexpr double kKnobSide = 10;

// One part of the slider: a rounded bar (radius half its thickness, a circle for the square knob) in the
// parts' white at the part's own alpha times the slider's.
class ProgressPart : public QWidget {
public:
    ProgressPart(ProgressView& owner, double alpha) : QWidget(&owner), owner_(owner), alpha_(alpha)
    {
        // Presses on a bar or the knob must reach the ProgressView beneath, which does all the
        // tracking.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor c = DarkTheme::kProgressParts.color();
        // The factors multiply: the unfilled part (0.3) in a disabled view (0.5) shows at 0.15 of
        // the colour's own alpha.
        c.setAlphaF(c.alphaF() * alpha_ * owner_.alphaValue());
        const double radius = std::min(width(), height()) / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    const ProgressView& owner_;
    double alpha_;
};

} // namespace

float ProgressView::clampedValue(float value)
{
    float v = value;
    if (!(v < 1.0f)) v = 1.0f; // NaN too
    if (v < 0.0f) v = 0.0f;
    return v;
}

// The filled and unfilled parts meet under the knob's centre. In a horizontal view 120 wide at
// 0.25, l is 100 and r is 25: left runs from 5 to 35, right from 35 to 115, and a knob 10 wide
// from 30 to 40.
ProgressView::Layout ProgressView::layoutParts(const QSizeF& view, const QSizeF& leftSize, const QSizeF& rightSize,
                                               const QSizeF& barSize, bool vertical, float value)
{
    const float v = clampedValue(value);
    const double w = view.width();
    const double h = view.height();
    Layout out;
    if (vertical) {
        const float l = static_cast<float>(h) - 20.0f;
        // Only the drawn length is rounded to whole points; the stored value keeps its full
        // precision.
        const float r = std::nearbyint(l * v);
        out.left = QRectF((w - leftSize.width()) / 2, 5, leftSize.width(), r + 5.0);
        out.right = QRectF((w - rightSize.width()) / 2, out.left.y() + out.left.height(), rightSize.width(),
                           5.0 + l - r);
        out.bar = QRectF((w - barSize.width()) / 2, 10.0 + r - barSize.height() / 2, barSize.width(), barSize.height());
    } else {
        const float l = static_cast<float>(w) - 20.0f;
        const float r = std::nearbyint(l * v);
        out.left = QRectF(5, (h - leftSize.height()) / 2, r + 5.0, leftSize.height());
        out.right = QRectF(out.left.x() + out.left.width(), (h - rightSize.height()) / 2, 5.0 + l - r,
                           rightSize.height());
        out.bar = QRectF(10.0 + r - barSize.width() / 2, (h - barSize.height()) / 2, barSize.width(), barSize.height());
    }
    return out;
}

// Reverses the knob placement of layoutParts(): position 35 in a length of 120 gives 25 / 100 =
// 0.25. Positions beyond the ends are held to 0 or 1, and a view of 20 points or less, which has
// no travel, gives 0 instead of dividing by zero.
float ProgressView::valueForPosition(double position, double length)
{
    const float l = static_cast<float>(length) - 20.0f;
    if (!(l > 0)) return 0;
    const float p = std::clamp(static_cast<float>(position) - 10.0f, 0.0f, l);
    return p / l;
}

ProgressView::ProgressView(QWidget* parent) : QWidget(parent)
{
    AccessibleControl::markAsSlider(this);
    leftView_ = new ProgressPart(*this, 1.0);
    rightView_ = new ProgressPart(*this, 0.3); // the unfilled part is fainter
    barView_ = new ProgressPart(*this, 1.0);
    leftView_->resize(static_cast<int>(kPartThickness), static_cast<int>(kPartThickness));
    rightView_->resize(static_cast<int>(kPartThickness), static_cast<int>(kPartThickness));
    barView_->resize(static_cast<int>(kKnobSide), static_cast<int>(kKnobSide));
    barView_->raise();
    // Comes last because it lays out the parts, so all three must exist by now.
    setCurrentValue(0);
}

ProgressView::ProgressView(const QSize& size, QWidget* parent) : ProgressView(parent)
{
    resize(size);
    isVertical_ = size.height() > size.width();
    // A hidden widget gets its resize event only just before it is shown, so the parts are laid
    // out here for the new size and direction. A square view stays horizontal.
    layoutParts();
}

void ProgressView::setIsVertical(bool vertical)
{
    isVertical_ = vertical;
    layoutParts();
}

bool ProgressView::event(QEvent* event)
{
    // QWidget passes a disabled widget's pointer events on to its parent; this view keeps them.
    if (!isEnabled()) {
        // Accepting these here also keeps them from the mouse handlers below; other events still
        // take the normal route.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void ProgressView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        update();
        // The parts take their opacity from alphaValue() while painting, so they need a repaint
        // when the enabled state flips.
        for (QWidget* part : {leftView_, rightView_, barView_}) part->update();
    }
    QWidget::changeEvent(event);
}

void ProgressView::setCurrentValue(float value)
{
    currentValue_ = clampedValue(value);
    AccessibleControl::setValue(this, currentValue_, 0, 1);
    layoutParts();
}

// The thickness is passed as a constant and not read back from the parts, because after a change
// of direction the old length would otherwise become the new thickness. The length side handed
// over is ignored by the static overload, which works it out from the value.
void ProgressView::layoutParts()
{
    // A vertical track keeps the parts' widths; a horizontal one their heights. The other side is the length.
    const QSizeF thickLeft = isVertical_ ? QSizeF(kPartThickness, leftView_->height()) : QSizeF(leftView_->width(), kPartThickness);
    const QSizeF thickRight = isVertical_ ? QSizeF(kPartThickness, rightView_->height()) : QSizeF(rightView_->width(), kPartThickness);
    const Layout l = layoutParts(QSizeF(size()), thickLeft, thickRight, QSizeF(barView_->size()), isVertical_,
                                 currentValue_);
    YUpGeometry::setFrame(*leftView_, l.left);
    YUpGeometry::setFrame(*rightView_, l.right);
    YUpGeometry::setFrame(*barView_, l.bar);
}

QSize ProgressView::sizeHint() const
{
    return isVertical_ ? QSize(20, 120) : QSize(120, 20);
}

void ProgressView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

// The value jumps to the pointer, with no offset for where the knob was grabbed. Value and phase
// are stored before the block runs, so a block that reads currentValue() or state() sees what it
// was just told.
void ProgressView::track(QMouseEvent* event, int state)
{
    if (!isEnabled()) return;
    const QPointF p = YUpGeometry::fromWidget(*this, event->position());
    setCurrentValue(isVertical_ ? valueForPosition(p.y(), height()) : valueForPosition(p.x(), width()));
    state_ = state;
    if (valueHander_) valueHander_(state_, currentValue_);
}

void ProgressView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) track(event, 0);
}

void ProgressView::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries no single causing button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) track(event, 1);
}

void ProgressView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) track(event, 2);
}
