/*
 * Holds the link groups, finds the ones containing given clips and converts them to and from the
 * stored "linkArray". Adding or deleting a group updates its members' link flags first and then
 * saves the current project, while loading and updateSourceLink() save nothing. Groups are stored
 * as clip ids, so the clips must exist before the links are loaded.
 */
#include "model/QVSourceLink.h"

#include "model/QVDictionaryValues.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"

std::shared_ptr<QVSourceLink> QVSourceLink::initWithParameterDictionary(const QVariant& dictionary,
                                                                        const QVSourceList& sources)
{
    auto link = create();
    if (!qvdict::isDictionary(dictionary)) return link;
    QList<std::shared_ptr<QVSourceGroup>> groups;
    // An entry that is not a dictionary still adds a group, one without members.
    for (const QVariant& entry : qvdict::toList(dictionary.toMap().value(QStringLiteral("linkArray"))))
        groups.append(QVSourceGroup::initWithParameterDictionary(entry, sources));
    link->setLinkArray(groups);
    return link;
}

QVariantMap QVSourceLink::dictionaryOfParameter() const
{
    QVariantList groups;
    for (const auto& g : linkArray())
        if (g) groups.append(g->dictionaryOfParameter());
    return {{QStringLiteral("linkArray"), groups}};
}

QList<std::shared_ptr<QVSourceGroup>> QVSourceLink::fetchSourceGroupWithSources(const QVSourceList& sources) const
{
    const auto groups = linkArray();
    QList<std::shared_ptr<QVSourceGroup>> found;
    for (const auto& s : sources) {
        for (const auto& g : groups) {
            // Results follow the order of the given clips; the found check lists a group once even
            // when it holds several of them.
            if (g && !found.contains(g) && g->allSources().contains(s)) found.append(g);
        }
    }
    return found;
}

std::shared_ptr<QVSourceGroup> QVSourceLink::addGroupWithSources(const QVSourceList& sources)
{
    auto group = QVSourceGroup::create();
    // The clips are not taken out of groups they already belong to.
    group->addSources(sources);
    linkArray_.with([&](auto& list) { list.append(group); });
    saveCurrentProject();
    return group;
}

void QVSourceLink::addSourceGroup(const std::shared_ptr<QVSourceGroup>& group)
{
    if (group && !linkArray().contains(group)) {
        // Turns on the flag of every member, including those that were off.
        group->updateSourcesState(true);
        linkArray_.with([&](auto& list) { list.append(group); });
    }
    saveCurrentProject();
}

void QVSourceLink::deleteGroupWithGroup(const std::shared_ptr<QVSourceGroup>& group)
{
    if (group && linkArray().contains(group)) {
        group->updateSourcesState(false);
        linkArray_.with([&](auto& list) { list.removeAll(group); });
    }
    saveCurrentProject();
}

void QVSourceLink::updateSourceLink()
{
    // Only flags change; a group with no clip left in the project stays in the list.
    for (const auto& g : linkArray())
        if (g) g->updateSources();
}

qint64 QVSourceLink::fetchLinkStateWithSources(const QVSourceList& sources) const
{
    // Fewer than two clips cannot form a link.
    if (sources.size() < 2) return 0;
    for (const auto& g : fetchSourceGroupWithSources(sources))
        if (g->sourceGroupIsSameWithSources(sources)) return 1;
    // With A, B and C linked in one group, asking for all three gives 1 and asking for A and B
    // gives 2. Clips in no group also give 2.
    return 2;
}

void QVSourceLink::saveCurrentProject()
{
    // Saves whichever project is current; without one nothing happens.
    if (const auto project = QVProjectManager::defaultManager()->currentProject()) project->save(true);
}
