/*
 * Holds the style of a text clip and moves it between memory, the stored dictionary and other
 * styles. The constructor sets the defaults, initWithParameterDictionary overwrites them from a
 * dictionary, and dictionaryOfParameter writes the same keys back. A missing font name or colour
 * is a state of its own, stored by leaving the key out. A new field has to be added to the reader,
 * the writer and replaceParameterInfo, or it is lost on saving or copying.
 */
#include "model/QVTextParameter.h"

#include "model/QVDictionaryValues.h"
#include "values/VAGeneral.h"

namespace {
QColor colorAt(const QVariantMap& d, const char* key)
{
    // A missing key gives an invalid colour, which putColor leaves out again, so "no colour"
    // survives saving and loading.
    const auto v = d.value(QLatin1String(key));
    return v.isValid() ? VAGeneral::colorWithHexString(v.toString()) : QColor();
}
void putColor(QVariantMap& d, const char* key, const QColor& c)
{
    if (c.isValid()) d.insert(QLatin1String(key), VAGeneral::hexStringWithAlphaColor(c));
}
} // namespace

QVTextParameter::QVTextParameter()
{
    fontName_.set(kDefaultFontName);
    fontSize_.set(kDefaultFontSize);
    textColor_.set(QColor(Qt::white));
    fieldColor_.set(QColor(Qt::transparent));
    outlineColor_.set(QColor(Qt::transparent));
    thickness_.set(0.5);
    textOpacity_.set(1.0);
    textAttributeEnabled_.set(true);
}

void QVTextParameter::setTextFont(std::optional<QString> name, double pointSize)
{
    // An empty name counts as none, and a style without a name stores size 0 whatever size was
    // passed.
    if (name && name->isEmpty()) name.reset();
    fontSize_.set(name ? pointSize : 0);
    fontName_.set(std::move(name));
}

QFont QVTextParameter::textFontWithScale(double scale) const
{
    QFont font;
    const auto name = textFontName();
    font.setFamily(name ? *name : kDefaultFontName);
    // Without a name the stored size is not used: the default size goes with the default family,
    // and both cases are scaled.
    const double size = (name ? textFontSize() : kDefaultFontSize) * scale;
    // Qt rejects point sizes of zero or below, so a scale of 0 leaves the size of a default QFont.
    if (size > 0) font.setPointSizeF(size);
    return font;
}

std::shared_ptr<QVTextParameter> QVTextParameter::initWithParameterDictionary(const QVariant& dictionary)
{
    auto style = create();
    // Only a QVariantMap is read. Other types are not converted and give a style with the
    // constructor's defaults.
    if (!dictionary.isValid() || dictionary.metaType().id() != QMetaType::QVariantMap) return style;
    const QVariantMap d = dictionary.toMap();
    const auto name = d.value(QStringLiteral("textFontName"));
    // When the name is missing, setTextFont drops the size too, even if "textFontSize" is present.
    style->setTextFont(name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt,
                       qvdict::fontSizeValue(d, QStringLiteral("textFontSize"), kDefaultFontSize));
    style->setTextAligment(qvdict::integerValue(d, QStringLiteral("textAligment")));
    style->setLineSpacing(qvdict::floatValue(d, QStringLiteral("lineSpacing")));
    style->setKern(qvdict::floatValue(d, QStringLiteral("kern")));
    // From a dictionary, a missing key does not keep the constructor's value: without "textColor"
    // the style has no colour rather than white.
    style->setTextColor(colorAt(d, "textColor"));
    style->setFieldColor(colorAt(d, "fieldColor"));
    style->setOutlineColor(colorAt(d, "outlineColor"));
    style->setThickness(qvdict::floatValue(d, QStringLiteral("thickness")));
    style->setTextOpacity(qvdict::floatValue(d, QStringLiteral("textOpacity")));
    style->setTextAttributed(qvdict::integerValue(d, QStringLiteral("textAttributed")));
    style->setTextAttributeEnabled(qvdict::boolValue(d, QStringLiteral("textAttributeEnabled")));
    style->setTextStrokeEnabled(qvdict::boolValue(d, QStringLiteral("textStrokeEnabled")));
    style->setTextBackgroundEnabled(qvdict::boolValue(d, QStringLiteral("textBackgroundEnabled")));
    return style;
}

QVariantMap QVTextParameter::dictionaryOfParameter() const
{
    QVariantMap d;
    // Without a name the key is left out while the size is still written; reading that back again
    // gives no name and size 0.
    if (const auto name = textFontName()) d.insert(QStringLiteral("textFontName"), *name);
    d.insert(QStringLiteral("textFontSize"), textFontSize());
    putColor(d, "textColor", textColor());
    d.insert(QStringLiteral("textAligment"), textAligment());
    putColor(d, "fieldColor", fieldColor());
    putColor(d, "outlineColor", outlineColor());
    d.insert(QStringLiteral("kern"), kern());
    d.insert(QStringLiteral("lineSpacing"), lineSpacing());
    d.insert(QStringLiteral("thickness"), thickness());
    d.insert(QStringLiteral("textOpacity"), textOpacity());
    d.insert(QStringLiteral("textAttributed"), textAttributed());
    d.insert(QStringLiteral("textAttributeEnabled"), textAttributeEnabled());
    d.insert(QStringLiteral("textStrokeEnabled"), textStrokeEnabled());
    d.insert(QStringLiteral("textBackgroundEnabled"), textBackgroundEnabled());
    return d;
}

std::shared_ptr<QVTextParameter> QVTextParameter::copy() const
{
    auto c = create();
    // Copying goes through replaceParameterInfo, so the two cannot differ in which fields they
    // carry over.
    c->replaceParameterInfo(*this);
    return c;
}

void QVTextParameter::replaceParameterInfo(const QVTextParameter& o)
{
    // Name and size are set directly because setTextFont would change the size to 0 for a style
    // without a name; here both arrive exactly as stored.
    fontName_.set(o.textFontName());
    fontSize_.set(o.textFontSize());
    setTextAligment(o.textAligment());
    setLineSpacing(o.lineSpacing());
    setKern(o.kern());
    setTextColor(o.textColor());
    setFieldColor(o.fieldColor());
    setOutlineColor(o.outlineColor());
    setThickness(o.thickness());
    setTextOpacity(o.textOpacity());
    setTextAttributed(o.textAttributed());
    setTextAttributeEnabled(o.textAttributeEnabled());
    setTextStrokeEnabled(o.textStrokeEnabled());
    setTextBackgroundEnabled(o.textBackgroundEnabled());
}
