#pragma once

#include <memory>

#include <QVariantMap>

#include "model/QVSource.h"
#include "model/detail/QVGuarded.h"

// A set of clips linked with each other (for example a video clip and its separated audio). Holds its members
// strongly; owned by a project's source link. Main thread (members' flags are guarded).
class QVSourceGroup {
public:
    static std::shared_ptr<QVSourceGroup> create() { return std::make_shared<QVSourceGroup>(); }
    // Every given source whose id is listed under "sources" is flagged linked and appended, in the stored
    // order; unknown ids are skipped. No dictionary gives a group with no members.
    static std::shared_ptr<QVSourceGroup> initWithParameterDictionary(const QVariant& dictionary,
                                                                      const QVSourceList& sources);
    // "sources": the ids of all members, linked or not.
    QVariantMap dictionaryOfParameter() const;
    // A new group holding the same source objects.
    std::shared_ptr<QVSourceGroup> copy() const;

    QVSourceList allSources() const { return allSources_.get(); }
    void setAllSources(const QVSourceList& v) { allSources_.set(v); }
    // The members flagged linked, in member order; empty when only one is.
    QVSourceList sources() const;

    // Appends (and flags linked) each source not yet a member.
    void addSources(const QVSourceList& sources);
    // Removes (and flags not linked) each given member.
    void deleteSources(const QVSourceList& sources);
    void updateSourcesState(bool linked);
    // As many elements as `sources` and every one of them among it.
    bool sourceGroupIsSameWithSources(const QVSourceList& sources) const;
    // Empties the member list without touching any flag.
    void removeAllSource() { allSources_.set({}); }
    // Flags linked the members that the store's current project holds, the others not; a single remaining
    // member is flagged not linked too. Members are never removed here.
    void updateSources();

private:
    QVGuarded<QVSourceList> allSources_;
};
