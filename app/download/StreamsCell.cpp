/*
 * Shows one stream as a row of texts and reports presses on it. setInfo() takes the texts from the
 * stream itself, or from its YoutubeFormat when it has one, and derives the accessible name from
 * the same strings. A press goes through clickAction() to the delegate and leaves the mark alone;
 * the mark changes only when setIsSelected() is called.
 */
#include "download/StreamsCell.h"

#include <QLabel>
#include <QMouseEvent>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QNamedImageView.h"
#include "download/DownloadTexts.h"
#include "download/VPStreamInfo.h"

using app_detail::localizedString;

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

// The first part of a codec's name ("avc1" of "avc1.64001f"); none for an absent or unknown codec.
QString codecName(const QString& codec)
{
    if (codec.isEmpty() || codec == QLatin1String("none")) return QString();
    // A name without a dot comes back whole: "opus" stays "opus".
    return codec.section(QLatin1Char('.'), 0, 0);
}

// What the format gives, its codecs and its resolution: "Picture and sound, avc1 + mp4a, 1280x720".
QString formatDescription(const YoutubeFormat& format)
{
    QString kind;
    // The best selection is tested first, so its own wording wins over whatever kind() would say.
    if (format.isBestSelection()) {
        kind = localizedString("Best picture with best sound");
    } else {
        switch (format.kind()) {
        case YoutubeFormat::Kind::PictureAndSound: kind = localizedString("Picture and sound"); break;
        case YoutubeFormat::Kind::PictureOnly: kind = localizedString("Picture only"); break;
        case YoutubeFormat::Kind::SoundOnly: kind = localizedString("Sound only"); break;
        }
    }
    // An absent codec is left out rather than shown as a gap: with sound alone the text is just
    // "mp4a", and with neither it is "codec unknown".
    QStringList codecs;
    for (const QString& c : {codecName(format.videoCodec), codecName(format.audioCodec)})
        if (!c.isEmpty()) codecs << c;
    QStringList parts{kind, codecs.isEmpty() ? localizedString("codec unknown") : codecs.join(QStringLiteral(" + "))};
    if (!format.resolution.isEmpty() && format.resolution != QLatin1String("--")) parts << format.resolution;
    return parts.join(QStringLiteral(", "));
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
    // Loads the unselected image, so the icon view must already exist.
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
    // A row without a stream shows blank type and quality, and the size text for 0 instead of
    // "size unknown".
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
        quality = formatDescription(*format);
        bytes = format->fileSizeString.trimmed().toDouble();
    }
    fileType_->setText(type);
    videoSizeLbl_->setText(quality);
    videoSizeLbl_->setToolTip(quality);
    // A size the answer does not give is said so, not shown as 0.
    videoCapacityLbl_->setText(bytes > 0 ? DownloadTexts::streamSizeText(bytes) : localizedString("size unknown"));
    setAccessibleName(QStringList{type, quality, videoCapacityLbl_->text()}.join(QLatin1Char(' ')));
}

void StreamsCell::clickAction()
{
    // Called through a copy, so the delegate may set another one on this row without destroying
    // the function that is running.
    const Delegate delegate = delegate_;
    if (delegate) delegate(*this);
}

void StreamsCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        clickAction();
        // Accepting keeps the press from travelling on to the parent widget; other buttons take
        // the default path.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StreamsCell::resizeEvent(QResizeEvent*)
{
    const int w = width();
    iconView_->setGeometry(14, (kRowHeight - 16) / 2, 16, 16);
    fileType_->setGeometry(44, 0, 56, kRowHeight);
    // The quality takes what the fixed columns leave. At a width of 400 it is 184 wide and ends at
    // 288, where the size column starts; that column ends 16 before the right edge.
    videoSizeLbl_->setGeometry(104, 0, w - 104 - 112, kRowHeight);
    videoCapacityLbl_->setGeometry(w - 112, 0, 96, kRowHeight);
}
