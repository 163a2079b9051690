/*
 * Shows one label over the whole widget and measures the title in the label's font, so the popover
 * can be sized to it.
 */
#include "controls/widgets/QDownloadFunctionTipController.h"

#include <cmath>

#include <QLabel>

#include "controls/rules/TextMeasurer.h"

QDownloadFunctionTipController::QDownloadFunctionTipController(QWidget* parent) : QWidget(parent)
{
    titleLabel_ = new QLabel(this);
    titleLabel_->setFont(TextMeasurer::systemFont(12));
    titleLabel_->setAlignment(Qt::AlignCenter);
}

void QDownloadFunctionTipController::setTipTitle(const QString& title)
{
    tipTitle_ = title;
    titleLabel_->setText(title);
    titleLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
}

QSize QDownloadFunctionTipController::sizeForTitle() const
{
    const QSizeF s = TextMeasurer::shared().size(tipTitle_, titleLabel_->font());
    // Text measuring 83.2 by 14.5 gives 84 + 20 = 104 wide and 26 high, as 15 + 10 falls below the
    // least height.
    return {static_cast<int>(std::ceil(s.width())) + 20, std::max(26, static_cast<int>(std::ceil(s.height())) + 10)};
}

void QDownloadFunctionTipController::resizeEvent(QResizeEvent*)
{
    titleLabel_->setGeometry(rect());
}
