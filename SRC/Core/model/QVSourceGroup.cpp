/*
 * Keeps clips linked through two pieces of state: the group's member list and a link flag on each
 * clip. A clip can stay a member while its flag is off, so sources() returns the flagged subset,
 * while saving and copying use the whole list. Adding and deleting change a local copy of the list
 * and then write it back.
 */
#include "model/QVSourceGroup.h"

#include "model/QVDictionaryValues.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"

std::shared_ptr<QVSourceGroup> QVSourceGroup::initWithParameterDictionary(const QVariant& dictionary,
                                                                          const QVSourceList& sources)
{
    auto g = create();
    if (!qvdict::isDictionary(dictionary)) return g;
    QVSourceList members;
    for (const QVariant& id : qvdict::toList(dictionary.toMap().value(QStringLiteral("sources")))) {
        const QString text = qvdict::toString(id);
        for (const auto& s : sources) {
            // Clips without an id never match, even when a stored entry converts to empty text.
            // The loop has no break, so several clips with the same id all join.
            if (s && !text.isEmpty() && s->sourceID() == text) {
                s->setIsLink(true);
                members.append(s);
            }
        }
    }
    g->setAllSources(members);
    return g;
}

QVariantMap QVSourceGroup::dictionaryOfParameter() const
{
    QVariantList ids;
    for (const auto& s : allSources())
        if (s) ids.append(s->sourceID());
    return {{QStringLiteral("sources"), ids}};
}

std::shared_ptr<QVSourceGroup> QVSourceGroup::copy() const
{
    auto g = create();
    // The clips are shared, so a flag changed through one group shows in the other.
    g->setAllSources(allSources());
    return g;
}

QVSourceList QVSourceGroup::sources() const
{
    QVSourceList linked;
    for (const auto& s : allSources())
        if (s && s->isLink()) linked.append(s);
    // A link needs two ends: with members A and B and only A flagged, the result is empty.
    if (linked.size() == 1) linked.clear();
    return linked;
}

void QVSourceGroup::addSources(const QVSourceList& sources)
{
    QVSourceList members = allSources();
    for (const auto& s : sources) {
        // Checking the growing local list adds a clip given twice only once. A clip that is
        // already a member is skipped, so its flag stays as it was, even when off.
        if (!s || members.contains(s)) continue;
        members.append(s);
        s->setIsLink(true);
    }
    setAllSources(members);
}

void QVSourceGroup::deleteSources(const QVSourceList& sources)
{
    QVSourceList members = allSources();
    for (const auto& s : sources) {
        // The flag is cleared only on clips that really were members; others keep theirs.
        if (s && members.removeAll(s) > 0) s->setIsLink(false);
    }
    setAllSources(members);
}

void QVSourceGroup::updateSourcesState(bool linked)
{
    for (const auto& s : allSources())
        if (s) s->setIsLink(linked);
}

bool QVSourceGroup::sourceGroupIsSameWithSources(const QVSourceList& sources) const
{
    const QVSourceList linked = this->sources();
    // Equal size plus containment ignores order, but relies on the caller passing no duplicates.
    // Two empty lists match.
    if (sources.size() != linked.size()) return false;
    for (const auto& s : sources)
        if (!linked.contains(s)) return false;
    return true;
}

void QVSourceGroup::updateSources()
{
    const auto project = QVProjectManager::defaultManager()->currentProject();
    // Without a current project the list is empty, so every member ends up not linked.
    const QVSourceList inProject = project ? project->allSources() : QVSourceList();
    std::shared_ptr<QVSource> lastCounted;
    int counted = 0;
    for (const auto& s : allSources()) {
        if (!s) continue;
        const bool present = inProject.contains(s);
        s->setIsLink(present);
        if (present) {
            ++counted;
            lastCounted = s;
        }
    }
    // One present clip has nothing to be linked with. It stays a member, so it is flagged again
    // once a second member is back in the project and this runs again.
    if (counted == 1) lastCounted->setIsLink(false);
}
