/*
 * Checks how clips are bound into link groups: how a selection compares with the groups, when a
 * clip's isLink flag is raised or dropped, and how groups are refreshed, copied and read from
 * stored ids. The fixture puts three clips into one project and makes it the default manager's
 * current project, since refreshing a group judges its members by that project.
 */
#include <gtest/gtest.h>

#include "ModelTestPrinters.h"

#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceLink.h"

namespace {

struct Linked : ::testing::Test {
    // Members are built in declaration order, so project must stand before link, which is taken
    // from it.
    std::shared_ptr<QVProject> project = QVProject::create();
    std::shared_ptr<QVSource> a = QVSource::create(), b = QVSource::create(), d = QVSource::create();
    std::shared_ptr<QVSourceLink> link = project->sourceLink();

    void SetUp() override
    {
        project->setAssetClips({a, b, d});
        QVProjectManager::defaultManager()->setCurrentProject(project);
    }
    // The default manager outlives the test, so a project left current here would reach later
    // ones.
    void TearDown() override { QVProjectManager::defaultManager()->setCurrentProject(nullptr); }
};

} // namespace

TEST_F(Linked, LinkStateOfSelections)
{
    auto group = link->addGroupWithSources({a, b});
    EXPECT_TRUE(a->isLink());
    // State 0 is a part of a group, 1 the whole group in either order, and 2 a selection that
    // holds linked clips plus the unlinked d.
    EXPECT_EQ(link->fetchLinkStateWithSources({a}), 0);
    EXPECT_EQ(link->fetchLinkStateWithSources({a, b}), 1);
    EXPECT_EQ(link->fetchLinkStateWithSources({b, a}), 1);
    EXPECT_EQ(link->fetchLinkStateWithSources({a, b, d}), 2);
    EXPECT_EQ(link->fetchLinkStateWithSources({b, d}), 2);
    EXPECT_EQ(link->fetchSourceGroupWithSources({d, b, a}), (QList<std::shared_ptr<QVSourceGroup>>{group}));

    // Only linked members count: a group holding an unlinked d is the same as [a, b].
    group->addSources({d});
    d->setIsLink(false);
    EXPECT_TRUE(group->sourceGroupIsSameWithSources({a, b}));

    link->deleteGroupWithGroup(group);
    EXPECT_FALSE(a->isLink());
    EXPECT_TRUE(link->linkArray().isEmpty());
}

TEST_F(Linked, RefreshAfterAMemberLeavesTheProject)
{
    auto group = link->addGroupWithSources({a, b});
    // With b gone the group has one present member left; the refresh then unlinks a as well, not
    // just b.
    project->setAssetClips({a, d});
    link->updateSourceLink();
    EXPECT_FALSE(a->isLink());
    EXPECT_FALSE(b->isLink());
    EXPECT_TRUE(group->sources().isEmpty());
    // The stored form still lists both members even though sources() is now empty.
    EXPECT_EQ(group->dictionaryOfParameter().value(QStringLiteral("sources")).toList().size(), 2);

    // Without a current project every member counts as gone.
    project->setAssetClips({a, b});
    QVProjectManager::defaultManager()->setCurrentProject(nullptr);
    group->updateSources();
    EXPECT_FALSE(a->isLink());
}

TEST_F(Linked, MembershipChangesAndCopies)
{
    auto group = QVSourceGroup::create();
    group->addSources({a, b});
    group->deleteSources({d});
    EXPECT_EQ(group->allSources(), (QVSourceList{a, b}));
    group->deleteSources({b});
    // Removing b by hand leaves a linked in a group of one, unlike the refresh after a clip leaves
    // the project.
    EXPECT_EQ(group->allSources(), (QVSourceList{a}));
    EXPECT_FALSE(b->isLink());
    EXPECT_TRUE(a->isLink());

    link->addSourceGroup(group);
    EXPECT_TRUE(link->copy()->linkArray().isEmpty());
    EXPECT_EQ(group->copy()->allSources(), group->allSources());
}

TEST_F(Linked, StoredGroupsReadAgainstTheProjectsClips)
{
    const QVariantMap stored{{QStringLiteral("linkArray"),
                              QVariantList{QVariantMap{{QStringLiteral("sources"),
                                                        QVariantList{a->sourceID(), QStringLiteral("gone"),
                                                                     d->sourceID()}}}}}};
    auto read = QVSourceLink::initWithParameterDictionary(stored, {a, b, d});
    ASSERT_EQ(read->linkArray().size(), 1);
    // The id "gone" matches no clip and is dropped; the other two keep their stored order.
    EXPECT_EQ(read->linkArray()[0]->allSources(), (QVSourceList{a, d}));
    EXPECT_TRUE(d->isLink());
    EXPECT_TRUE(QVSourceLink::initWithParameterDictionary(QVariant(), {a})->linkArray().isEmpty());
    EXPECT_EQ(QVSourceLink::create()->dictionaryOfParameter().value(QStringLiteral("linkArray")).toList().size(), 0);
}
