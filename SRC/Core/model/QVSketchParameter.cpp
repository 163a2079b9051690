/*
 * Stores four brush settings as a key/value map, reads them back and duplicates them; reader and
 * writer must use the same key names.
 */
#include "model/QVSketchParameter.h"

#include "model/QVDictionaryValues.h"
#include "values/VAGeneral.h"

std::shared_ptr<QVSketchParameter> QVSketchParameter::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = create();
    // Other input leaves the defaults from create(), while a dictionary assigns all four fields,
    // even those whose key is absent.
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    r->brushType_ = qvdict::integerValue(d, QStringLiteral("brushType"));
    r->brushSize_ = qvdict::floatValue(d, QStringLiteral("brushSize"));
    r->brushOpacity_ = qvdict::floatValue(d, QStringLiteral("brushOpacity"));
    r->brushColor_ = VAGeneral::colorWithHexString(qvdict::stringValue(d, QStringLiteral("brushColor")));
    return r;
}

QVariantMap QVSketchParameter::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(QStringLiteral("brushType"), qvdict::integer(brushType_));
    d.insert(QStringLiteral("brushSize"), qvdict::number(brushSize_));
    d.insert(QStringLiteral("brushOpacity"), qvdict::number(brushOpacity_));
    qvdict::insertText(d, QStringLiteral("brushColor"), VAGeneral::hexStringWithAlphaColor(brushColor_));
    return d;
}

// Fields are copied one by one, so a new one must be added here and in both dictionary methods.
std::shared_ptr<QVSketchParameter> QVSketchParameter::copy() const
{
    auto c = create();
    c->brushColor_ = brushColor_;
    c->brushSize_ = brushSize_;
    c->brushOpacity_ = brushOpacity_;
    c->brushType_ = brushType_;
    return c;
}
