/*
 * Saves, restores and copies a track's settings, and derives its clip list from the project on
 * demand. The list is held once built, so later changes to the project's clips or to the track
 * index show only after resetSources runs or a new list is set.
 */
#include "model/QVTrackItem.h"

#include "model/QVContainer.h"
#include "model/QVProject.h"

namespace {
const QString kVisible = QStringLiteral("visible");
const QString kTrackIndex = QStringLiteral("trackIndex");
const QString kTrackType = QStringLiteral("trackType");
const QString kLock = QStringLiteral("lock");
const QString kMute = QStringLiteral("mute");
const QString kHighlight = QStringLiteral("highlight");
} // namespace

std::shared_ptr<QVTrackItem> QVTrackItem::initWithParameterDictionary(const QVariant& dictionary)
{
    auto t = std::make_shared<QVTrackItem>(qvdict::kBare);
    if (!qvdict::isDictionary(dictionary)) return t;
    const QVariantMap d = dictionary.toMap();
    t->setVisible(d.contains(kVisible) ? qvdict::boolValue(d, kVisible) : true);
    t->setTrackIndex(qvdict::trackIndexValue(d, kTrackIndex));
    t->setTrackType(qvdict::intValue(d, kTrackType));
    t->setLock(qvdict::boolValue(d, kLock));
    t->setMute(qvdict::boolValue(d, kMute));
    t->setHighlight(qvdict::boolValue(d, kHighlight));
    return t;
}

QVariantMap QVTrackItem::dictionaryOfParameter() const
{
    // Selection and the open key-frame state are not written, so a restored track has them at
    // their defaults.
    QVariantMap d;
    d.insert(kVisible, qvdict::flag(isVisible()));
    d.insert(kTrackIndex, qvdict::integer(trackIndex()));
    d.insert(kTrackType, qvdict::integer(trackType()));
    d.insert(kLock, qvdict::flag(isLock()));
    d.insert(kMute, qvdict::flag(isMute()));
    d.insert(kHighlight, qvdict::flag(isHighlight()));
    return d;
}

std::shared_ptr<QVTrackItem> QVTrackItem::copy()
{
    auto t = create();
    t->setVisible(isVisible());
    t->setLock(isLock());
    t->setHighlight(isHighlight());
    t->setMute(isMute());
    t->setTrackIndex(trackIndex());
    t->setTrackType(trackType());
    t->project_.set(project_.get());
    // Calling sources() may first build this track's own list, which is why copy() is not const.
    t->setSources(sources());
    return t;
}

QVSourceList QVTrackItem::sources()
{
    if (const auto held = sources_.get()) return *held;
    resetSources();
    return sources_.get().value_or(QVSourceList());
}

void QVTrackItem::resetSources()
{
    QVSourceList list;
    if (const auto p = project()) list = p->fetchSourcesAtTrackIndex(trackIndex());
    // The position is written into the clips' own containers, so a rebuild changes objects that
    // others share: the first clip gets 0, the next 1.
    for (qsizetype i = 0; i < list.size(); ++i) list[i]->container()->setIndex(i);
    // An empty list is held too, so a track without a project does not rebuild on every read.
    sources_.set(list);
}
