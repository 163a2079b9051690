/*
 * Draws a row of equal segments and lets a press choose one of them. The label list doubles as the
 * segment count, so resizing it changes the layout, the hit areas and the valid range of the
 * selection. Painting and hit testing both use segmentFrames(), which keeps what is drawn and what
 * is pressed in step.
 */
#include "controls/widgets/QBaseSegmentedControl.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/theme/DarkTheme.h"

namespace {
constexpr double kGap = 1.0;
constexpr double kRadius = 3.0;
} // namespace

QBaseSegmentedControl::QBaseSegmentedControl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

// Labels of the remaining segments are kept and new ones start empty; a negative count acts as 0.
// A selection that falls outside the new count is dropped without calling the handler.
void QBaseSegmentedControl::setSegmentCount(int count)
{
    labels_.resize(std::max(0, count));
    if (selected_ >= segmentCount()) selected_ = -1;
    updateGeometry();
    update();
}

QString QBaseSegmentedControl::labelForSegment(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? labels_.at(segment) : QString();
}

void QBaseSegmentedControl::setLabel(const QString& label, int segment)
{
    if (segment < 0 || segment >= segmentCount()) return;
    labels_[segment] = label;
}

void QBaseSegmentedControl::setSelectedSegment(int segment)
{
    const int next = segment >= 0 && segment < segmentCount() ? segment : -1;
    if (next == selected_) return;
    selected_ = next;
    update();
}

QList<QRectF> QBaseSegmentedControl::segmentFrames(const QSizeF& size, int count)
{
    QList<QRectF> frames;
    if (count <= 0 || size.width() <= 0 || size.height() <= 0) return frames;
    // The gaps come off before dividing: 302 wide with 3 segments gives widths of 100, starting at
    // 0, 101 and 202.
    const double width = (size.width() - kGap * (count - 1)) / count;
    for (int i = 0; i < count; ++i) frames.append(QRectF(i * (width + kGap), 0, width, size.height()));
    return frames;
}

// A point in the gap between two segments belongs to neither and gives -1.
int QBaseSegmentedControl::segmentAt(const QPointF& point) const
{
    const QList<QRectF> frames = segmentFrames(QSizeF(size()), segmentCount());
    for (int i = 0; i < frames.size(); ++i)
        if (frames.at(i).contains(point)) return i;
    return -1;
}

QSize QBaseSegmentedControl::sizeHint() const
{
    return QSize(std::max(1, segmentCount()) * 64, 24);
}

void QBaseSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DarkTheme::kWindowBackground.color());
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> frames = segmentFrames(QSizeF(size()), segmentCount());
    for (int i = 0; i < frames.size(); ++i) {
        const bool selected = i == selected_;
        // Half a point inwards, the 1 point outline lies wholly inside the segment's frame instead
        // of straddling its edge.
        const QRectF box = frames.at(i).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen((selected ? DarkTheme::kAccent : DarkTheme::kFrameLine).color(), 1.0));
        painter.setBrush(selected ? DarkTheme::kSecondaryArea.color() : QColor(Qt::transparent));
        painter.drawRoundedRect(box, kRadius, kRadius);
    }
}

void QBaseSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    const int segment = segmentAt(event->position());
    if (segment < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Must be worked out before setSelectedSegment() overwrites the old selection; a press on the
    // selected segment is taken but not reported.
    const bool changed = segment != selected_;
    setSelectedSegment(segment);
    if (changed && handler_) handler_(segment);
}
