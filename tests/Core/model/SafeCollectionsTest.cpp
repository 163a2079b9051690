/*
 * Checks the two locked-style containers for their edge cases and for use from several threads.
 * Nil objects, nil keys and bad indexes must leave the contents unchanged, and reads that find
 * nothing return an empty value. The last test has pool tasks write to both containers at once.
 */
#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/Dispatch.h"
#include "model/NSSafeMutableArray.h"
#include "model/NSSafeMutableDictionary.h"

namespace {

TEST(SafeCollectionsTest, DictionaryReadsItsOwnWritesAndSnapshotsKeys)
{
    NSSafeMutableDictionary<QString, std::shared_ptr<int>> d;
    auto v = std::make_shared<int>(5);
    d.setObject(v, QStringLiteral("a"));
    EXPECT_EQ(d.objectForKey(QStringLiteral("a")), v);
    d.setObject(std::make_shared<int>(6), QStringLiteral("b"));
    const QList<QString> keys = d.allKeys();
    d.removeAllObjects();
    // The key list is a separate copy, so emptying the dictionary leaves it at two.
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(d.count(), 0);
    EXPECT_EQ(d.objectForKey(QStringLiteral("a")), nullptr);

    d.setObject(nullptr, QStringLiteral("nil")); // nil object: nothing stored
    d.setObject(v, QString());                   // nil key: nothing stored
    EXPECT_EQ(d.count(), 0);
    d.setObject(v, QStringLiteral("x"));
    d.removeObjectForKey(QStringLiteral("missing"));
    d.removeObjectForKey(QStringLiteral("x"));
    EXPECT_EQ(d.count(), 0);
    EXPECT_EQ(v.use_count(), 1); // the collection released every reference it held
}

TEST(SafeCollectionsTest, ArrayEdgesGiveNilAndBadIndexesDoNothing)
{
    NSSafeMutableArray<QVariant> a;
    EXPECT_FALSE(a.firstObject().isValid());
    EXPECT_FALSE(a.getLastObject().isValid());
    a.addObject(1);
    a.addObject(2);
    a.insertObject(0, 0);
    a.insertObject(3, 3); // index == count appends
    a.insertObject(9, 9); // out of range: nothing
    a.addObject(QVariant()); // nil: nothing
    EXPECT_EQ(a.count(), 4);
    EXPECT_FALSE(a.objectAtIndex(4).isValid()); // index == count
    EXPECT_EQ(a.getFirstObject().toInt(), 0);
    EXPECT_EQ(a.getLastObject().toInt(), 3);
    // The array goes from 0, 1, 2, 3 to 0, 7, 2, 3; with the 7 appended below, removing 7 takes
    // out two elements and leaves 0, 2, 3.
    a.replaceObjectAtIndex(1, 7);
    a.replaceObjectAtIndex(10, 8);
    a.addObject(7);
    a.removeObject(7); // every equal element
    EXPECT_EQ(a.count(), 3);
    a.removeObjectAtIndex(99);
    a.removeObjectAtIndex(0);
    a.removeLastObject();
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(a.objectAtIndex(0).toInt(), 2);
    a.removeAllObjects();
    a.removeLastObject();
    EXPECT_EQ(a.count(), 0);
}

TEST(SafeCollectionsTest, AThousandConcurrentAddsLeaveAThousandElements)
{
    NSSafeMutableArray<int> a;
    NSSafeMutableDictionary<int, int> d;
    auto group = DispatchGroup::create();
    for (int t = 0; t < 8; ++t) {
        group->async(DispatchQueue::global(), [&, t] {
            for (int i = 0; i < 125; ++i) {
                // Each task writes its own block of 125 numbers, so the 8 x 125 keys never collide
                // and a lost write shows in the count.
                a.addObject(t * 125 + i);
                d.setObject(i, t * 125 + i);
                (void)a.count(); // reads interleave with the writes
            }
        });
    }
    // The tasks hold references to these locals, so they must finish before the test returns.
    ASSERT_TRUE(group->wait(20.0));
    EXPECT_EQ(a.count(), 1000);
    EXPECT_EQ(d.count(), 1000);
}

} // namespace
