/*
 * Converts the five tools to and from nested dictionaries and copies them. Reading fills the slots
 * directly, while writing and copying go through the accessors, which create an absent tool, so
 * both can change the object they are called on.
 */
#include "model/QVBrush.h"

namespace {
const QString kPen = QStringLiteral("pen");
const QString kPencil = QStringLiteral("pencil");
const QString kEraser = QStringLiteral("eraser");
const QString kMarker = QStringLiteral("marker");
const QString kBrush = QStringLiteral("brush");
} // namespace

std::shared_ptr<QVBrush> QVBrush::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = create();
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    // A missing key yields a bare item, not null, so the accessor will not put the defaults in
    // later: a pen absent from the dictionary has size 0, not 10.
    r->pen_ = QVBrushItem::initWithParameterDictionary(d.value(kPen));
    r->pencil_ = QVBrushItem::initWithParameterDictionary(d.value(kPencil));
    r->eraser_ = QVBrushItem::initWithParameterDictionary(d.value(kEraser));
    r->marker_ = QVBrushItem::initWithParameterDictionary(d.value(kMarker));
    r->brush_ = QVBrushItem::initWithParameterDictionary(d.value(kBrush));
    return r;
}

QVariantMap QVBrush::dictionaryOfParameter()
{
    QVariantMap d;
    d.insert(kPen, pen()->dictionaryOfParameter());
    d.insert(kPencil, pencil()->dictionaryOfParameter());
    d.insert(kEraser, eraser()->dictionaryOfParameter());
    d.insert(kMarker, marker()->dictionaryOfParameter());
    d.insert(kBrush, brush()->dictionaryOfParameter());
    return d;
}

std::shared_ptr<QVBrush> QVBrush::copy()
{
    auto c = create();
    c->pen_ = pen()->copy();
    c->pencil_ = pencil()->copy();
    c->eraser_ = eraser()->copy();
    c->marker_ = marker()->copy();
    c->brush_ = brush()->copy();
    return c;
}
