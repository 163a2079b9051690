/*
 * Reads, writes and copies the record field by field through its accessors.
 */
#include "model/QVContainer.h"

#include "model/QVDictionaryValues.h"

std::shared_ptr<QVContainer> QVContainer::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = create();
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    r->setIndex(qvdict::integerValue(d, QStringLiteral("index")));
    r->setTitle(qvdict::stringValue(d, QStringLiteral("title")));
    r->setDescribe(qvdict::stringValue(d, QStringLiteral("describe")));
    return r;
}

QVariantMap QVContainer::dictionaryOfParameter() const
{
    QVariantMap d;
    // The index is written at full 64-bit width even when it is 0, while an empty title or
    // description leaves its key out.
    d.insert(QStringLiteral("index"), qvdict::integer(index()));
    qvdict::insertText(d, QStringLiteral("title"), title());
    qvdict::insertText(d, QStringLiteral("describe"), describe());
    return d;
}

std::shared_ptr<QVContainer> QVContainer::copy() const
{
    // The copy is a separate object, so renumbering the original later does not change the copy's
    // index.
    auto c = create();
    c->setIndex(index());
    c->setTitle(title());
    c->setDescribe(describe());
    return c;
}
