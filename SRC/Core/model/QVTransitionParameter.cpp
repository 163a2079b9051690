/*
 * Reads, writes and copies the pair of transitions with their support flag, leaving the fields of
 * each transition to QVTransition. Null transitions are legal in the object and are left out of
 * the dictionary.
 */
#include "model/QVTransitionParameter.h"

#include "model/QVDictionaryValues.h"

namespace {
const QString kSupportTransition = QStringLiteral("supportTransition");
const QString kHeadTransition = QStringLiteral("headTransition");
const QString kTailTransition = QStringLiteral("tailTransition");
} // namespace

std::shared_ptr<QVTransitionParameter> QVTransitionParameter::initWithParameterDictionary(const QVariant& dictionary)
{
    auto p = create();
    if (!qvdict::isDictionary(dictionary)) {
        // A new object starts with support switched on, so this case has to switch it off
        // explicitly.
        p->setSupportTransition(false);
        return p;
    }
    const QVariantMap d = dictionary.toMap();
    p->setSupportTransition(qvdict::boolValue(d, kSupportTransition));
    p->setHeadTransition(QVTransition::initWithParameterDictionary(d.value(kHeadTransition)));
    p->setTailTransition(QVTransition::initWithParameterDictionary(d.value(kTailTransition)));
    return p;
}

QVariantMap QVTransitionParameter::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(kSupportTransition, qvdict::flag(isSupportTransition()));
    // Absence does not survive a round trip: a null head writes no key, and reading that
    // dictionary gives a zeroed transition.
    if (const auto head = headTransition()) d.insert(kHeadTransition, head->dictionaryOfParameter());
    if (const auto tail = tailTransition()) d.insert(kTailTransition, tail->dictionaryOfParameter());
    return d;
}

std::shared_ptr<QVTransitionParameter> QVTransitionParameter::copy() const
{
    auto p = create();
    p->setSupportTransition(isSupportTransition());
    // Copying the object, not the pointer, keeps later edits of one clip's transition out of the
    // other.
    if (const auto head = headTransition()) p->setHeadTransition(head->copy());
    if (const auto tail = tailTransition()) p->setTailTransition(tail->copy());
    return p;
}
