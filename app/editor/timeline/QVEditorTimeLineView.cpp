/*
 * Lays out and paints a time axis whose tick spacing follows the zoom, and turns clicks on it into
 * times. setZoom derives the scale in points per second, hands it to the listener and then
 * refreshes. A refresh works out which big steps the visible part covers and stores tick positions
 * and labels in lists; paintEvent draws from those lists and computes no steps itself. The frame
 * rate enters the step and scale calculations, so a new rate must be set before setZoom for the
 * scale to follow it.
 */
#include "app/editor/timeline/QVEditorTimeLineView.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/QVFontConfig.h"
#include "Core/editor/QVProjectEditManager.h"
#include "Core/editor/timeline/QVTimeRulerRules.h"

namespace {

constexpr double kBigTickHeight = 16;
constexpr double kSmallTickHeight = 8;
constexpr double kLabelY = 22; // y-up, from the bottom edge
// The least width of a label's frame; a longer text widens it.
constexpr double kLabelWidth = 100;
constexpr double kLabelGap = 4; // the least space between two labels
constexpr double kLabelHeight = 17;

} // namespace

QVEditorTimeLineView::QVEditorTimeLineView(QWidget* parent)
    : QWidget(parent), labelFont_(QVFontConfig::config().subTitle2())
{
    setAccessibleName(QStringLiteral("Time ruler"));
}

void QVEditorTimeLineView::setZoom(double zoom)
{
    // NaN is replaced first because std::clamp would let it through, its comparisons all being
    // false.
    zoom_ = std::clamp(std::isnan(zoom) ? 0.0 : zoom, 0.0, 1.0);
    widthOfSecond_ = QVTimeRulerRules::widthOfSecondForZoom(zoom_, fps_);
    // The listener runs before the refresh, so any change it makes to the ruler's size or scroll
    // position is already in place when the ticks are laid out.
    if (widthOfSecondChange) {
        widthOfSecondChange(widthOfSecond_);
        QVProjectEditManager::projectEditManager()->setWidthOfSeconds(widthOfSecond_);
    }
    refresh();
}

qint64 QVEditorTimeLineView::currentTimeStepType() const
{
    return QVTimeRulerRules::timeStepFormZoom(zoom_, fps_);
}

double QVEditorTimeLineView::stepOfSecond() const
{
    return QVTimeRulerRules::stepOfSecondWithZoom(zoom_, fps_);
}

qint64 QVEditorTimeLineView::numbersOfSmallStep() const
{
    return QVTimeRulerRules::numbersOfSmallStepsForTSType(currentTimeStepType());
}

double QVEditorTimeLineView::trackAutoFitWithDuration(double duration) const
{
    // Fits to the width on show, not to the whole ruler, so the answer changes with the strip's
    // size.
    return QVTimeRulerRules::trackAutoFitWithDuration(duration, visibleRect().width(), fps_);
}

QRectF QVEditorTimeLineView::visibleRect() const
{
    // The strip's viewport, mapped into the ruler: what the user sees of it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QWidget* viewport = area->viewport();
            // With an 800 pt viewport scrolled 300 pt into a 2000 pt ruler, the corner maps to x
            // 300 and the result spans 300 to 1100. The intersection drops whatever part of the
            // viewport lies beyond the ruler.
            const QPoint topLeft = mapFrom(viewport, QPoint(0, 0));
            return QRectF(QRectF(topLeft, QSizeF(viewport->size())).intersected(QRectF(rect())));
        }
    }
    return QRectF(rect());
}

void QVEditorTimeLineView::refreshWithState(qint64 state)
{
    updateShowViewWithState(state);
    update();
}

void QVEditorTimeLineView::updateShowViewWithState(qint64 state)
{
    const QRectF visible = visibleRect();
    const qint64 code = currentTimeStepType();
    const double big = QVTimeRulerRules::durationOfBigStepForTSType(code, fps_) * widthOfSecond_;
    if (state == 3) labels_.clear();
    bigTicks_.clear();
    smallTicks_.clear();
    // Written as !(big > 0) so that NaN is caught along with zero and negatives before the
    // divisions below. Steps of 1.5 pt across 1000 pt would make about 667, over the limit, so
    // nothing is laid out.
    if (!(big > 0) || visible.width() / big > kMaxBigSteps) {
        labels_.clear();
        return;
    }
    // The range starts at the step holding the left edge, so its small ticks still show, and `end`
    // is exclusive. With 100 pt steps and 250 to 1050 visible, first is 2 and end is 11, giving
    // big ticks from 200 to 1000.
    const auto first = static_cast<qint64>(visible.x() / big);
    const auto end = static_cast<qint64>(visible.right() / big + 1);
    const qint64 small = numbersOfSmallStep();
    // Labels never overlap: one every `every` big steps when a label is wider than a step (the first one,
    // drawn from the ruler's edge, 3 pt further right, included).
    const QFontMetricsF metrics(labelFont_);
    const double textWidth = metrics.horizontalAdvance(QVTimeRulerRules::labelText(code, end, fps_));
    // A 60 pt text on 20 pt steps gives 67 / 20, rounded up to 4: a label every 80 pt.
    const auto every = std::max<qint64>(1, static_cast<qint64>(std::ceil((textWidth + kLabelGap + 3) / big)));
    QList<Label> labels;
    for (qint64 k = first; k < end; ++k) {
        // Positions in single precision, rounded to whole points (ties to even), as the ticks are drawn.
        const float x = static_cast<float>(static_cast<double>(k) * big);
        bigTicks_.append(std::nearbyintf(x));
        // Starts at 1 because the big tick already stands at 0. With 5 small steps, a 100 pt big
        // step and x at 200, the ticks fall at 220, 240, 260 and 280.
        for (qint64 j = 1; small > 1 && j < small; ++j)
            smallTicks_.append(std::nearbyintf(static_cast<float>(j) * static_cast<float>(big) / small + x));
        // Tested on the step's own index, not its place in the visible range, so scrolling doesn't
        // shift labels to other steps while `every` stays the same.
        if (k % every == 0)
            labels.append({QVTimeRulerRules::labelText(code, k, fps_),
                           QRectF(x - 3, kLabelY, std::max(kLabelWidth, textWidth + 2), kLabelHeight)});
    }
    labels_ = labels;
}

void QVEditorTimeLineView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double h = height();
    p.setPen(QPen(QVColorConfig::config().timelineLine(), 0.5));
    // The quarter point shift puts the left edge of the 0.5 pt line exactly on x.
    for (double x : bigTicks_) p.drawLine(QPointF(x + 0.25, h), QPointF(x + 0.25, h - kBigTickHeight));
    for (double x : smallTicks_) p.drawLine(QPointF(x + 0.25, h), QPointF(x + 0.25, h - kSmallTickHeight));
    p.setFont(labelFont_);
    p.setPen(QVColorConfig::config().timelineLableColor());
    for (const Label& label : labels_) {
        const QRectF f = label.frame;
        // The first label of the axis would start 3 pt before the ruler: it is drawn from the edge instead.
        p.drawText(QRectF(std::max(0.0, f.x()), h - f.y() - f.height(), f.width(), f.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
}

void QVEditorTimeLineView::resizeEvent(QResizeEvent* event)
{
    // The visible range depends on the size, so the stored ticks must be rebuilt.
    QWidget::resizeEvent(event);
    refresh();
}

void QVEditorTimeLineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (selectHandle) selectHandle(1, QVTimeRulerRules::clickTime(event->position().x(), widthOfSecond_));
}

void QVEditorTimeLineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (selectHandle) selectHandle(3, QVTimeRulerRules::clickTime(event->position().x(), widthOfSecond_));
}
