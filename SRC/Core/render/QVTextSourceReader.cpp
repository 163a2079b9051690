/*
 * Turns a text clip into a bitmap and loads it into the reader's input node. Setting the time
 * already updates: the styled text for that time, the rectangle size and the background are
 * compared with those of the last drawing, and drawLocked runs only on a difference. The
 * remembered values, the pixel buffer and the QImage laid over it belong together and change under
 * lock_, which the getters take as well.
 */
#include "render/QVTextSourceReader.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include "foundation/Dispatch.h"
#include "gpu/GPUTypes.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVAnimation.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSource.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"

namespace {

// Decides whether the old bitmap may stay, so an attribute that affects the drawing has to be
// compared here; one left out could change without a redraw.
bool sameAttributes(const QVTextAttributes& a, const QVTextAttributes& b)
{
    return a.foregroundColor == b.foregroundColor && a.kern == b.kern && a.font == b.font
        && a.alignment == b.alignment && a.lineBreakByCharacters == b.lineBreakByCharacters
        && a.lineSpacing == b.lineSpacing && a.strokeWidth == b.strokeWidth && a.strokeColor == b.strokeColor
        && a.underlineStyle == b.underlineStyle;
}

// A missing text equals nothing, so a clip without text draws on every update.
bool sameText(const std::optional<QVAttributedString>& a, const std::optional<QVAttributedString>& b)
{
    return a && b && a->text == b->text && sameAttributes(a->attributes, b->attributes);
}

// Whole pixels of a bitmap side: truncated, 0 for what cannot size a bitmap, at most the largest texture.
int bitmapSide(double v)
{
    // Tested before the conversion to int, which is undefined for NaN and infinity. 640.9 gives
    // 640, while 0.8 and negative sides give 0.
    if (!std::isfinite(v) || v < 1) return 0;
    return int(std::min<double>(std::trunc(v), gpu::kMaxTextureSide));
}

void drawText(QPainter& painter, const QVAttributedString& text, const QRectF& rect)
{
    const QVTextAttributes& a = text.attributes;
    QFont font = a.drawingFont();
    font.setUnderline(a.underlineStyle == QLatin1String("1"));
    painter.setFont(font);
    QTextOption option(a.qtAlignment());
    option.setWrapMode(a.lineBreakByCharacters ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    // A fully transparent stroke counts as no outline and takes the ordinary path below.
    if (a.strokeWidth != 0 && a.strokeColor.alpha() > 0) {
        // Outlined text: a negative width also fills; the width is per cent of the font size.
        const double width = std::abs(a.strokeWidth) / 100.0 * font.pointSizeF();
        QPainterPath path;
        const QFontMetricsF metrics(font);
        const QStringList lines = text.text.split(QLatin1Char('\n'));
        // addText places one line on its baseline, so the first sits one ascent below the top.
        // With ascent 30, line spacing 40 and 4 extra, the baselines are 30, 74 and 118.
        double y = rect.top() + metrics.ascent();
        for (const QString& line : lines) {
            path.addText(QPointF(rect.left(), y), font, line);
            y += metrics.lineSpacing() + a.lineSpacing;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        // Filled before stroking, so the outline lies over the letter's fill; a positive width
        // leaves the letters hollow.
        if (a.strokeWidth < 0) painter.fillPath(path, a.foregroundColor);
        painter.strokePath(path, QPen(a.strokeColor, width));
        return;
    }
    painter.setPen(a.foregroundColor);
    painter.drawText(rect, text.text, option);
}

// The styled text of a text clip at clip time x (a typewriter animation shows only its prefix); none for a
// clip of another type.
std::optional<QVAttributedString> attributedStringForTime(const QVClipSnapshot& clip, double x)
{
    if (clip.sourceType != QVSource::kSourceTypeText) return std::nullopt;
    // An unset text becomes an empty string, not a missing value, so sameText can match it and
    // later updates skip the drawing.
    const QString full = clip.text.value_or(QString());
    const QVTextAttributes attributes =
        clip.textParameter ? QVTextSource::attributesOf(*clip.textParameter, 1.0)
                           : QVTextSource::attributesOf(*QVTextParameter::create(), 1.0);
    return QVAttributedString{clip.animation ? clip.animation->visibleText(full, x) : full, attributes};
}

} // namespace

// The key is the address of the reader's own member, so no other living reader shares it; finding
// a value under it means the code runs on this reader's queue.
QVTextSourceReader::QVTextSourceReader()
    : accessSemaphore_(std::make_shared<DispatchSemaphore>(1))
    , renderTextQueue_(DispatchQueue::createSerial(QStringLiteral("renderTextQueue")))
    , specificTextKey_(&specificTextKey_)
{
    // Tagged with the queue itself (not the reader), so the tag holds no reference to the reader.
    renderTextQueue_->setSpecific(specificTextKey_, std::make_shared<int>(1));
}

QVTextSourceReader::~QVTextSourceReader() = default;

void QVTextSourceReader::setCurrentTime(double time)
{
    QVSourceReader::setCurrentTime(time);
    updateSource();
}

// A block already on the queue runs inline, since a serial queue waiting for itself would not
// finish. From elsewhere the semaphore is held until the block has run, which keeps other callers
// of both runners waiting.
void QVTextSourceReader::syncRunDecodeVideoQueue(const std::function<void()>& block)
{
    if (!block) return;
    if (DispatchQueue::getSpecific(specificTextKey_)) {
        block();
        return;
    }
    accessSemaphore_->wait();
    renderTextQueue_->sync(block);
    accessSemaphore_->signal();
}

void QVTextSourceReader::asyncRunDecodeVideoQueue(const std::function<void()>& block)
{
    if (!block) return;
    if (DispatchQueue::getSpecific(specificTextKey_)) {
        block();
        return;
    }
    accessSemaphore_->wait();
    renderTextQueue_->async(block);
    // Released once the block is queued, not when it has run: the semaphore orders only the
    // hand-over here.
    accessSemaphore_->signal();
}

// The block is answered with lock_ still held, and the mutex is not recursive: a block must not
// update this reader or call its getters on the same thread.
void QVTextSourceReader::updateWithComplention(const Complention& complention)
{
    const double t = currentTime();
    std::scoped_lock lock(lock_);
    const auto clip = source();
    const std::optional<QVAttributedString> text = clip ? attributedStringForTime(*clip, t) : std::nullopt;
    // The clip's rectangle: its placement frame at every time.
    const QSizeF size = clip ? clip->baseFrame.size() : QSizeF(0, 0);
    QColor background = Qt::transparent;
    if (clip && clip->textParameter && clip->textParameter->fieldColor().isValid())
        background = clip->textParameter->fieldColor();
    const bool unchanged = localInput() && hasDrawn_ && sameText(text, attriString_) && size == textSize_
                           && background == oldBackgroundColor_;
    if (!unchanged) drawLocked(text, size, background);
    answer(complention);
}

void QVTextSourceReader::drawLocked(const std::optional<QVAttributedString>& text, QSizeF size,
                                    const QColor& background)
{
    oldBackgroundColor_ = background;
    const int w = bitmapSide(size.width()), h = bitmapSide(size.height());
    // Compares the unrounded sizes, so going from 100.2 to 100.7 makes a new buffer although both
    // give 100 pixels.
    if (size != textSize_ || !hasDrawn_) {
        // Dropped before data_ is replaced, because the image points into that buffer without
        // owning it.
        context_ = QImage();
        data_ = QByteArray(qsizetype(w) * 4 * h, '\0');
        if (w > 0 && h > 0) {
            // Wraps data_ without a copy, with the row length given outright: 100 x 50 pixels are
            // 50 rows of 400 bytes, 20000 in all.
            context_ = QImage(reinterpret_cast<uchar*>(data_.data()), w, h, w * 4,
                              QImage::Format_RGBA8888_Premultiplied);
        }
    }
    textSize_ = size;
    attriString_ = text;
    hasDrawn_ = true;
    // Counts drawings that end in the blank pixel too.
    ++drawCount_;

    auto input = localInput();
    if (context_.isNull()) {
        // Nothing to draw into: a transparent pixel, so that an earlier picture does not stay up.
        const QByteArray blank(4, '\0');
        if (input) {
            input->updateTextureSize(QSizeF(1, 1), blank);
        } else {
            setLocalInput(QVMetalImageInput::inputWithTextureSize(QSizeF(1, 1), blank));
        }
        return;
    }
    {
        // The inner scope ends the painter, and with it the painting, before the pixels are loaded
        // below.
        QPainter painter(&context_);
        // Source mode replaces the old pixels with transparent ones; drawn with SourceOver, a
        // transparent fill would leave the previous text standing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(0, 0, w, h), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (background.alpha() > 0) painter.fillRect(QRectF(0, 0, w, h), background);
        if (text) drawText(painter, *text, QRectF(0, 0, size.width(), size.height()));
    }
    if (input) {
        input->updateTextureSize(size, data_);
    } else {
        setLocalInput(QVMetalImageInput::inputWithTextureSize(size, data_));
    }
}

std::optional<QVAttributedString> QVTextSourceReader::attriString() const
{
    // The value is copied out under the lock, so a drawing on another thread cannot change it
    // while the caller reads it.
    std::scoped_lock lock(lock_);
    return attriString_;
}

QSizeF QVTextSourceReader::textSize() const
{
    std::scoped_lock lock(lock_);
    return textSize_;
}

QByteArray QVTextSourceReader::data() const
{
    std::scoped_lock lock(lock_);
    return QByteArray(data_.constData(), data_.size()); // a copy: the bitmap is drawn into in place
}

uint64_t QVTextSourceReader::drawCount() const
{
    std::scoped_lock lock(lock_);
    return drawCount_;
}
