#include "download/StreamsCell.h"

#include <QLabel>
#include <QMouseEvent>

#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QNamedImageView.h"
#include "download/DownloadTexts.h"
#include "download/VPStreamInfo.h"

namespace {

QLabel* rowLabel(QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(parent);
    label->setFont(TextMeasurer::systemFont(12));
    label->setAlignment(alignment);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(DarkTheme::kText.css()));
    return label;
}

} // namespace

StreamsCell::StreamsCell(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kRowHeight);
    AccessibleControl::markAsListItem(this, QString(), true);
    iconView_ = new QNamedImageView(this);
    iconView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fileType_ = rowLabel(this);
    videoSizeLbl_ = rowLabel(this);
    videoCapacityLbl_ = rowLabel(this, Qt::AlignRight | Qt::AlignVCenter);
    setIsSelected(false);
}

void StreamsCell::setIsSelected(bool selected)
{
    isSelected_ = selected;
    AccessibleControl::setSelected(this, selected);
    iconView_->setImageName(selected ? QStringLiteral("convert_ic_type_select") : QStringLiteral("convert_ic_type_unselected"));
}

void StreamsCell::setInfo(std::shared_ptr<VPStreamInfo> info)
{
    info_ = std::move(info);
    if (!info_) {
        fileType_->clear();
        videoSizeLbl_->clear();
        videoCapacityLbl_->setText(DownloadTexts::streamSizeText(0));
        return;
    }
    QString type = info_->firstExt();
    QString quality = info_->quality;
    double bytes = static_cast<double>(info_->size);
    if (const auto& format = info_->youtubeInfo) {
        type = format->formatType.isEmpty() ? QStringLiteral("--") : format->formatType;
        quality = format->resolution.isEmpty() ? QStringLiteral("--") : format->resolution;
        bytes = format->fileSizeString.trimmed().toDouble();
    }
    fileType_->setText(type);
    videoSizeLbl_->setText(quality);
    videoCapacityLbl_->setText(DownloadTexts::streamSizeText(bytes));
    setAccessibleName(QStringList{type, quality, videoCapacityLbl_->text()}.join(QLatin1Char(' ')));
}

void StreamsCell::clickAction()
{
    const Delegate delegate = delegate_;
    if (delegate) delegate(*this);
}

void StreamsCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        clickAction();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StreamsCell::resizeEvent(QResizeEvent*)
{
    const int w = width();
    iconView_->setGeometry(14, (kRowHeight - 16) / 2, 16, 16);
    fileType_->setGeometry(44, 0, 110, kRowHeight);
    videoSizeLbl_->setGeometry(160, 0, w - 160 - 140, kRowHeight);
    videoCapacityLbl_->setGeometry(w - 140, 0, 124, kRowHeight);
}
