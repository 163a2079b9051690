/*
 * Stores one comment as a dictionary, reads it back and copies it.
 */
#include "model/QVComment.h"

#include "model/QVDictionaryValues.h"

std::shared_ptr<QVComment> QVComment::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = create();
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    // A missing or non-text value reads as an empty string, which insertText later leaves out, so
    // an absent text stays absent after a save.
    r->userID_ = qvdict::stringValue(d, QStringLiteral("userID"));
    r->describe_ = qvdict::stringValue(d, QStringLiteral("describe"));
    r->userName_ = qvdict::stringValue(d, QStringLiteral("userName"));
    r->imageString_ = qvdict::stringValue(d, QStringLiteral("imageString"));
    // floatValue has already replaced anything beyond the single range, so this narrowing is well
    // defined.
    r->startTime_ = static_cast<float>(qvdict::floatValue(d, QStringLiteral("startTime")));
    return r;
}

QVariantMap QVComment::dictionaryOfParameter() const
{
    QVariantMap d;
    qvdict::insertText(d, QStringLiteral("userID"), userID_);
    qvdict::insertText(d, QStringLiteral("describe"), describe_);
    qvdict::insertText(d, QStringLiteral("userName"), userName_);
    qvdict::insertText(d, QStringLiteral("imageString"), imageString_);
    d.insert(QStringLiteral("startTime"), qvdict::floatNumber(startTime_));
    return d;
}

std::shared_ptr<QVComment> QVComment::copy() const
{
    // The copy constructor carries every member, so a new field needs no change here.
    return std::make_shared<QVComment>(*this);
}
