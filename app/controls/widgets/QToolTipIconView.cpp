/*
 * Swaps an icon's image and shows a tip window as the pointer comes and goes. Entering sets the
 * selected image, makes the popover on first use and sizes it for the current tip before showing
 * it; leaving and pressing both end in leaveFocus, which undoes this. The flat button lies over
 * the image and takes its own left clicks, so these run clickHandle without reaching
 * mousePressEvent.
 */
#include "controls/widgets/QToolTipIconView.h"

#include <QMouseEvent>
#include <QPushButton>

#include "controls/widgets/GSCustomPopover.h"
#include "controls/widgets/QDownloadFunctionTipController.h"
#include "controls/widgets/QNamedImageView.h"

QToolTipIconView* QToolTipIconView::view(QWidget* parent)
{
    return new QToolTipIconView(parent);
}

QToolTipIconView::QToolTipIconView(QWidget* parent) : QWidget(parent)
{
    resize(kSide, kSide);
    imageView_ = new QNamedImageView(this);
    imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    clickTarget_ = new QPushButton(this);
    clickTarget_->setFlat(true);
    clickTarget_->setFocusPolicy(Qt::NoFocus);
    clickTarget_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    QObject::connect(clickTarget_, &QPushButton::clicked, this, [this] { btnClickAction(); });
}

QToolTipIconView::~QToolTipIconView()
{
    delete popover1_; // a top-level window: not a child of the view
}

void QToolTipIconView::setTipString(const QString& tip)
{
    tipString_ = tip;
    if (clickTarget_) clickTarget_->setAccessibleName(tip);
}

void QToolTipIconView::setNormalImage(const QString& name)
{
    normalImage_ = name;
    imageView_->setImageName(name);
}

void QToolTipIconView::btnClickAction()
{
    if (clickHandle_) clickHandle_();
}

void QToolTipIconView::makeTip()
{
    // Both pointers are set together, so a non-null popover1_ means that vc1_ can be used too.
    if (popover1_) return;
    vc1_ = new QDownloadFunctionTipController;
    popover1_ = new GSCustomPopover(vc1_);
}

void QToolTipIconView::enterEvent(QEnterEvent*)
{
    onFocus_ = true;
    imageView_->setImageName(selectedImage_);
    makeTip();
    // Set again on each entry, before the size is asked for, so a tip changed between two hovers
    // is shown and measured.
    vc1_->setTipTitle(tipString_);
    popover1_->setContentSize(vc1_->sizeForTitle());
    popover1_->showRelativeToRect(QRectF(rect()), this, GSCustomPopover::PreferredEdge::MinY);
}

void QToolTipIconView::leaveFocus()
{
    imageView_->setImageName(normalImage_);
    if (popover1_) popover1_->dismiss();
    onFocus_ = false;
}

void QToolTipIconView::leaveEvent(QEvent*)
{
    leaveFocus();
}

void QToolTipIconView::mousePressEvent(QMouseEvent*)
{
    // The handler runs before this press clears the hover state, and it must not delete the view,
    // which is still used afterwards.
    if (onFocusHandle_) onFocusHandle_(tipString_);
    leaveFocus();
}

void QToolTipIconView::resizeEvent(QResizeEvent*)
{
    imageView_->setGeometry(rect());
    // Centred: in a view 28 wide the target starts at (28 - 16) / 2 = 6.
    const QRect image((width() - kImageSide) / 2, (height() - kImageSide) / 2, kImageSide, kImageSide);
    clickTarget_->setGeometry(image);
}
