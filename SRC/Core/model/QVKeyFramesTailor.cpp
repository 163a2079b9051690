/*
 * Turns a crop rectangle into a one-entry dictionary and back, with reading and copying both
 * passing through setTailor on a fresh object, so a stored rectangle that is not finite leaves it
 * at zero.
 */
#include "model/QVKeyFramesTailor.h"

#include "model/QVDictionaryValues.h"
#include "model/QVStringExtensions.h"

namespace {
const QString kTailorKey = QStringLiteral("tailor");
} // namespace

std::shared_ptr<QVKeyFramesTailor> QVKeyFramesTailor::initWithParameterDictionary(const QVariant& dictionary)
{
    auto t = create();
    t->setTailor(QVStringExtensions::rectValue(qvdict::stringValue(qvdict::toDictionary(dictionary), kTailorKey)));
    return t;
}

QVariantMap QVKeyFramesTailor::dictionaryOfParameter() const
{
    return {{kTailorKey, QVStringExtensions::stringFromRect(tailor())}};
}

std::shared_ptr<QVKeyFramesTailor> QVKeyFramesTailor::copy() const
{
    auto t = create();
    t->setTailor(tailor());
    return t;
}
