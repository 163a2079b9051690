/*
 * Draws a small plate with an icon for one transition record and passes on the mouse input that
 * misses the icon. The record's type picks the visibility and the picture's name, the show type
 * the picture's size. A press looks up the widget beneath once, and the moves and the release go
 * to that same widget, so a drag carries on after the pointer has left it. Retiring the view
 * during such a drag puts its deletion off until the release.
 */
#include "app/editor/timeline/QVTrackTransitionView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "app/editor/timeline/QVBaseButton.h"
#include "controls/rules/YUpGeometry.h"

namespace {

// In the order of the type numbers, which start at 1. A new name goes at the end, and the bound 11
// in both lookups has to grow with it.
const char* const kTypeNames[] = {"fadeintowhite", "fadeintoblack", "blend",      "spin",
                                  "wipeleft",      "wiperight",     "horizontalblur", "verticalblur",
                                  "crosszoom",     "spotlight",     "clockwipe"};
const QString kGeneral = QStringLiteral("ic_sidebar_transitions_nor");

} // namespace

QVTrackTransitionView::QVTrackTransitionView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    iconImageButton_ = new QVBaseButton(this);
    iconImageButton_->onClick = [this](QVBaseButton&) { buttionAction(); };
    setState(kHidden);
    updateImageView();
}

QString QVTrackTransitionView::imageNamedWithType(qint32 type) {
    // The table starts at index 0, so type 3 reads entry 2 and gives "transition_blend01_nor".
    if (type < 1 || type > 11) return kGeneral;
    return QStringLiteral("transition_") + QLatin1String(kTypeNames[type - 1]) + QStringLiteral("01_nor");
}

QString QVTrackTransitionView::selectedImageNamedWithType(qint32 type) {
    if (type < 1 || type > 11) return kGeneral;
    return QStringLiteral("transition_") + QLatin1String(kTypeNames[type - 1]) + QStringLiteral("01_sel");
}

void QVTrackTransitionView::setTransition(const QVTrackTransition& transition) {
    transition_ = transition;
    setState(transition.transitionType != 0 ? kShown : kHidden);
    updateImageView();
}

void QVTrackTransitionView::setState(qint64 state) {
    state_ = state;
    switch (state) {
    case kHidden: hide(); break;
    case kShown:
    case kShownToo: show(); break;
    case kShownWithoutIcon:
        show();
        iconImageButton_->hide();
        break;
    default: break;
    }
    update();
}

void QVTrackTransitionView::setIsEnable(bool enable) {
    isEnable_ = enable;
    iconImageButton_->setEnabled(enable);
    // A disabled Qt button still takes the presses on it: the icon lets them through to this view, which hands
    // them to the clip beneath.
    iconImageButton_->setAttribute(Qt::WA_TransparentForMouseEvents, !enable);
    update();
}

void QVTrackTransitionView::setShowType(qint64 showType) {
    showType_ = showType;
    updateImageView();
}

void QVTrackTransitionView::updateImageView() {
    QString normal, selected;
    switch (showType_) {
    case 0:
        normal = imageNamedWithType(transition_.transitionType);
        selected = selectedImageNamedWithType(transition_.transitionType);
        imageWidth_ = 24;
        break;
    case 1:
        normal = selected = QStringLiteral("ic_sidebar_transitions_mid");
        imageWidth_ = 8;
        break;
    case 2:
        normal = selected = QStringLiteral("ic_sidebar_transitions_small");
        imageWidth_ = 2;
        break;
    // An unknown show type keeps the last pictures and width.
    default: return;
    }
    iconImageButton_->setNormalImage(normal);
    iconImageButton_->setSelectedImage(selected);
    iconImageButton_->setIsSelected(iconImageButton_->isSelected());
    layoutIcon();
    update();
}

void QVTrackTransitionView::layoutIcon() {
    const int w = int(std::lround(imageWidth_));
    // Centred across the view at full height: in a view 40 wide, a 24 wide icon starts at x = 8.
    // In a view narrower than the icon x turns negative, and the icon is clipped on both sides.
    iconImageButton_->setGeometry((width() - w) / 2, 0, w, height());
}

void QVTrackTransitionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutIcon();
}

void QVTrackTransitionView::setFrame(const QRectF& yUpFrame) {
    frame_ = yUpFrame;
    applyGeometry();
}

void QVTrackTransitionView::applyGeometry() {
    const double h = parentWidget() ? parentWidget()->height() : frame_.height();
    setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(frame_, h)));
}

void QVTrackTransitionView::buttionAction() {
    // The selection flips before the report, so the callback finds the new state on the button.
    iconImageButton_->setIsSelected(!iconImageButton_->isSelected());
    if (didSelected) didSelected(*this, transition_, *iconImageButton_);
}

// The look under the icon: a rounded plate, bright when selected and faint while the icon takes no presses.
// The icon button shows the transition's picture (drawn by the image step) over it.
void QVTrackTransitionView::paintEvent(QPaintEvent*) {
    if (retired_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the outline, 1 px wide, lies wholly inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool selected = iconImageButton_->isSelected();
    QColor plate = selected ? QColor(0xC0, 0x4C, 0xF8) : QColor(0x2B, 0x2B, 0x33, 230);
    if (!isEnable_) plate.setAlphaF(plate.alphaF() * 0.5);
    p.setPen(QPen(QColor(255, 255, 255, isEnable_ ? 150 : 70), 1));
    p.setBrush(plate);
    p.drawRoundedRect(r, std::min(4.0, r.width() / 2), 4);
}

QWidget* QVTrackTransitionView::widgetBeneath(QPointF localPoint) const {
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    const QPoint at = mapToParent(localPoint).toPoint();
    const auto siblings = parent->children();
    // Qt lists children from the bottom of the stack to the top, so walking backwards meets the
    // topmost sibling first.
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (!w || w == this || !w->isVisible() || w->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        // Two overlapping transition views could otherwise hand one press back and forth without
        // end.
        if (dynamic_cast<QVTrackTransitionView*>(w)) continue;
        if (w->geometry().contains(at)) {
            QWidget* child = w->childAt(w->mapFromParent(at));
            return child ? child : w;
        }
    }
    return parent;
}

void QVTrackTransitionView::forward(QMouseEvent* event) {
    QWidget* target = pressTarget_;
    // The pointer clears itself if the target is deleted during the drag; the rest of the drag is
    // then dropped.
    if (!target) return;
    const QPointF local = target->mapFromGlobal(event->globalPosition());
    // Only the local position is recomputed, so the target reads the pointer in its own
    // coordinates.
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(target, &copy);
    event->setAccepted(copy.isAccepted());
}

void QVTrackTransitionView::mousePressEvent(QMouseEvent* event) {
    pressTarget_ = widgetBeneath(event->position());
    forward(event);
}

void QVTrackTransitionView::mouseMoveEvent(QMouseEvent* event) { forward(event); }

void QVTrackTransitionView::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
    pressTarget_ = nullptr;
    // The target may call retire() while it handles the release in forward(). The press target is
    // still set at that moment, so the deletion is left to this line.
    if (retired_) deleteLater();
}

void QVTrackTransitionView::retire() {
    retired_ = true;
    if (!pressTarget_) {
        hide();
        deleteLater();
        return;
    }
    // Stays shown, so that Qt keeps delivering the drag here, but draws nothing and takes no new press.
    iconImageButton_->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    update();
}
