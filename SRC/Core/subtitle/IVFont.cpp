/*
 * Builds font values whose point size is forced into a usable range, and reads bold and italic
 * from the font's name.
 */
#include "subtitle/IVFont.h"

#include <cmath>

namespace {

// Infinity is caught by the first test, so it gives 13, not the 4096 that a finite 5000 is cut to.
double saneSize(double size)
{
    if (!std::isfinite(size) || size <= 0) return IVFont::kStandardPointSize;
    return size > IVFont::kMaxPointSize ? IVFont::kMaxPointSize : size;
}

} // namespace

IVFont::IVFont(QString fontName, QString familyName, QString styleName, double pointSize)
    : fontName_(std::move(fontName)), familyName_(std::move(familyName)), styleName_(std::move(styleName)),
      pointSize_(saneSize(pointSize))
{
}

IVFont IVFont::withPointSize(double pointSize) const
{
    if (isNull()) return {};
    return IVFont(fontName_, familyName_, styleName_, pointSize);
}

bool IVFont::isBoldName() const
{
    // Case-sensitive and matched anywhere, so "SemiBold" counts as bold.
    return fontName_.contains(QLatin1String("Bold")) || fontName_.contains(QLatin1String("Emphasized"));
}

bool IVFont::isItalicName() const
{
    return fontName_.contains(QLatin1String("Italic"));
}
