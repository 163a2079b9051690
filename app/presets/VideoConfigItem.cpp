/*
 * Draws one preset as an icon, three labels and two buttons, and turns clicks into delegate calls.
 * setVideoParams takes texts and icon from the preset and lays the row out again, since positions
 * depend on the length of the size text. The background depends on selection and pointer: a
 * selected row keeps its colour while the pointer enters and leaves. The remove button needs both
 * showCloseBtn_ and the pointer over the row.
 */
#include "presets/VideoConfigItem.h"
#include "controls/widgets/AccessibleControl.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/ControlImages.h"
#include "controls/theme/DarkTheme.h"
#include "presets/ConfigContendLayout.h"
#include "presets/ConfigRowLabel.h"
#include "presets/ConfigRowModel.h"
#include "tasks/VideoParams.h"

namespace {

// The button takes no keyboard focus, so a click on it leaves the focus where it was.
QToolButton* makeImageButton(QWidget* parent, const QString& image, const QSize& size)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(ControlImages::icon(image));
    button->setIconSize(size);
    // No highlight while pressed.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
    return button;
}

} // namespace

VideoConfigItem::VideoConfigItem(QWidget* parent) : QWidget(parent)
{
    // Lets mouseMoveEvent run without a pressed button, which it needs to show the remove button.
    setMouseTracking(true);
    typeBtn_ = makeImageButton(this, QStringLiteral("convert_ic_video"), QSize(24, 24));
    typeField_ = presets_detail::makeRowLabel(this, 14, DarkTheme::kText);
    typeField_->setWordWrap(true);
    sizeField_ = presets_detail::makeRowLabel(this, 12, DarkTheme::kSecondaryText);
    encodeField_ = presets_detail::makeRowLabel(this, 12, DarkTheme::kSecondaryText);
    editBtn_ = makeImageButton(this, QStringLiteral("convert_ic_edit"), QSize(16, 16));
    closeBtn_ = makeImageButton(this, QStringLiteral("convert_ic_delete"), QSize(16, 16));
    connect(typeBtn_, &QToolButton::clicked, this, [this] { typeBtnClick(); });
    connect(editBtn_, &QToolButton::clicked, this, [this] { editBtnClick(); });
    connect(closeBtn_, &QToolButton::clicked, this, [this] { removeBtnClick(); });
    typeBtn_->setAccessibleName(app_detail::localizedString("Choose"));
    editBtn_->setAccessibleName(app_detail::localizedString("Edit"));
    closeBtn_->setAccessibleName(app_detail::localizedString("Remove"));
    AccessibleControl::markAsListItem(this, QString(), true);
    AccessibleControl::setCaption(this, typeField_);
    // These two calls use the widgets made above, so they have to stay at the end.
    setIsSelected(false);
    setShowCloseBtn(true);
}

void VideoConfigItem::setVideoParams(std::shared_ptr<VideoParams> params)
{
    videoParams_ = std::move(params);
    // With a null preset the labels, the icon and typeImage_ keep their earlier values.
    if (!videoParams_) return;
    const ConfigRowModel::PresetTexts t = ConfigRowModel::presetTexts(*videoParams_);
    typeField_->setText(t.typeText);
    sizeField_->setText(t.sizeText);
    encodeField_->setText(t.encodeText);
    typeImage_ = t.image;
    typeBtn_->setIcon(ControlImages::icon(t.image));
    // The width of the size text and the gap may have changed with no change in the row's size, so
    // Qt would not ask for a new layout. The handler ignores its argument, so null will do;
    // typeImage_ must be set before this.
    resizeEvent(nullptr);
}

void VideoConfigItem::setIsSelected(bool selected)
{
    isSelected_ = selected;
    AccessibleControl::setSelected(this, selected);
    // The hover colour is dropped here even if the pointer is over the row; an unselected row gets
    // it back at the next enterEvent.
    setBackground(ConfigRowModel::presetRowColor(selected, false));
}

void VideoConfigItem::setShowCloseBtn(bool show)
{
    showCloseBtn_ = show;
    // Hidden for true as well: the button then appears when the pointer next enters or moves.
    closeBtn_->hide();
}

void VideoConfigItem::setBackground(const QColor& color)
{
    background_ = color;
    update();
}

void VideoConfigItem::typeBtnClick()
{
    if (delegate_) delegate_->videoConfigItemDidSelected(this);
}

void VideoConfigItem::editBtnClick()
{
    if (delegate_) delegate_->videoConfigItemDidEdit(this);
}

void VideoConfigItem::removeBtnClick()
{
    if (delegate_) delegate_->videoConfigItemDidRemove(this);
}

void VideoConfigItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The plain row colour goes down first, so that a translucent background_ blends with it and
    // not with what lies behind the row.
    painter.fillRect(rect(), ConfigRowModel::presetRowColor(false, false));
    painter.fillRect(rect(), background_);
}

void VideoConfigItem::enterEvent(QEnterEvent*)
{
    if (showCloseBtn_) closeBtn_->show();
    if (!isSelected_) setBackground(ConfigRowModel::presetRowColor(false, true));
}

void VideoConfigItem::mouseMoveEvent(QMouseEvent* event)
{
    if (showCloseBtn_) closeBtn_->show();
    QWidget::mouseMoveEvent(event);
}

void VideoConfigItem::leaveEvent(QEvent*)
{
    if (showCloseBtn_) closeBtn_->hide();
    if (!isSelected_) setBackground(ConfigRowModel::presetRowColor(false, false));
}

void VideoConfigItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A click beside the buttons takes the same path as a click on the icon, so the delegate
    // cannot tell them apart.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) typeBtnClick();
}

// presetRow receives the measured width of the size text and the gap after it: for a text 60 wide
// that is 60 and 8 with the audio image, 60 and 0 with any other.
void VideoConfigItem::resizeEvent(QResizeEvent*)
{
    const TextMeasurer& measure = TextMeasurer::shared();
    const double sizeWidth = measure.size(sizeField_->text(), sizeField_->font()).width();
    // A video row's format text starts with its own comma and follows the size directly.
    const double gap = typeImage_ == QLatin1String("convert_ic_format_audio") ? 8 : 0;
    const ConfigContendLayout::PresetRow l = ConfigContendLayout::presetRow(width(), height(), sizeWidth, gap);
    YUpGeometry::setFrame(*typeBtn_, l.typeBtn);
    YUpGeometry::setFrame(*typeField_, l.typeField);
    YUpGeometry::setFrame(*sizeField_, l.sizeField);
    YUpGeometry::setFrame(*encodeField_, l.encodeField);
    YUpGeometry::setFrame(*editBtn_, l.editBtn);
    YUpGeometry::setFrame(*closeBtn_, l.closeBtn);
}
