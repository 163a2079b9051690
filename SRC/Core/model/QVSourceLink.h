#pragma once

#include <memory>

#include <QList>
#include <QVariantMap>

#include "model/QVSourceGroup.h"
#include "model/detail/QVGuarded.h"

// A project's groups of linked clips, stored in the document as lists of clip ids. Owned by its project;
// main thread. The operations that change the groups ask the project store's current project to save, as the
// editor that uses them works on that project.
class QVSourceLink {
public:
    static std::shared_ptr<QVSourceLink> create() { return std::make_shared<QVSourceLink>(); }
    // One group per entry of "linkArray", read against the project's clips; no dictionary gives no groups.
    static std::shared_ptr<QVSourceLink> initWithParameterDictionary(const QVariant& dictionary,
                                                                     const QVSourceList& sources);
    QVariantMap dictionaryOfParameter() const;
    // A new, empty link: groups are not copied.
    std::shared_ptr<QVSourceLink> copy() const { return create(); }

    QList<std::shared_ptr<QVSourceGroup>> linkArray() const { return linkArray_.get(); }
    void setLinkArray(const QList<std::shared_ptr<QVSourceGroup>>& v) { linkArray_.set(v); }

    // The groups that hold any of the sources, each once, in the order found.
    QList<std::shared_ptr<QVSourceGroup>> fetchSourceGroupWithSources(const QVSourceList& sources) const;
    std::shared_ptr<QVSourceGroup> addGroupWithSources(const QVSourceList& sources);
    void addSourceGroup(const std::shared_ptr<QVSourceGroup>& group);
    void deleteGroupWithGroup(const std::shared_ptr<QVSourceGroup>& group);
    // Every group refreshes its members' flags.
    void updateSourceLink();
    // 0 for fewer than two sources; 1 when a group's linked members are exactly these sources; 2 otherwise.
    qint64 fetchLinkStateWithSources(const QVSourceList& sources) const;

private:
    static void saveCurrentProject();

    QVGuarded<QList<std::shared_ptr<QVSourceGroup>>> linkArray_;
};
