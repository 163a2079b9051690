/*
 * Lays out, paints and drives a slider whose thumb follows the mouse. Layout happens while
 * painting: paintEvent recomputes the track and the dot rectangles, and the mouse handlers and
 * resetDotWithIndex work on what the last paint left. Geometry is held in y-up points, flipped for
 * Qt when drawn, and mouse positions are converted the other way on arrival. Pressing and dragging
 * move the thumb; the release settles the index and reports through valueRefresh.
 */
#include "controls/widgets/QStepSlider.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/StepsliderDelegate.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"

namespace {
// The platform's light grey (two thirds white): titles without a colour of their own.
const QColor kDefaultTitleColor(170, 170, 170);
constexpr double kDefaultTitlePoints = 14;
// The thumb's shadow: the platform's default shadow colour, one point up (y-up), nearly sharp.
const QColor kThumbShadow(0, 0, 0, 85);
constexpr double kThumbShadowOffset = 1;
constexpr double kThumbOutline = 0.3;
} // namespace

QStepSlider::QStepSlider(QWidget* parent) : QWidget(parent)
{
    setup();
}

void QStepSlider::setup()
{
    type_ = kStepped;
    numberOfStep_ = 5;
    index_ = 0;
    value_ = 0;
    minimumValue_ = 0;
    maximumValue_ = 1;
    appearance_ = Appearance();
    // The layer's white ground.
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Qt::white);
    setPalette(ground);
}

void QStepSlider::setType(quint64 type)
{
    type_ = type;
    update();
}

void QStepSlider::setNumberOfStep(qint64 count)
{
    // The floor of 2 keeps numberOfStep_ - 1 at 1 or more, so the std::clamp in index() has an
    // upper bound above its lower one.
    numberOfStep_ = std::max<qint64>(2, count);
    update();
}

qint64 QStepSlider::index()
{
    // With 5 steps a stored 7 reads as 4 and a stored -1 as 0.
    index_ = std::clamp<qint64>(index_, 0, numberOfStep_ - 1);
    return index_;
}

double QStepSlider::value()
{
    // Held like the platform's MIN(MAX(...)): a range whose maximum is below its minimum gives the maximum.
    value_ = std::min(std::max(value_, minimumValue_), maximumValue_);
    return value_;
}

void QStepSlider::setTitleArray(const QStringList& titles)
{
    titleArray_ = titles;
    update();
}

void QStepSlider::setAppearance(const Appearance& appearance)
{
    appearance_ = appearance;
    update();
}

QStepSlider::TitleAttributes QStepSlider::titleAttributes()
{
    if (!titleAttributes_)
        titleAttributes_ = TitleAttributes{appearance_.titleFont.value_or(TextMeasurer::systemFont(kDefaultTitlePoints)),
                                           appearance_.titleColor.value_or(kDefaultTitleColor)};
    return *titleAttributes_;
}

void QStepSlider::setTitleAttributes(const std::optional<TitleAttributes>& attributes)
{
    titleAttributes_ = attributes;
    update();
}

double QStepSlider::dotDiameter() const
{
    return appearance_.stepWidth != 0 ? appearance_.stepWidth : appearance_.lineWidth;
}

void QStepSlider::setThumbCentre(const QPointF& centre)
{
    // thumbPoint_ is the corner with the smallest x and y, not the centre: a centre of (100, 40)
    // with the 25 x 25 thumb stores (87.5, 27.5).
    thumbPoint_ = QPointF(centre.x() - appearance_.thumbSize.width() / 2,
                          centre.y() - appearance_.thumbSize.height() / 2);
}

// Looks the dot up in the last paint's layout. Before the first paint there are no dots, so the
// thumb goes to 0, 0 and the first stepped paint puts it on index_.
void QStepSlider::resetDotWithIndex(qint64 index)
{
    const bool exists = index >= 0 && index < stepRectArray_.size();
    setThumbCentre(exists ? stepRectArray_.at(static_cast<int>(index)).center() : QPointF(0, 0));
    index_ = index;
    valueRefresh();
}

double QStepSlider::ChangeX()
{
    return StepSliderRules::changeX(value(), minimumValue_, maximumValue_, track_);
}

void QStepSlider::valueChangeForX(double x)
{
    value_ = StepSliderRules::valueForX(x, minimumValue_, maximumValue_, track_);
}

void QStepSlider::valueRefresh()
{
    update();
    // Reading value() and index() also stores their held forms, so after a report with a delegate
    // set both fields lie within their limits.
    if (delegate_) delegate_->currentSlectedValue(static_cast<float>(value()), index());
}

QRectF QStepSlider::toQt(const QRectF& yUp) const
{
    return YUpGeometry::flipRect(yUp, height());
}

QPointF QStepSlider::yUpPoint(const QMouseEvent& event) const
{
    return YUpGeometry::fromWidget(*this, event.position());
}

void QStepSlider::drawLine(QPainter& painter, double startX, double endX, const QColor& color) const
{
    // track_.y counts from the bottom: in a widget 80 high, a track at 30 is drawn at Qt's y of
    // 50.
    const double y = height() - track_.y;
    painter.setPen(QPen(color, appearance_.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(startX, y), QPointF(endX, y));
}

void QStepSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Appearance& a = appearance_;
    // The setters do not compare the two ends, so a range is judged only here, and 0 to 1 replaces
    // it for good when the maximum is not above the minimum. Setting a minimum of 10 and then a
    // maximum of 20 works as long as no paint falls between the two calls.
    if (maximumValue_ <= minimumValue_) minimumValue_ = 0, maximumValue_ = 1;

    // Cleared for every type, so a slider that is no longer stepped keeps no old dots for the
    // mouse handlers to find.
    stepRectArray_.clear();
    track_ = StepSliderRules::track(QSizeF(size()), a.margin, a.sliderOffset);
    if (!a.lineImage.isNull())
        painter.drawImage(toQt(QRectF(track_.startPoint, track_.y - a.lineWidth / 2,
                                      track_.endPoint - track_.startPoint, a.lineWidth)),
                          a.lineImage);
    else
        drawLine(painter, track_.startPoint, track_.endPoint, a.lineColor);

    if (type_ == kStepped) {
        stepRectArray_ = StepSliderRules::stepRects(track_, numberOfStep_, dotDiameter());
        const TitleAttributes attributes = titleAttributes();
        for (int i = 0; i < stepRectArray_.size(); ++i) {
            const QRectF dot = stepRectArray_.at(i);
            painter.setPen(Qt::NoPen);
            painter.setBrush(a.stepColor);
            painter.drawEllipse(toQt(dot));
            // There may be fewer titles than dots; the remaining dots are drawn without one.
            const QString title = i < titleArray_.size() ? titleArray_.at(i) : QString();
            if (title.isEmpty()) continue;
            const QSizeF measured = TextMeasurer::shared().size(title, attributes.font);
            painter.setFont(attributes.font);
            painter.setPen(attributes.color);
            painter.drawText(toQt(StepSliderRules::titleRect(dot, measured, a.titleOffset)),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, title);
        }
        // The thumb is placed from index_ once. Nothing sets isrun_ back to false, so later
        // paints, even after a change of type, keep the thumb where the mouse or resetDotWithIndex
        // left it.
        if (!isrun_ && !stepRectArray_.isEmpty()) {
            index_ = std::max<qint64>(0, std::min<qint64>(index_, stepRectArray_.size() - 1));
            setThumbCentre(stepRectArray_.at(static_cast<int>(index_)).center());
            isrun_ = true;
        }
    } else if (type_ == kContinuous) {
        if (!isrun_) {
            thumbPoint_ = QPointF(ChangeX() - a.thumbSize.width() / 2, track_.y - a.thumbSize.height() / 2);
            isrun_ = true;
        }
        // The two coloured parts are drawn over the base line and meet at the thumb's centre. An
        // invalid colour leaves the base line visible on that side, and a line image is never
        // painted over.
        if (a.lineImage.isNull()) {
            const double centre = thumbPoint_.x() + a.thumbSize.width() / 2;
            if (a.minTrackColor.isValid()) drawLine(painter, track_.startPoint, centre, a.minTrackColor);
            if (a.maxTrackColor.isValid()) drawLine(painter, centre, track_.endPoint, a.maxTrackColor);
        }
    }

    thumbRect_ = QRectF(thumbPoint_, a.thumbSize);
    const QRectF thumb = toQt(thumbRect_);
    if (!a.thumbImage.isNull()) {
        painter.drawImage(thumb, a.thumbImage);
        // A thumb image is drawn alone, without the shadow and outline of the round thumb.
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kThumbShadow);
    // Qt's y grows downwards, so the upward shift is negative here.
    painter.drawEllipse(thumb.translated(0, -kThumbShadowOffset));
    painter.setPen(QPen(a.thumbBordColor, kThumbOutline));
    painter.setBrush(a.thumbColor);
    painter.drawEllipse(thumb);
}

void QStepSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    touchPoint_ = yUpPoint(*event);
    // A continuous slider only notes the point: its thumb waits for a move, and a release without
    // one reports the value as it stands.
    if (type_ != kStepped) return;
    istap_ = true;
    // Only the thumb moves on the press; the index and the report to the delegate wait for the
    // release.
    if (const auto dot = StepSliderRules::lastDotAt(stepRectArray_, touchPoint_, appearance_.stepTouchRate)) {
        setThumbCentre(stepRectArray_.at(*dot).center());
        update();
    }
}

void QStepSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    touchPoint_ = yUpPoint(*event);
    // Only x follows the pointer, so the thumb keeps its height on the track. The value comes from
    // the pointer's x and is held to the range when value() reads it.
    thumbPoint_.setX(StepSliderRules::thumbOriginForDrag(touchPoint_.x(), appearance_.thumbSize.width(), track_));
    valueChangeForX(touchPoint_.x());
    update();
    // A single move turns the tap into a drag, so the release snaps to the nearest dot instead of
    // asking which dot was hit.
    istap_ = false;
}

void QStepSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    touchPoint_ = yUpPoint(*event);
    if (istap_) {
        const auto dot = StepSliderRules::firstDotAt(stepRectArray_, touchPoint_, appearance_.stepTouchRate);
        // A tap that hits no dot ends here, with the index unchanged and nothing reported.
        if (!dot) return;
        setThumbCentre(stepRectArray_.at(*dot).center());
        index_ = *dot;
        valueRefresh();
        return;
    }
    if (type_ == kStepped) {
        // The distance is judged from the thumb's centre, hence the half width added to its
        // corner. A negative result leaves the thumb and index alone, and the report below still
        // goes out.
        const int nearest =
            StepSliderRules::nearestDot(stepRectArray_, thumbPoint_.x() + appearance_.thumbSize.width() / 2);
        if (nearest >= 0) {
            setThumbCentre(stepRectArray_.at(nearest).center());
            index_ = nearest;
        }
    }
    valueRefresh();
}
