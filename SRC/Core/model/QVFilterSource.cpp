/*
 * Creates filters through a process-wide table of makers keyed by filter type, and converts their
 * common fields to and from dictionaries. filterWithParameter goes through filterWithType, so a
 * filter read from a document and one made by type get their class in the same way. Subclasses
 * join in through readFilterParameter, filterParameter and copyFieldsTo. The table has its own
 * mutex, and identities come from an atomic counter.
 */
#include "model/QVFilterSource.h"

#include <atomic>
#include <map>
#include <mutex>

#include "model/QVDictionaryValues.h"

namespace {

// The same keys serve filterWithParameter and filterParameter; changing one makes dictionaries
// written earlier read as 0 for that field.
const QString kFilterType = QStringLiteral("filterType");
const QString kStartTime = QStringLiteral("startTime");
const QString kDuration = QStringLiteral("duration");
const QString kTrackIndex = QStringLiteral("trackIndex");
const QString kIntensity = QStringLiteral("intensity");
const QString kAspectRatio = QStringLiteral("aspectRatio");
const QString kFilterHidden = QStringLiteral("filterHidden");
// A mosaic read from a document carries this sub-type; one made by type does not.
constexpr qint32 kMosaicFilterType = 28;
constexpr qint32 kMosaicSubType = 8;

// Filter classes by filter type (guarded by classesMutex).
std::mutex classesMutex;
// The map is built on first use, so a registration made during static initialisation in another
// source file finds it ready.
std::map<qint32, QVFilterSource::Maker>& classes()
{
    static std::map<qint32, QVFilterSource::Maker> makers;
    return makers;
}

} // namespace

void QVFilterSource::registerFilterClass(qint32 filterType, Maker make)
{
    std::scoped_lock lock(classesMutex);
    // A second registration for a type replaces the first.
    classes()[filterType] = std::move(make);
}

void QVFilterSource::unregisterFilterClass(qint32 filterType)
{
    std::scoped_lock lock(classesMutex);
    classes().erase(filterType);
}

quint64 QVFilterSource::nextFilterIdentity()
{
    static std::atomic<quint64> last{0};
    // fetch_add returns the value before the addition, so the first identity is 1. Relaxed order
    // is enough because only uniqueness matters.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::shared_ptr<QVFilterSource> QVFilterSource::snapshotCopy() const
{
    auto c = copyFilter();
    // The copy was born with a number of its own, which is overwritten here.
    if (c) c->filterIdentity_.set(filterIdentity());
    return c;
}

void QVFilterSource::setup()
{
    QVSource::setup();
    // These defaults hold for a filter made by type; one read from a dictionary without
    // "intensity" ends up with 0 instead.
    intensity_.set(1.0f);
    aspectRatio_.set(1.0f);
    setStartTime(0);
    setDuration(0);
}

std::shared_ptr<QVFilterSource> QVFilterSource::filterWithType(qint32 filterType)
{
    Maker make;
    {
        std::scoped_lock lock(classesMutex);
        const auto it = classes().find(filterType);
        // The maker is copied out and called after the lock is released, so it may itself use the
        // registry without a deadlock.
        if (it != classes().end()) make = it->second;
    }
    std::shared_ptr<QVFilterSource> filter = make ? make() : nullptr;
    // The plain class also steps in when a registered maker returns null.
    if (!filter) filter = create();
    filter->setFilterType(filterType);
    filter->setSourceType(kSourceTypeFilter);
    return filter;
}

std::shared_ptr<QVFilterSource> QVFilterSource::filterWithParameter(const QVariant& dictionary)
{
    const QVariantMap d = qvdict::toDictionary(dictionary);
    const qint32 filterType = qvdict::intValue(d, kFilterType);
    auto filter = filterWithType(filterType);
    // filterParameter does not write the sub-type, so it is derived from the type again on
    // reading.
    if (filterType == kMosaicFilterType) filter->setSubType(kMosaicSubType);
    filter->setStartTime(qvdict::floatValue(d, kStartTime));
    filter->setDuration(qvdict::floatValue(d, kDuration));
    filter->setTrackIndex(qvdict::integerValue(d, kTrackIndex));
    filter->setIntensity(static_cast<float>(qvdict::floatValue(d, kIntensity)));
    filter->setAspectRatio(static_cast<float>(qvdict::floatValue(d, kAspectRatio)));
    filter->setFilterHidden(qvdict::boolValue(d, kFilterHidden));
    // Runs last, so a subclass finds the common fields already set.
    filter->readFilterParameter(d);
    return filter;
}

QVariantMap QVFilterSource::filterParameter() const
{
    QVariantMap d;
    d.insert(kFilterType, qvdict::unsignedNumber(filterType()));
    d.insert(kStartTime, qvdict::number(startTime()));
    d.insert(kDuration, qvdict::number(duration()));
    d.insert(kTrackIndex, qvdict::integer(trackIndex()));
    d.insert(kIntensity, qvdict::floatNumber(intensity()));
    d.insert(kAspectRatio, qvdict::floatNumber(aspectRatio()));
    d.insert(kFilterHidden, qvdict::flag(filterHidden()));
    return d;
}

void QVFilterSource::copyFieldsTo(QVSource& copy) const
{
    // The cast relies on makeInstance of a filter class returning a filter.
    auto& c = static_cast<QVFilterSource&>(copy);
    c.setStartTime(startTime());
    c.setDuration(duration());
    c.setTrackIndex(trackIndex());
    c.setFilterType(filterType());
    c.setIntensity(intensity());
    c.setAspectRatio(aspectRatio());
    c.setFilterHidden(filterHidden());
}
