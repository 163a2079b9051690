/*
 * Stores a trim time with its comments, each nested as its own dictionary.
 */
#include "model/QVCommentPoint.h"

#include "model/QVDictionaryValues.h"

std::shared_ptr<QVCommentPoint> QVCommentPoint::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = create();
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    r->trimTime_ = static_cast<float>(qvdict::floatValue(d, QStringLiteral("trimTime")));
    // A value that is not a list gives no comments, but a list item that is not a dictionary still
    // adds an empty one.
    for (const QVariant& item : qvdict::toList(d.value(QStringLiteral("comments"))))
        r->comments_.append(QVComment::initWithParameterDictionary(item));
    return r;
}

QVariantMap QVCommentPoint::dictionaryOfParameter() const
{
    QVariantList list;
    // The setter and the mutable list accessor accept null entries, so they are skipped here and
    // in copy.
    for (const auto& comment : comments_)
        if (comment) list.append(comment->dictionaryOfParameter());
    QVariantMap d;
    d.insert(QStringLiteral("trimTime"), qvdict::floatNumber(trimTime_));
    d.insert(QStringLiteral("comments"), list);
    return d;
}

std::shared_ptr<QVCommentPoint> QVCommentPoint::copy() const
{
    auto c = create();
    // Copied although it is not stored: a copy keeps the start time, a reloaded point begins at 0.
    c->startTime_ = startTime_;
    c->trimTime_ = trimTime_;
    for (const auto& comment : comments_)
        if (comment) c->comments_.append(comment->copy());
    return c;
}
