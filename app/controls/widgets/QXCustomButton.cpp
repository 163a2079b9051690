/*
 * Places an image and a title inside a view that acts as a button, and runs a click callback. The
 * layout setters store a value and call setNeedsLayout, which gathers their requests into one
 * zero-delay timer; show, resize and layout-request events call layoutNow at once. layoutNow
 * measures the title, lets layoutFrames compute both frames with y growing upwards, and flips them
 * into Qt's coordinates. The three child widgets let the mouse through, so the button itself gets
 * the presses and releases.
 */
#include "controls/widgets/QXCustomButton.h"

#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/AccessibleControl.h"

QXCustomButton::QXCustomButton(QWidget* parent) : QWidget(parent)
{
    // The three parts, in this order; the owner styles them.
    backgroundView();
    // Siblings stack in the order they are made, so the background ends up beneath the image and
    // the title.
    imageView();
    titleLabel();
    AccessibleControl::markAsButton(this);
}

QXCustomButton::Frames QXCustomButton::layoutFrames(quint64 direction, quint64 imagePostion, const QSizeF& size,
                                                    const QXEdgeInsets& insets, const QSizeF& imageSize, double vSpace,
                                                    const QSizeF& titleSize, const Frames& current)
{
    const double W = size.width(), H = size.height();
    const double T = insets.top, L = insets.left, B = insets.bottom, R = insets.right;
    const double iw = imageSize.width(), ih = imageSize.height();
    const double tw = titleSize.width(), th = titleSize.height();
    // Centres a length between the insets, or starts it at the near inset when it does not fit.
    // With W 100, L 10 and R 20, a width of 30 starts at 10 + 40 / 2 = 30, and a width of 80 at
    // 10.
    auto cx = [&](double w) { return W - L - R - w > 0 ? L + (W - L - R - w) / 2 : L; };
    auto cy = [&](double h) { return H - T - B - h > 0 ? T + (H - T - B - h) / 2 : T; };

    Frames f = current;
    if (direction == 0) {
        switch (imagePostion) {
        case 0:
            f = {QRectF(), QRectF(cx(tw), cy(th), tw, th)};
            break;
        case 1:
            // T is the lower margin, as y grows upwards: the image stands on it and the title sits
            // directly above the image.
            f = {QRectF(cx(iw), T, iw, ih), QRectF(cx(tw), T + ih, tw, th)};
            break;
        case 3: {
            // The image hangs below the upper margin and the title is centred in the space under
            // it. With H 100, T and B 10, an image 40 high and a title 20 high, room is 20: the
            // title starts at 20 and the image at 50.
            const double room = H - T - B - th - ih;
            f = {QRectF(cx(iw), H - ih - B, iw, ih), QRectF(cx(tw), room > 0 ? T + room / 2 : T, tw, th)};
            break;
        }
        default:
            break;
        }
    } else {
        // Any direction other than 0 comes here, not just 1.
        switch (imagePostion) {
        case 0:
            f = {QRectF(), QRectF(cx(tw), cy(th), tw, th)};
            break;
        case 2:
            // With L 10, an image 20 wide and a vSpace of 5, the title starts at 35.
            f = {QRectF(L, cy(ih), iw, ih), QRectF(L + iw + vSpace, cy(th), tw, th)};
            break;
        case 4:
            f = {QRectF(W - L - R - iw, T, iw, ih), QRectF(L, cy(th), tw, th)};
            break;
        default:
            break;
        }
    }
    return f;
}

void QXCustomButton::setDirection(quint64 direction)
{
    direction_ = direction;
    setNeedsLayout();
}

void QXCustomButton::setImagePostion(quint64 position)
{
    imagePostion_ = position;
    setNeedsLayout();
}

void QXCustomButton::setContentInset(const QXEdgeInsets& insets)
{
    contentInset_ = insets;
    setNeedsLayout();
}

void QXCustomButton::setImageSize(const QSizeF& size)
{
    imageSize_ = size;
    setNeedsLayout();
}

void QXCustomButton::setVSpace(double space)
{
    vSpace_ = space;
    setNeedsLayout();
}

void QXCustomButton::setTitle(const QString& title)
{
    title_ = title;
    titleLabel()->setText(title.isNull() ? QStringLiteral("") : title);
    setNeedsLayout();
}

void QXCustomButton::setAttributedTitle(const QXAttributedTitle& title)
{
    // title_ stays as it was. Both title setters write to the same label, so the later call
    // decides the text shown.
    attributedTitle_ = title;
    QLabel* label = titleLabel();
    label->setText(title.text);
    label->setFont(title.font);
    QPalette p = label->palette();
    // An invalid colour keeps the label's present one, which may come from an earlier styled
    // title.
    if (title.color.isValid()) p.setColor(QPalette::WindowText, title.color);
    label->setPalette(p);
    setNeedsLayout();
}

QWidget* QXCustomButton::backgroundView()
{
    if (!backgroundView_) {
        backgroundView_ = new QWidget(this);
        backgroundView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return backgroundView_;
}

QWidget* QXCustomButton::imageView()
{
    if (!imageView_) {
        imageView_ = new QWidget(this);
        imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return imageView_;
}

QLabel* QXCustomButton::titleLabel()
{
    if (!titleLabel_) {
        titleLabel_ = new QLabel(this);
        titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        titleLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    return titleLabel_;
}

void QXCustomButton::layoutNow()
{
    // Cleared first, so a timer still waiting finds nothing left to do.
    layoutPending_ = false;
    backgroundView()->setGeometry(rect());
    QLabel* label = titleLabel();
    const QSizeF measured = TextMeasurer::shared().size(label->text(), label->font());
    // Rounded up so that the label is not narrower than its text: 41.2 becomes 42.
    const QSizeF titleSize(std::ceil(measured.width()), std::ceil(measured.height()));
    const double H = height();
    // Read back from the widgets, so an arrangement outside the rule leaves both where they are.
    const Frames current{YUpGeometry::frame(*imageView()), YUpGeometry::frame(*label)};
    const Frames f = layoutFrames(direction_, imagePostion_, QSizeF(size()), contentInset_, imageSize_, vSpace_, titleSize,
                                  current);
    imageView()->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(f.image, H)));
    label->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(f.title, H)));
}

void QXCustomButton::setNeedsLayout()
{
    if (layoutPending_) return;
    layoutPending_ = true;
    // With the button as the timer's context, the call is dropped if the button is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        if (layoutPending_) layoutNow();
    });
}

bool QXCustomButton::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) layoutNow();
    return QWidget::event(event);
}

void QXCustomButton::resizeEvent(QResizeEvent*)
{
    layoutNow();
}

// Accepting the press makes Qt send the matching release here, even when the pointer has left the
// button.
void QXCustomButton::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // swallowed: no highlight, not passed on
}

void QXCustomButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button clicks; a right or middle release does nothing.
    if (event->button() == Qt::LeftButton && itemClick_) itemClick_(nullptr);
}
