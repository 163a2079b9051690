/*
 * Converts a transition to and from a dictionary with four fixed keys and duplicates it through
 * its setters. Reading, writing and copying list the fields by hand, so a new field has to be
 * added to all three or it is silently lost in one of them.
 */
#include "model/QVTransition.h"

#include "model/QVDictionaryValues.h"

namespace {
const QString kTransitionType = QStringLiteral("transitionType");
const QString kDuration = QStringLiteral("duration");
const QString kSourceLocationType = QStringLiteral("sourceLocationType");
const QString kHidden = QStringLiteral("hidden");
} // namespace

std::shared_ptr<QVTransition> QVTransition::initWithParameterDictionary(const QVariant& dictionary)
{
    auto t = create();
    // QVTransitionParameter passes the looked-up value straight in, so an absent key arrives as an
    // invalid QVariant and still yields an object, not null.
    if (!qvdict::isDictionary(dictionary)) return t;
    const QVariantMap d = dictionary.toMap();
    t->setTransitionType(qvdict::intValue(d, kTransitionType));
    t->setDuration(qvdict::floatValue(d, kDuration));
    t->setSourceLocationType(qvdict::integerValue(d, kSourceLocationType));
    t->setHidden(qvdict::boolValue(d, kHidden));
    return t;
}

QVariantMap QVTransition::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(kTransitionType, qvdict::unsignedNumber(transitionType()));
    d.insert(kDuration, qvdict::number(duration()));
    d.insert(kSourceLocationType, qvdict::integer(sourceLocationType()));
    d.insert(kHidden, qvdict::flag(isHidden()));
    return d;
}

std::shared_ptr<QVTransition> QVTransition::copy() const
{
    auto t = create();
    t->setTransitionType(transitionType());
    t->setDuration(duration());
    t->setSourceLocationType(sourceLocationType());
    t->setHidden(isHidden());
    return t;
}
