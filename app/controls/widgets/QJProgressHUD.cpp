/*
 * Drives one shared overlay that is moved onto whichever view asks for it. A show call stores the
 * view and text, picks the spinner or the progress ring, then fades the box in, or replaces its
 * content at once when it is already up; both ways go through beginShowView, which measures,
 * places and counts the show. Hiding runs a shrinking fade whose completion calls finishHideView
 * to detach the overlay. Both fades share animation_ and completion_, and boxOpacity_ holds the
 * opacity aimed at, which decides whether a finished hide still counts.
 */
#include "controls/widgets/QJProgressHUD.h"

#include <cmath>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/QJActivityIndicator.h"
#include "controls/widgets/QJProgressIndicator.h"
#include "foundation/Dispatch.h"

namespace {

// The dark rounded box: generic (0.05, 0.05, 0.05) at the box alpha, corner radius 15.
class HudBox : public QWidget {
public:
    explicit HudBox(QWidget* parent) : QWidget(parent)
    {
        // The effect covers the box and its children, so the text and the indicators fade together
        // with the background.
        effect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect_);
    }
    void setFill(const QColor& fill)
    {
        fill_ = fill;
        update();
    }
    QGraphicsOpacityEffect* effect() const { return effect_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), 15, 15);
    }

private:
    QGraphicsOpacityEffect* effect_ = nullptr;
    QColor fill_;
};

// The click catcher over the whole overlay: draws nothing and takes every press while it is on.
class HudMask : public QWidget {
public:
    explicit HudMask(QWidget* parent) : QWidget(parent) {}

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

HudBox* boxOf(QWidget* box)
{
    return static_cast<HudBox*>(box);
}

QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}

} // namespace

QJProgressHUD::BoxLayout QJProgressHUD::layoutBox(double singleLineWidth, double wrappedHeight, bool hasStatus,
                                                  double padding, const QSizeF& indicatorSize)
{
    const double p = padding;
    const double iw = indicatorSize.width();
    const double ih = indicatorSize.height();
    const double wMax = kBoxMaxWidth - 2 * p;
    const double hMax = kBoxMaxHeight - 2 * p;
    double w = singleLineWidth + 5;
    double h = hasStatus ? static_cast<float>(wrappedHeight + 8) : 0.0;
    w = std::min(std::max(w, iw), wMax);
    // The cap on the text leaves room for the indicator, the padding and the gaps, so a long
    // status gets less height rather than making the box taller than kBoxMaxHeight.
    h = std::min(h, hMax - ih - 1.5 * p);
    BoxLayout out;
    out.label = QRectF(p, h != 0 ? p : 0, w, h);
    const double gap = h != 0 ? p / 3 : p;
    out.indicator = QRectF((w + 2 * p) / 2 - iw / 2, out.label.y() + h + gap, iw, ih);
    out.size = QSizeF(w + 2 * p, out.indicator.y() + ih + p + (h != 0 ? p / 3 : 0));
    return out;
}

QJProgressHUD& QJProgressHUD::instance()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    // The overlay becomes a child of the view it covers and is destroyed with it; the QPointer
    // then turns null and the next call builds a fresh one, with default settings.
    static QPointer<QJProgressHUD> shared;
    if (!shared) {
        shared = new QJProgressHUD;
        shared->initializePopup();
    }
    return *shared;
}

QJProgressHUD::QJProgressHUD() : QWidget(nullptr)
{
    hide();
}

void QJProgressHUD::initializePopup()
{
    box_ = new HudBox(this);
    label_ = new QLabel(box_);
    activityIndicator_ = new QJActivityIndicator(box_);
    progressIndicator_ = new QJProgressIndicator(box_);
    mask_ = new HudMask(this);
    mask_->hide();
    box_->hide();
    label_->setFont(TextMeasurer::boldSystemFont(12));
    label_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.85); background: transparent;"));
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(static_cast<int>(kAnimationSeconds * 1000));
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
}

void QJProgressHUD::showStatus(const QString& status, QWidget* view)
{
    instance().showStatusFromView(status, view);
}

void QJProgressHUD::showProgress(double progress, const QString& status, QWidget* view)
{
    instance().showProgressFromView(progress, status, view);
}

void QJProgressHUD::dismiss()
{
    QJProgressHUD& hud = instance();
    // With keepActivityCount_ set, two shows need two dismisses; without it the first dismiss
    // hides the box whatever the count.
    if (hud.keepActivityCount_) {
        hud.popOneActivity();
    } else {
        hud.hideViewAnimated();
    }
}

void QJProgressHUD::popActivity()
{
    instance().popOneActivity();
}

void QJProgressHUD::setBackgroundAlpha(double alpha, bool)
{
    QJProgressHUD& hud = instance();
    hud.backgroundAlpha_ = alpha;
    hud.setBackground();
}

void QJProgressHUD::showStatusFromView(const QString& status, QWidget* view)
{
    if (!view) return;
    parentView_ = view;
    label_->setText(status);
    activityIndicator_->show();
    progressIndicator_->hide();
    activityIndicator_->startAnimation();
    if (displaying_) {
        replaceViewQuick();
    } else {
        showViewAnimated();
    }
}

void QJProgressHUD::showProgressFromView(double progress, const QString& status, QWidget* view)
{
    if (!view) return;
    parentView_ = view;
    label_->setText(status);
    activityIndicator_->hide();
    progressIndicator_->show();
    activityIndicator_->stopAnimation();
    progressIndicator_->showProgress(static_cast<float>(progress));
    if (displaying_) {
        replaceViewQuick();
    } else {
        showViewAnimated();
    }
}

void QJProgressHUD::popOneActivity()
{
    // A pop with no show to match is ignored, which keeps the count from going below zero.
    if (activityCount_ == 0) return;
    if (--activityCount_ == 0) hideViewAnimated();
}

double QJProgressHUD::heightForString(const QString& string, const QFont& font, double width)
{
    return TextMeasurer::shared().boundingSize(string, font, width).height();
}

// Centres the box, scaled about its middle, in a rectangle: with pSize_ 100 by 80, no offset and
// scale 0.75, a 400 by 300 overlay gives (162.5, 120) and 75 by 60.
QRectF QJProgressHUD::getCenterWithinRect(const QRectF& rect, double scale) const
{
    const double w = pSize_.width() * scale;
    const double h = pSize_.height() * scale;
    return {rect.width() / 2 - w / 2 + pOffset_.x(), rect.height() / 2 - h / 2 + pOffset_.y(), w, h};
}

void QJProgressHUD::setBackground()
{
    boxOf(box_)->setFill(QColor::fromRgbF(0.05f, 0.05f, 0.05f, static_cast<float>(pAlpha_)));
    update();
}

void QJProgressHUD::updateLayout()
{
    setBackground();
    const QString status = label_->text();
    const bool hasStatus = !status.isEmpty();
    const double p = pPadding_;
    const double singleLine = hasStatus ? TextMeasurer::shared().size(status, label_->font()).width() : 0;
    const double wrapped = hasStatus ? heightForString(status, label_->font(), kBoxMaxWidth - 2 * p) : 0;
    const BoxLayout l = layoutBox(singleLine, wrapped, hasStatus, p, indicatorSize_);
    pSize_ = l.size;
    // The box gets its new size before its children are placed, because a y-up frame is turned
    // into widget coordinates with the parent's height.
    box_->resize(YUpGeometry::toQtRect(QRectF(QPointF(), l.size)).size());
    YUpGeometry::setFrame(*label_, l.label);
    YUpGeometry::setFrame(*activityIndicator_, l.indicator);
    YUpGeometry::setFrame(*progressIndicator_, l.indicator);
    progressIndicator_->setRingThickness(6);
    progressIndicator_->sizeToFit();
    activityIndicator_->setColor(Qt::white);
    update();
    box_->update();
}

void QJProgressHUD::placeOver(QWidget& view)
{
    if (parentWidget() != &view) {
        // The filter comes off the old view while parentWidget() still names it. setParent also
        // hides a widget, which is why show() follows below.
        if (parentWidget()) parentWidget()->removeEventFilter(this);
        setParent(&view);
        view.installEventFilter(this);
    }
    setGeometry(view.rect());
    show();
    raise();
}

void QJProgressHUD::setBoxFrame(const QRectF& yUpFrame)
{
    box_->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(yUpFrame, height())));
}

void QJProgressHUD::beginShowView()
{
    updateLayout();
    // The overlay takes the view's size first, since the box is then centred in rect() and flipped
    // with height().
    if (parentView_) placeOver(*parentView_);
    box_->show();
    box_->raise();
    setBoxFrame(getCenterWithinRect(QRectF(rect()), 1.0));
    displaying_ = true;
    ++activityCount_;
    addMask();
}

void QJProgressHUD::addMask()
{
    mask_->setGeometry(rect());
    // When actions are enabled both widgets must let the mouse through: a press that passes the
    // mask alone would still land on the overlay beneath it.
    mask_->setAttribute(Qt::WA_TransparentForMouseEvents, actionsEnabled_);
    setAttribute(Qt::WA_TransparentForMouseEvents, actionsEnabled_);
    mask_->show();
    mask_->raise();
}

void QJProgressHUD::removeMask()
{
    mask_->hide();
}

void QJProgressHUD::setActionsEnabled(bool enabled)
{
    actionsEnabled_ = enabled;
    if (mask_->isVisible()) addMask();
}

void QJProgressHUD::showViewAnimated()
{
    beginShowView();
    boxOf(box_)->effect()->setOpacity(0);
    boxOpacity_ = 0;
    animatingShow_ = true;
    animateBox(pAlpha_, getCenterWithinRect(QRectF(rect()), 1.0), [this] { animatingShow_ = false; });
}

void QJProgressHUD::replaceViewQuick()
{
    // The box is opaque again before a fade still running ends, so a hide under way leaves the overlay up.
    boxOpacity_ = pAlpha_;
    finishRunningAnimation();
    beginShowView();
    boxOpacity_ = pAlpha_;
    // Finishing a hide leaves the effect at 0 and the box at 0.75 of its size; beginShowView
    // restored the frame, and the opacity is restored here.
    boxOf(box_)->effect()->setOpacity(pAlpha_);
}

void QJProgressHUD::hideViewAnimated()
{
    finishRunningAnimation();
    const QRectF target = getCenterWithinRect(QRectF(rect()), 0.75);
    progressIndicator_->clear();
    animatingShow_ = true;
    animateBox(0, target, [this] {
        animatingShow_ = false;
        // A show that arrived during the fade has set boxOpacity_ to pAlpha_, and the overlay then
        // stays.
        if (boxOpacity_ == 0) finishHideView();
    });
}

void QJProgressHUD::finishHideView()
{
    box_->hide();
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    hide();
    // Detached from the view, the overlay outlives it and can be shown over another.
    setParent(nullptr);
    parentView_ = nullptr;
    displaying_ = false;
    removeMask();
    activityIndicator_->stopAnimation();
}

void QJProgressHUD::animateBox(double opacity, const QRectF& frame, std::function<void()> completion)
{
    // Ends the earlier run first, because that calls its completion, which may read boxOpacity_
    // and must not see the new target; the start values read next are then settled ones.
    finishRunningAnimation();
    const double fromOpacity = boxOf(box_)->effect()->opacity();
    const QRectF fromFrame = YUpGeometry::flipRect(QRectF(box_->geometry()), height());
    boxOpacity_ = opacity;
    completion_ = std::move(completion);
    // The connections of the last run hold its own start and end values and would move the box
    // along with the new ones.
    QObject::disconnect(animation_, nullptr, this, nullptr);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
        const double t = v.toDouble();
        boxOf(box_)->effect()->setOpacity(fromOpacity + (opacity - fromOpacity) * t);
        setBoxFrame(lerp(fromFrame, frame, t));
    });
    QObject::connect(animation_, &QVariantAnimation::finished, this, [this] {
        // The completion is taken out before it is called, so it runs once even when
        // finishRunningAnimation also reaches for it, and it may start another animation.
        if (auto done = std::exchange(completion_, nullptr)) done();
    });
    animation_->start();
    update();
}

void QJProgressHUD::finishRunningAnimation()
{
    if (animation_->state() != QAbstractAnimation::Running) return;
    animation_->setCurrentTime(animation_->duration()); // shows the end values and ends the run
    if (animation_->state() == QAbstractAnimation::Running) animation_->stop();
    if (auto done = std::exchange(completion_, nullptr)) done();
}

bool QJProgressHUD::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        mask_->setGeometry(rect());
        // The box keeps its place at the centre (flexible margins).
        const QRect g = box_->geometry();
        const QRectF centre = getCenterWithinRect(QRectF(rect()), 1.0);
        setBoxFrame(QRectF(centre.x(), centre.y(), g.width(), g.height()));
    }
    // The event is passed on, so the view still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void QJProgressHUD::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(backgroundAlpha_)));
}
