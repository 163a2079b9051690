/*
 * Draws a tab with an icon, a caption and a badge, whose look depends on a status string and on
 * selection. The badge number lives in the user defaults: setStatus() reads it for "finished", and
 * setIsSelected() sets it back to 0. A change of the stored number therefore shows only after the
 * next setStatus(). A press just calls the handler; the selected look follows when setIsSelected()
 * is called.
 */
#include "download/ToolBoxDownloadConfigItem.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QNamedImageView.h"
#include "download/AfterDownloadsAction.h"
#include "foundation/UserDefaults.h"

using app_detail::localizedString;

ToolBoxDownloadConfigItem::ToolBoxDownloadConfigItem(QWidget* parent)
    : QWidget(parent)
{
    resize(200, kRowHeight);
    contendView_ = new LayerBackedView(this, Qt::transparent);
    // This also covers the icon, caption and badge inside it, so presses anywhere on the tab reach
    // mousePressEvent() of the item itself.
    contendView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconImageView_ = new QNamedImageView(contendView_);
    titleLabel_ = new QLabel(contendView_);
    AccessibleControl::markAsPageTab(this);
    AccessibleControl::setCaption(this, titleLabel_);
    popBackView_ = new LayerBackedView(contendView_, hexColor("#0DCCBC"));
    // Half of the badge height of 16 set in resizeEvent(), which makes its ends round.
    popBackView_->setCornerRadius(8);
    comleteLabel_ = new QLabel(popBackView_);
    comleteLabel_->setAlignment(Qt::AlignCenter);
    comleteLabel_->setFont(TextMeasurer::systemFont(11));
    comleteLabel_->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    popBackView_->hide();
    setTitleLook(false);
}

// An unknown status is stored but leaves icon, caption and badge as they were.
void ToolBoxDownloadConfigItem::setStatus(const QString& status)
{
    status_ = status;
    if (status == QLatin1String("downloading")) {
        iconImageView_->setImageName(QStringLiteral("download_ic_downloading"));
        titleLabel_->setText(localizedString("Downloading"));
        setAccessibleName(titleLabel_->text());
        popBackView_->hide();
    } else if (status == QLatin1String("finished")) {
        iconImageView_->setImageName(QStringLiteral("download_ic_succeed"));
        titleLabel_->setText(localizedString("Complete"));
        setAccessibleName(titleLabel_->text());
        const qint64 count = UserDefaults::standardUserDefaults().integerForKey(QString::fromLatin1(kCompleteTaskCountKey));
        // The badge is hidden at 0 and capped at two digits to fit its width: 7 shows "7", while
        // 100 and 250 both show "99".
        popBackView_->setVisible(count != 0);
        comleteLabel_->setText(count > 99 ? QStringLiteral("99") : QString::number(count));
    }
}

void ToolBoxDownloadConfigItem::setTitleLook(bool selected)
{
    titleLabel_->setFont(selected ? TextMeasurer::font(QStringLiteral("Helvetica Bold"), 14) : TextMeasurer::font(QStringLiteral("Helvetica"), 14));
    titleLabel_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(NSColorHexString::styleSheetColor(hexColor("#FFFFFF", selected ? 1.0 : 0.6))));
    // A selected icon is drawn plainly; an effect at full opacity misplaces it.
    if (selected) {
        // Qt deletes the installed effect when it is replaced by null, so going back to unselected
        // needs a new one.
        iconImageView_->setGraphicsEffect(nullptr);
    } else if (!iconImageView_->graphicsEffect()) {
        auto* effect = new QGraphicsOpacityEffect(iconImageView_);
        effect->setOpacity(0.6);
        iconImageView_->setGraphicsEffect(effect);
    }
}

void ToolBoxDownloadConfigItem::setIsSelected(bool selected)
{
    isSelected_ = selected;
    AccessibleControl::setSelected(this, selected);
    contendView_->setBackgroundColor(selected ? hexColor("#0DD4C3", 0.4) : QColor(Qt::transparent));
    setTitleLook(selected);
    // Selecting the tab counts as having seen the finished downloads. The status has to be set
    // before this call: with anything but "downloading" in status_, the stored number is cleared.
    if (selected && status_ != QLatin1String("downloading")) {
        popBackView_->hide();
        UserDefaults::standardUserDefaults().setInteger(0, QString::fromLatin1(kCompleteTaskCountKey));
    }
}

void ToolBoxDownloadConfigItem::btnClickAction()
{
    if (selectedHandle_) selectedHandle_(this);
}

void ToolBoxDownloadConfigItem::enterEvent(QEnterEvent*)
{
    // The hover colours apply to an unselected tab only; otherwise moving the pointer would wipe
    // out the selection colour.
    if (!isSelected_) contendView_->setBackgroundColor(hexColor("#484652"));
}

void ToolBoxDownloadConfigItem::leaveEvent(QEvent*)
{
    if (!isSelected_) contendView_->setBackgroundColor(hexColor("#3F3D47"));
}

void ToolBoxDownloadConfigItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        btnClickAction();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToolBoxDownloadConfigItem::resizeEvent(QResizeEvent*)
{
    contendView_->setGeometry(rect());
    iconImageView_->setGeometry(20, (height() - 16) / 2, 16, 16);
    // At a width of 200 the caption runs from 46 to 156 and the badge from 160 to 188. The minimum
    // of 20 keeps the caption width positive in a very narrow tab.
    titleLabel_->setGeometry(46, 0, std::max(20, width() - 46 - 44), height());
    popBackView_->setGeometry(width() - 40, (height() - 16) / 2, 28, 16);
    // Must follow the line above, since it reads the badge's new size.
    comleteLabel_->setGeometry(popBackView_->rect());
}
