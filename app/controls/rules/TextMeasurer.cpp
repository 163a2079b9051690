#include "controls/rules/TextMeasurer.h"

#include <cmath>
#include <utility>

#include <QFontMetricsF>
#include <QStringList>

#include "subtitle/IVFontDatabase.h"

namespace {

std::unique_ptr<TextMeasurer>& replacement()
{
    static std::unique_ptr<TextMeasurer> measurer; // main thread
    return measurer;
}

// Pixel sizes are whole numbers in Qt: a fractional size rounds to the nearest, at least 1.
void setPoints(QFont& font, double points)
{
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::isfinite(points) ? points : 13.0))));
}

QFont fromFace(const IVFont& face, double points)
{
    QFont font(face.familyName());
    if (!face.styleName().isEmpty()) font.setStyleName(face.styleName());
    if (face.isBoldName()) font.setBold(true);
    if (face.isItalicName()) font.setItalic(true);
    setPoints(font, points);
    return font;
}

// "Helvetica Neue" and "HelveticaNeue" name one face; the font database knows the PostScript forms.
QString postScriptForm(const QString& name)
{
    QString s = name;
    s.remove(QLatin1Char(' '));
    return s;
}

} // namespace

const TextMeasurer& TextMeasurer::shared()
{
    static const QtTextMeasurer qtMeasurer;
    const std::unique_ptr<TextMeasurer>& r = replacement();
    return r ? *r : static_cast<const TextMeasurer&>(qtMeasurer);
}

std::unique_ptr<TextMeasurer> TextMeasurer::setShared(std::unique_ptr<TextMeasurer> measurer)
{
    return std::exchange(replacement(), std::move(measurer));
}

QFont TextMeasurer::font(const QString& name, double points)
{
    if (name.trimmed().isEmpty()) return systemFont(points);
    for (const QString& candidate : {name, postScriptForm(name)}) {
        const IVFont face = IVFontDatabase::fontWithName(candidate, points);
        if (!face.isNull()) return fromFace(face, points);
    }
    // Not installed and no stand-in: the system font, bold when the name says so.
    QFont f = systemFont(points);
    f.setBold(name.contains(QLatin1String("Bold"), Qt::CaseInsensitive));
    return f;
}

QFont TextMeasurer::systemFont(double points)
{
    return fromFace(IVFontDatabase::systemFont(points), points);
}

QFont TextMeasurer::boldSystemFont(double points)
{
    QFont f = systemFont(points);
    f.setBold(true);
    return f;
}

double TextMeasurer::points(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

QSizeF QtTextMeasurer::boundingSize(const QString& text, const QFont& font, double maxWidth) const
{
    if (text.isEmpty()) return {0, 0};
    const QFontMetricsF metrics(font);
    const double width = std::isfinite(maxWidth) && maxWidth > 0 ? std::min(maxWidth, 1e7) : 1e7;
    const QRectF box = metrics.boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                            text);
    return box.size();
}

QSizeF FixedTextMeasurer::boundingSize(const QString& text, const QFont& font, double maxWidth) const
{
    if (text.isEmpty()) return {0, 0};
    const double pts = points(font);
    const double charWidth = advance_ * pts;
    const double limit = maxWidth > 0 ? maxWidth : kUnbounded;
    // Characters a line holds (a huge width counts as a billion).
    const double fit = charWidth > 0 ? std::min(limit / charWidth, 1e9) : 1e9;
    const qsizetype perLine = std::max<qsizetype>(1, static_cast<qsizetype>(fit));

    double widest = 0;
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        qsizetype used = 0; // characters on the current line
        ++lines;
        auto place = [&](qsizetype wordLength) {
            // A blank before the word when the line already holds something.
            const qsizetype need = used == 0 ? wordLength : used + 1 + wordLength;
            if (need <= perLine) {
                used = need;
                return;
            }
            if (used > 0) {
                widest = std::max(widest, used * charWidth);
                ++lines;
                used = 0;
            }
            while (wordLength > perLine) { // a word longer than a line breaks inside
                widest = std::max(widest, perLine * charWidth);
                ++lines;
                wordLength -= perLine;
            }
            used = wordLength;
        };
        for (const QString& word : paragraph.split(QLatin1Char(' '))) place(word.size());
        widest = std::max(widest, used * charWidth);
    }
    return {widest, lines * lineHeight_ * pts};
}
