#include "Core/editor/timeline/QVTrackTransitionRules.h"

#include <gtest/gtest.h>

#include "model/QVTextSource.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "model/QVVideoSource.h"

namespace {

namespace T = QVTrackTransitionRules;

template <class S> std::shared_ptr<QVSource> clip(double start, double duration) {
    auto s = QVSource::create<S>();
    s->setStartTime(start);
    s->setDuration(duration);
    return s;
}

std::shared_ptr<QVTransition> transition(qint32 type, double duration, qint64 location) {
    auto t = QVTransition::create();
    t->setTransitionType(type);
    t->setDuration(duration);
    t->setSourceLocationType(location);
    return t;
}

TEST(QVTrackTransitionRulesTest, TouchingVideoClipsShareOneButton) {
    const auto a = clip<QVVideoSource>(0, 4), b = clip<QVVideoSource>(4.2, 3);
    const auto records = T::fetchTransitionItems({a, b});
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].transitionLocationType, 0);
    const auto& shared = records[1];
    EXPECT_EQ(shared.transitionLocationType, 2);
    EXPECT_EQ(shared.transitionType, 0);
    EXPECT_DOUBLE_EQ(shared.duration, 2.0);
    EXPECT_DOUBLE_EQ(shared.startTime, 3.0);
    EXPECT_EQ(shared.transitionSources, (QVSourceList{a, b}));
    EXPECT_EQ(shared.index, 1);
    EXPECT_EQ(records[2].transitionLocationType, 1);
    EXPECT_DOUBLE_EQ(records[2].startTime, 6.2); // the later clip's end less the empty 1 s
    // A set shared transition spans both halves from the earlier clip's tail.
    a->transitionParameter()->setTailTransition(transition(3, 0.5, 1));
    b->transitionParameter()->setHeadTransition(transition(3, 0.75, 2));
    const auto set = T::fetchTransitionItems({a, b});
    EXPECT_EQ(set[1].transitionType, 3);
    EXPECT_DOUBLE_EQ(set[1].duration, 1.25);
    EXPECT_DOUBLE_EQ(set[1].startTime, 3.5);
}

TEST(QVTrackTransitionRulesTest, VideoThenTextNotJoined) {
    const auto v = clip<QVVideoSource>(0, 4), t = clip<QVTextSource>(4, 2);
    const auto records = T::fetchTransitionItems({v, t});
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[1].transitionLocationType, 1);
    EXPECT_EQ(records[1].transitionSources.first(), v);
    EXPECT_EQ(records[2].transitionLocationType, 0);
    EXPECT_EQ(records[2].transitionSources.first(), t);
    // One clip alone: a start and an end record, both at index 0.
    const auto one = T::fetchTransitionItems({v});
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0].index, 0);
    EXPECT_EQ(one[1].index, 0);
}

// The earlier clip's half of a shared transition whose partner moved away is cleared in the model, and the
// caller hears of it.
TEST(QVTrackTransitionRulesTest, StaleSharedHalfIsCleared) {
    const auto a = clip<QVVideoSource>(0, 4), b = clip<QVVideoSource>(6, 3);
    a->transitionParameter()->setTailTransition(transition(5, 1, 1));
    bool changed = false;
    const auto records = T::fetchTransitionItems({a, b}, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(a->transitionParameter()->tailTransition()->transitionType(), 0);
    EXPECT_EQ(a->transitionParameter()->tailTransition()->duration(), 0);
    EXPECT_EQ(records[1].transitionType, 0);
    T::fetchTransitionItems({a, b}, &changed);
    EXPECT_FALSE(changed);
    // A clip's own transition (location 0) is never cleared.
    a->transitionParameter()->setTailTransition(transition(5, 1, 0));
    T::fetchTransitionItems({a, b}, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(a->transitionParameter()->tailTransition()->transitionType(), 5);
}

// Sizes by the shorter clip's length in points, insets of 2 points, centred in the row.
TEST(QVTrackTransitionRulesTest, ButtonFrames) {
    struct Case {
        double duration;
        double width;
        std::optional<qint64> showType;
    } cases[] = {{3, 10, 1}, {1.5, 4, 2}, {4, 10, 1}, {4.2, 24, std::nullopt}};
    for (const auto& c : cases) {
        const auto v = clip<QVVideoSource>(2, c.duration);
        const auto records = T::fetchTransitionItems({v});
        const QRectF row(0, 100, 1000, 76);
        const auto start = T::transitionFrame(records[0], row, 10);
        const auto end = T::transitionFrame(records[1], row, 10);
        EXPECT_EQ(start.frame, QRectF(22, 126, c.width, 24)) << c.duration;
        EXPECT_EQ(start.showType, c.showType) << c.duration;
        EXPECT_DOUBLE_EQ(end.frame.right(), 10 * (2 + c.duration) - 2) << c.duration;
    }
    const auto a = clip<QVVideoSource>(0, 10), b = clip<QVVideoSource>(10, 3);
    const auto shared = T::transitionFrame(T::fetchTransitionItems({a, b})[1], QRectF(0, 0, 1000, 76), 10);
    EXPECT_EQ(shared.frame, QRectF(100 - 5, 26, 10, 24)); // 20 points of the shorter clip: middle size
}

} // namespace
