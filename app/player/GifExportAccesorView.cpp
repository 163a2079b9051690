/*
 * Lets the user pick the frame rate and picture size of a GIF export and shows a rough estimate of
 * its bytes. setOrigionSize starts from a source size: it resets the choice and builds the size
 * list together with valueArray_, which holds the matching sizes. The user's choices change
 * selectedFrame_ and selectedSize_; callHandle reports the two to completeHandle_, and caculatSize
 * turns them into the label. The width and height fields show for the custom entry and keep the
 * source's proportions by rewriting each other.
 */
#include "app/player/GifExportAccesorView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

#include "controls/services/LocalizedText.h"
#include "controls/widgets/QNumberField.h"

namespace {

using app_detail::localized;

bool emptyOrZero(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("0");
}

} // namespace

GifExportAccesorView* GifExportAccesorView::view(QWidget* parent)
{
    return new GifExportAccesorView(parent);
}

GifExportAccesorView::GifExportAccesorView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("gifExportAccesorView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#gifExportAccesorView { background: #29272E; }"
        "QLabel { color: rgba(255,255,255,200); font: 12px; }"
        "QComboBox, QLineEdit { color: white; background: #3F3D47; border: 1px solid #55535C; border-radius: 3px;"
        " padding: 1px 4px; }"
        "QComboBox QAbstractItemView { color: white; background: #3F3D47; selection-background-color: #0DCCBC; }"));
    setMinimumSize(kWidth, kHeight);
    const int y = (kHeight - 24) / 2;
    auto* fpsLbl = new QLabel(localized("FPS"), this);
    fpsLbl->setGeometry(14, y, 30, 24);
    framePopItem_ = new QComboBox(this);
    framePopItem_->setGeometry(46, y, 60, 24);
    qualityPopItem_ = new QComboBox(this);
    qualityPopItem_->setGeometry(118, y, 140, 24);
    widthTextField_ = new QNumberField(this);
    widthTextField_->setGeometry(270, y, 50, 24);
    multiLabel_ = new QLabel(QString(QChar(0x00D7)), this);
    multiLabel_->setAlignment(Qt::AlignCenter);
    multiLabel_->setGeometry(320, y, 16, 24);
    heightTextField_ = new QNumberField(this);
    heightTextField_->setGeometry(336, y, 50, 24);
    sizeLbl_ = new QLabel(this);
    // Narrower by kLeadingCustom, so that the label still ends 4 short of kWidth when the custom
    // fields push it right.
    sizeLbl_->setGeometry(kEstimateBaseX, y, kWidth - kEstimateBaseX - kLeadingCustom - 4, 24);

    // The activated signal comes from the user's choice only, so refilling a list in code does not
    // call the handler.
    connect(framePopItem_, &QComboBox::activated, this, [this] { frameSelectAction(framePopItem_); });
    connect(qualityPopItem_, &QComboBox::activated, this, [this] { qualitySelectAction(qualityPopItem_); });
    for (QNumberField* field : {widthTextField_, heightTextField_}) {
        // The textEdited signal is not sent for setText, so writing the other field does not
        // bounce back and rewrite the one being typed in.
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
    }
    // Must come last, because it fills and hides the controls created above.
    awakeFromNib();
}

QString GifExportAccesorView::customTitle()
{
    return localized("Cutom Size");
}

const QStringList& GifExportAccesorView::titlesArray()
{
    if (titlesArray_.isEmpty())
        for (int i = 1; i <= 12; ++i)
            titlesArray_ << QString::asprintf("%d", i);
    return titlesArray_;
}

const QStringList& GifExportAccesorView::sizeArray()
{
    // A stand-by list until a source size is known; its empty middle entry has no matching size in
    // valueArray_.
    if (sizeArray_.isEmpty())
        sizeArray_ = {localized("Same As Origional"), QString(), customTitle()};
    return sizeArray_;
}

void GifExportAccesorView::awakeFromNib()
{
    sizeLbl_->setText(localized("About %1").arg(QStringLiteral("1024M ")));
    framePopItem_->addItems(titlesArray());
    qualityPopItem_->addItems(sizeArray());
    widthTextField_->hide();
    heightTextField_->hide();
    multiLabel_->hide();
    setLedingConstant(kLeadingPlain);
}

void GifExportAccesorView::setLedingConstant(int value)
{
    ledingConstant_ = value;
    // Measured from the fixed base and not from the current position, so repeated calls do not add
    // up.
    sizeLbl_->move(kEstimateBaseX + value, sizeLbl_->y());
}

void GifExportAccesorView::setOrigionSize(QSizeF size)
{
    const double W = size.width();
    const double H = size.height();
    origionSize_ = size;
    selectedFrame_ = 1;
    selectedSize_ = size;
    caculatSize();
    // The source size is the upper limit of the fields, and a size that is not positive gives a
    // limit of 0.
    widthTextField_->setMax(W > 0 ? quint64(W) : 0);
    heightTextField_->setMax(H > 0 ? quint64(H) : 0);
    // Whole numbers: the fields take digits only.
    widthTextField_->setText(QString::asprintf("%.0f", W));
    heightTextField_->setText(QString::asprintf("%.0f", H));
    const double smaller = std::min(W, H);
    // Heights go in steps of 80 up to the smaller side, at most 640. For 1920 by 1080, n is 13 and
    // is cut to 8. A smaller side under 80 gives no steps, which also keeps a zero H out of the
    // division below.
    const int n = smaller > 0 ? int(smaller / 80) : 0;
    sizeArray_.clear();
    valueArray_.clear();
    sizeArray_.append(customTitle());
    for (int k = 0; k < std::min(n, 8); ++k) {
        if (k == 4)
            continue; // 400 is never offered
        const double h = 80.0 * (k + 1);
        const double w = h * W / H;
        // Prepending to both lists puts the largest first and keeps them in step. The text is
        // rounded but the value is not: height 640 of a 1920 by 1080 source reads 1138×640 and
        // keeps a width of about 1137.78.
        sizeArray_.prepend(QString::asprintf("%.0f\u00D7%.0f", w, h));
        valueArray_.prepend(QSizeF(w, h));
    }
    sizeArray_.prepend(localized("Same As Origional"));
    qualityPopItem_->clear();
    qualityPopItem_->addItems(sizeArray_);
}

void GifExportAccesorView::callHandle()
{
    if (completeHandle_)
        completeHandle_(selectedFrame_, selectedSize_);
}

void GifExportAccesorView::frameSelectAction(QComboBox* pop)
{
    selectedFrame_ = pop->currentText().toLongLong();
    callHandle();
    caculatSize();
}

void GifExportAccesorView::qualitySelectAction(QComboBox* pop)
{
    // Entry 0 is the source size and the last entry is the custom one, so entry i between them
    // belongs to valueArray_[i - 1]. The custom entry leaves selectedSize_ as it was until a field
    // is edited. The bounds check covers the first list, whose middle entry has no value.
    const int i = pop->currentIndex();
    if (i == 0)
        selectedSize_ = origionSize_;
    else if (i != pop->count() - 1 && i - 1 < valueArray_.size())
        selectedSize_ = valueArray_[i - 1];
    callHandle();
    const bool custom = pop->currentText() == customTitle();
    widthTextField_->setVisible(custom);
    heightTextField_->setVisible(custom);
    multiLabel_->setVisible(custom);
    setLedingConstant(custom ? kLeadingCustom : kLeadingPlain);
    caculatSize();
}

// Sets the size and both fields together, so that clearing one field cannot leave the other
// showing a stale number.
void GifExportAccesorView::resetToOrigion()
{
    selectedSize_ = origionSize_;
    widthTextField_->setText(QString::asprintf("%.0f", origionSize_.width()));
    heightTextField_->setText(QString::asprintf("%.0f", origionSize_.height()));
}

// While the user types, only the other field follows: with a 1920 by 1080 source, width 960 gives
// height 540. selectedSize_ waits for the end of editing, unless the text is empty or "0", which
// restores the source size at once.
void GifExportAccesorView::controlTextDidChange(QObject* field)
{
    // A source without height counts as square, which avoids a division by zero.
    const float aspect = origionSize_.height() > 0 ? float(origionSize_.width() / origionSize_.height()) : 1.0f;
    if (field == widthTextField_) {
        const QString text = widthTextField_->text();
        if (emptyOrZero(text))
            resetToOrigion();
        else
            heightTextField_->setText(QString::asprintf("%.0f", double(text.toFloat() / aspect)));
    } else if (field == heightTextField_) {
        const QString text = heightTextField_->text();
        if (emptyOrZero(text))
            resetToOrigion();
        else
            widthTextField_->setText(QString::asprintf("%.0f", double(aspect * text.toFloat())));
    }
    caculatSize();
}

void GifExportAccesorView::controlTextDidEndEditing(QObject* field)
{
    const float aspect = origionSize_.height() > 0 ? float(origionSize_.width() / origionSize_.height()) : 1.0f;
    if (field == widthTextField_) {
        const QString text = widthTextField_->text();
        if (emptyOrZero(text)) {
            resetToOrigion();
        } else {
            const float h = text.toFloat() / aspect;
            heightTextField_->setText(QString::asprintf("%.0f", double(h)));
            // The size keeps the fraction that the field rounds away: width 500 at 16:9 stores
            // 281.25 and shows 281.
            selectedSize_ = QSizeF(text.toFloat(), h);
        }
    } else if (field == heightTextField_) {
        const QString text = heightTextField_->text();
        if (emptyOrZero(text)) {
            resetToOrigion();
        } else {
            const float w = aspect * text.toFloat();
            widthTextField_->setText(QString::asprintf("%.0f", double(w)));
            selectedSize_ = QSizeF(w, text.toFloat());
        }
    }
    // Reported after a reset too, so the handler learns that the source size is back.
    callHandle();
    caculatSize();
}

// The product of frames, area, duration and 4: 10 frames at 640 by 360 for 5 s make 46,080,000
// bytes, shown as "44MB". The unit changes only above its limit, so exactly 1 MB still reads
// "1024KB".
QString GifExportAccesorView::estimateText(int64_t frames, QSizeF size, float duration)
{
    const float bytes = float(double(frames) * size.width() * size.height() * 4 * double(duration));
    constexpr double kGB = 1024.0 * 1024 * 1024;
    constexpr double kMB = 1024.0 * 1024;
    if (bytes > kGB)
        return QString::asprintf("%.2fGB", bytes / kGB);
    if (bytes > kMB)
        return QString::asprintf("%.0fMB", bytes / kMB);
    return QString::asprintf("%.0fKB", bytes / 1024.0);
}

// The label does not follow the fields by itself, so code that changes the frame rate, size or
// duration has to call this afterwards.
void GifExportAccesorView::caculatSize()
{
    sizeLbl_->setText(localized("About %1").arg(estimateText(selectedFrame_, selectedSize_, duration_)));
}
