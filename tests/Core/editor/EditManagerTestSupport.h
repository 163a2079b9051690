#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QString>

#include "Core/editor/QVProjectEditManager.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceMultiSelectManager.h"
#include "model/QVVideoSource.h"

namespace QVTest {

// A saved project of the store (under the test run's XDG folders) made current for the edit manager, with
// helpers to lay out tracks and clips.
class EditManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerBuiltInSourceClasses();
        project = QVProjectManager::defaultManager()->createProjectWithName(QStringLiteral("Edit"));
        ASSERT_TRUE(project);
        QVProjectManager::defaultManager()->setCurrentProject(project);
        manager = QVProjectEditManager::projectEditManager();
    }
    void TearDown() override
    {
        QVProjectManager::defaultManager()->setCurrentProject(nullptr);
        QVSourceMultiSelectManager::sourceMultiSelectManager()->setCurrentSelectSources({});
    }

    // Replaces the tracks by new empty ones of these types, index 0 first.
    void layout(std::initializer_list<qint64> types)
    {
        project->setAssetClips({});
        project->setAnnotations({});
        project->setFilterSources({});
        project->setTracks({});
        for (qint64 type : types) project->addTrackWithType(type);
    }

    // A clip placed directly by the project (overlapping allowed).
    template <class T = QVVideoSource>
    std::shared_ptr<T> clip(double start, double duration, qint64 track)
    {
        auto s = QVSource::create<T>();
        s->setDuration(duration);
        project->addSource(s, start, track, SourceHandleTypeNone, {});
        return s;
    }

    std::shared_ptr<QVTrackItem> track(qint64 index) const { return project->tracks().at(index); }

    std::shared_ptr<QVProject> project;
    std::shared_ptr<QVProjectEditManager> manager;
};

// What an edit completion received.
struct EditResult {
    int calls = 0;
    bool success = false;
    QVSourceList sources;
    std::shared_ptr<QVTrackItem> track;
    std::optional<QVEditChangeSet> changeSet;
};

inline QVProjectEditManager::EditCompletion recordEdit(EditResult& result)
{
    return [&result](bool ok, const QVSourceList& sources, const std::shared_ptr<QVTrackItem>& track,
                     const std::optional<QVEditChangeSet>& set) {
        ++result.calls;
        result.success = ok;
        result.sources = sources;
        result.track = track;
        result.changeSet = set;
    };
}

} // namespace QVTest
