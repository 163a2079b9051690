/*
 * Turns one drawing tool's settings into a dictionary and back, and copies them.
 */
#include "model/QVBrushItem.h"

std::shared_ptr<QVBrushItem> QVBrushItem::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = std::make_shared<QVBrushItem>(qvdict::kBare);
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    if (d.contains(QStringLiteral("brushType"))) r->setBrushType(qvdict::integerValue(d, QStringLiteral("brushType")));
    if (d.contains(QStringLiteral("colorHexString")))
        r->setColorHexString(qvdict::stringValue(d, QStringLiteral("colorHexString")));
    if (d.contains(QStringLiteral("size"))) r->setSize(qvdict::floatValue(d, QStringLiteral("size")));
    if (d.contains(QStringLiteral("opacity"))) r->setOpacity(qvdict::floatValue(d, QStringLiteral("opacity")));
    return r;
}

QVariantMap QVBrushItem::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(QStringLiteral("brushType"), QString::number(brushType_));
    // Empty text leaves the key out, and the reader then keeps the bare record's empty text, so
    // having no colour survives a save and a load instead of turning into "ffffff".
    qvdict::insertText(d, QStringLiteral("colorHexString"), colorHexString_);
    // Only one decimal is kept: a size of 12.34 is written as "12.3", and below, an opacity of
    // 0.04 becomes "0.0" and reads back as 0.
    d.insert(QStringLiteral("size"), QString::number(size_, 'f', 1));
    d.insert(QStringLiteral("opacity"), QString::number(opacity_, 'f', 1));
    return d;
}

std::shared_ptr<QVBrushItem> QVBrushItem::copy() const
{
    auto c = create();
    c->brushType_ = brushType_;
    c->opacity_ = opacity_;
    c->size_ = size_;
    c->colorHexString_ = colorHexString_;
    return c;
}
