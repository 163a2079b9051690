/*
 * Holds a text clip's content and style, turns the style into drawing attributes, and measures or
 * delivers the text with them. Measuring and timed strings both go through
 * fetchAtttributeWithScale, which passes the style record to the static attributesOf; measuring
 * then continues into calculateRowHeight, where Qt breaks the text into lines. The style record is
 * created on first read and shared between a clip and its copies, so editing the record through
 * one clip changes the other too.
 */
#include "model/QVTextSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QTextLayout>
#include <QTextOption>

#include "model/QVAnimation.h"
#include "model/QVDictionaryValues.h"
#include "model/QVTextParameter.h"

namespace {
// Qt lays text out in 26.6 fixed point: widths and heights beyond this many points are laid out as this.
constexpr double kMaxLayoutExtent = 4.0e6;
} // namespace

void QVTextSource::setup()
{
    QVSource::setup();
    setDuration(4.0);
}

std::shared_ptr<QVTextParameter> QVTextSource::textParameter() const
{
    // The record is created inside the held pointer itself, so later reads return the same object.
    // This is why a const getter needs the mutable field.
    return textParameter_.with([](std::shared_ptr<QVTextParameter>& p) {
        if (!p) p = QVTextParameter::create();
        return p;
    });
}

QVariantMap QVTextSource::dictionaryOfParameter()
{
    QVariantMap d = QVSource::dictionaryOfParameter();
    d.insert(QStringLiteral("animationTextType"), static_cast<quint32>(animationTextType()));
    // No text leaves the key out, and reading turns a missing key back into no text, so an empty
    // string stays distinct from none.
    if (const auto t = text()) d.insert(QStringLiteral("text"), *t);
    d.insert(QStringLiteral("textParameter"), textParameter()->dictionaryOfParameter());
    return d;
}

void QVTextSource::readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData)
{
    QVSource::readParameterDictionary(d, projectPath, fetchData);
    // A legacy dictionary holds the style fields itself; otherwise they sit in the nested
    // "textParameter" entry. Should the result be null, the next textParameter() call puts a
    // default record in its place.
    if (const auto legacy = legacyParameterDictionary())
        setTextParameter(QVTextParameter::initWithParameterDictionary(*legacy));
    else
        setTextParameter(QVTextParameter::initWithParameterDictionary(d.value(QStringLiteral("textParameter"))));
    setAnimationTextType(qvdict::intValue(d, QStringLiteral("animationTextType")));
    const auto t = d.value(QStringLiteral("text"));
    setText(t.isValid() ? std::optional<QString>(t.toString()) : std::nullopt);
}

void QVTextSource::copyFieldsTo(QVSource& copy) const
{
    QVSource::copyFieldsTo(copy);
    // The cast is unchecked: the target must be a QVTextSource, which is what makeInstance
    // creates.
    auto& c = static_cast<QVTextSource&>(copy);
    c.setAnimationTextType(animationTextType());
    c.setText(text());
    c.setTextParameter(textParameter()); // shared, not duplicated
}

QVTextAttributes QVTextSource::fetchAtttributeWithScale(double scale) const
{
    return attributesOf(*textParameter(), scale);
}

QVTextAttributes QVTextSource::attributesOf(const QVTextParameter& style, double scale)
{
    QVTextAttributes a;
    a.foregroundColor = style.textColor().isValid() ? style.textColor() : QColor(Qt::transparent);
    a.kern = style.kern();
    a.font = style.textFontWithScale(scale);
    a.alignment = style.textAligment();
    a.lineBreakByCharacters = true;
    a.lineSpacing = style.lineSpacing();
    // The width is the thickness scaled and negated: the default 0.5 gives -0.15.
    a.strokeWidth = style.thickness() * -0.3;
    a.strokeColor = style.outlineColor().isValid() ? style.outlineColor() : QColor(Qt::transparent);
    a.underlineStyle = style.isUnderlined() ? QStringLiteral("1") : QStringLiteral("0");
    return a;
}

QSizeF QVTextSource::textSize(const QSizeF& size, double scale) const
{
    const auto t = text();
    // A space stands in for missing text so that the result still has the height of a line;
    // passing none on would give 1 x 1.
    return calculateRowHeight(t ? *t : QStringLiteral(" "), fetchAtttributeWithScale(scale), size);
}

QSizeF QVTextSource::textSizeWithScale(double scale) const
{
    const double largest = std::numeric_limits<float>::max();
    return textSize(QSizeF(largest, largest), scale);
}

QSizeF QVTextSource::calculateRowHeight(const std::optional<QString>& text, const QVTextAttributes& attribute,
                                        const QSizeF& size)
{
    if (!text) return QSizeF(1, 1);
    // NaN and infinity become 0, not the maximum. Callers wanting no wrapping must pass a large
    // finite size, as textSizeWithScale does; that is cut to kMaxLayoutExtent.
    const auto bound = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxLayoutExtent) : 0.0; };
    const double maxWidth = bound(size.width());
    const double maxHeight = bound(size.height());

    QTextLayout layout(*text, attribute.drawingFont());
    QTextOption option(attribute.qtAlignment());
    option.setWrapMode(attribute.lineBreakByCharacters ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    double width = 0, height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(maxWidth);
        const double top = height > 0 ? height + attribute.lineSpacing : height;
        // Lines that start below the box are not drawn and do not count.
        if (height > 0 && top + line.height() > maxHeight) break;
        line.setPosition(QPointF(0, top));
        height = top + line.height();
        // Each line was given the full box width, so only its natural width tells how far the text
        // reaches.
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    // The cap comes before the rounding and the added point, so a width capped at 100 returns 101.
    return QSizeF(std::ceil(std::min(width, maxWidth)) + 1, std::ceil(std::min(height, maxHeight)) + 1);
}

std::optional<QVAttributedString> QVTextSource::attributedStringForTime(double x) const
{
    const QString full = text().value_or(QString());
    return QVAttributedString{animation()->visibleText(full, x), fetchAtttributeWithScale(1.0)};
}
