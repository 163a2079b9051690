/*
 * Follows a clip's key frames from recording to evaluation and storage. KeyValuesModel writes
 * values into the clip's QVKeyFramesParameter and reads them back at a time, interpolating between
 * points or using the clip's static settings when a list is empty. Times are matched by tenths of
 * a second, so a recording close to an existing point replaces it. Further tests cover head cuts,
 * the stored form, neighbour lookup and the refusal of values that are not finite. One test
 * evaluates a clip on a global queue while the test's own thread edits it.
 */
#include <gtest/gtest.h>

#include "ModelTestPrinters.h"
#include "ModelTestSources.h"
#include "TimelineTestSupport.h"
#include "model/KeyValuesModel.h"
#include "model/QVCropFilter.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesTailor.h"
#include "model/QVKeyFramesTransform.h"
#include "model/QVProject.h"
#include "model/QVRenderParameter.h"
#include "model/QVTransformParameter.h"
#include "values/VAGeneral.h"
#include "model/detail/QVKeyFrameTime.h"
#include "foundation/Dispatch.h"

#include <atomic>
#include <thread>
#include <cmath>
#include <limits>

using namespace QVKeyFrameType;

using QVTest::keyPoint;

namespace {

// Keeps the list's own order, so one comparison checks the number of points, their order and their
// exact times.
QList<double> times(const QVKeyFramesPointList& list)
{
    QList<double> out;
    for (const auto& p : list) out.append(p->time());
    return out;
}

} // namespace

TEST(QVKeyFrameTime, KeysMatchTheTimeTexts)
{
    // Equal keys exactly when the texts are equal, over a sweep that crosses tenths and whole seconds.
    for (int i = -200; i < 4000; ++i) {
        // The step does not divide a tenth evenly, so samples land at shifting offsets within a
        // tenth. The sweep runs from -1.462 to about 29.23 and so includes negative times.
        const double a = i * 0.00731;
        // The deltas lie on both sides of half a tenth, where rounding decides whether two times
        // share a key; 0 is the control that must match.
        for (double delta : {0.0, 0.01, 0.04, 0.049, 0.05, 0.06, 0.1}) {
            const double b = a + delta;
            const bool textEqual = VAGeneral::timeStringWithSeconds(a) == VAGeneral::timeStringWithSeconds(b);
            ASSERT_EQ(qvkeyframe::valueListKey(a) == qvkeyframe::valueListKey(b), textEqual) << a << " " << b;
        }
    }
    // Tenths are rounded without a carry into the seconds: 1.96 is second 1 plus ten tenths, hence
    // "01.10". That keeps it apart from 2.0, although 2.04 rounds to second 2 and zero tenths and
    // so matches 2.0.
    EXPECT_EQ(VAGeneral::timeStringWithSeconds(1.96), QStringLiteral("00:00:01.10"));
    EXPECT_FALSE(qvkeyframe::valueListKey(1.96) == qvkeyframe::valueListKey(2.0));
    EXPECT_TRUE(qvkeyframe::valueListKey(2.04) == qvkeyframe::valueListKey(2.0));
    // 3723.5 s is 1 h, 2 min and 3.5 s; the last field is the fraction scaled by the final
    // argument, 0.5 * 30 = 15.
    EXPECT_EQ(QVKeyFramesParameter::timeIntervalToString(3723.5f, "%02lld:%02lld:%02lld.%lld", 30),
              QStringLiteral("01:02:03.15"));
}

TEST(KeyValuesModel, EvaluationBetweenAndAroundKeyFrames)
{
    auto clip = QVSource::create();
    clip->keyFramesParameter()->setOpacityArray({keyPoint(1.0, 0.2), keyPoint(2.0, 0.6)});
    const struct {
        // Outside the points the nearest end value holds. Between them the value is linear: at
        // 1.75 it is 0.2 + 0.75 * 0.4 = 0.5. 1.04 falls in the same tenth as the point at 1.0, so
        // it gives that point's 0.2 and not the interpolated 0.216.
        double t;
        double opacity;
    } cases[] = {{0.5, 0.2}, {1.04, 0.2}, {1.5, 0.4}, {1.75, 0.5}, {2.5, 0.6}, {10, 0.6}};
    for (const auto& c : cases) EXPECT_NEAR(KeyValuesModel::fetchKeyValue(clip.get(), kOpacity, c.t), c.opacity, 1e-12) << c.t;

    clip->keyFramesParameter()->setRotateArray({keyPoint(3.0, 45)});
    EXPECT_EQ(KeyValuesModel::fetchKeyValue(clip.get(), kRotate, 0), 45);
    EXPECT_EQ(KeyValuesModel::fetchKeyValue(clip.get(), kRotate, 9), 45);
    // Rotation is 0 while the project is in crop state.
    auto project = QVProject::create();
    clip->setProject(project);
    // The state is reached through the clip's project. It wins even at 3, the exact time of the
    // point that holds 45.
    project->setIsCropState(true);
    EXPECT_EQ(KeyValuesModel::fetchKeyValue(clip.get(), kRotate, 3), 0);

    // Points and rectangles interpolate component by component; empty lists give the static settings.
    auto scale0 = QVKeyFramesPoint::create(), scale1 = QVKeyFramesPoint::create();
    // scale0 keeps its default time of 0, which is why time 1 is halfway to scale1 and gives (2,
    // 3).
    scale0->setValuePoint(QPointF(1, 2));
    scale1->setTime(2);
    scale1->setValuePoint(QPointF(3, 4));
    clip->keyFramesParameter()->setScaleArray({scale0, scale1});
    EXPECT_EQ(KeyValuesModel::fetchKeyValuePoint(clip.get(), kScale, 1), QPointF(2, 3));
    clip->transformParameter()->setAnchorPoint(QPointF(0.5, 0.5));
    EXPECT_EQ(KeyValuesModel::fetchKeyValuePoint(clip.get(), kAnchor, 1), QPointF(0.5, 0.5));
    // The static value behind kTailor lives in the render parameter's crop filter, not in the
    // transform parameter that holds the anchor.
    clip->renderParameter()->cropFilter()->setCropRect(QRectF(0.1, 0.1, 0.5, 0.5));
    EXPECT_EQ(KeyValuesModel::fetchKeyValueRect(clip.get(), kTailor, 1), QRectF(0.1, 0.1, 0.5, 0.5));
    // Requests with no answer give zero values instead of failing: an unknown kind, a null clip,
    // or a rectangle asked of a kind that holds points.
    EXPECT_EQ(KeyValuesModel::fetchKeyValue(clip.get(), 7, 1), 0);
    EXPECT_EQ(KeyValuesModel::fetchKeyValue(nullptr, kOpacity, 1), 0);
    EXPECT_EQ(KeyValuesModel::fetchKeyValueRect(clip.get(), kScale, 1), QRectF());
}

TEST(KeyValuesModel, SoundLevelWithFades)
{
    auto audio = QVSource::create<TestAudioSource>();
    audio->sound->setVolume(0.8f);
    // The tail fade is measured back from the end, so the duration must be set: with 10 s and a
    // tail of 1 s it starts at 9.
    audio->setDuration(10);
    audio->fades.headEnabled = true;
    audio->fades.headDuration = 2;
    // The head fade scales the volume linearly over its 2 s: at 0.5 the level is 0.8 * 0.5 / 2 =
    // 0.2, at 1.0 it is 0.4, and past 2 the full 0.8 remains.
    EXPECT_NEAR(KeyValuesModel::fetchKeyValue(audio.get(), kAudioLevel, 0.5), 0.2, 1e-6);
    EXPECT_NEAR(KeyValuesModel::fetchKeyValue(audio.get(), kAudioLevel, 1.0), 0.4, 1e-6);
    EXPECT_NEAR(KeyValuesModel::fetchKeyValue(audio.get(), kAudioLevel, 3.0), 0.8, 1e-6);
    audio->fades.tailEnabled = true;
    audio->fades.tailDuration = 1;
    EXPECT_NEAR(KeyValuesModel::fetchKeyValue(audio.get(), kAudioLevel, 9.5), 0.4, 1e-6);
    // Key frames replace the settings' volume, and the fades still apply.
    audio->keyFramesParameter()->setAudioLevelArray({keyPoint(0, 0.5)});
    // Half of the tail is left at 9.5, so the key frame's 0.5 becomes 0.25; the static 0.8 no
    // longer takes part.
    EXPECT_NEAR(KeyValuesModel::fetchKeyValue(audio.get(), kAudioLevel, 9.5), 0.25, 1e-6);
    // Clips without sound settings (images, text) have level 1.
    EXPECT_EQ(KeyValuesModel::fetchKeyValue(QVSource::create<TestImageSource>().get(), kAudioLevel, 1), 1.0);
}

TEST(KeyValuesModel, RecordingAddsReplacesOrSetsTheStaticValue)
{
    auto clip = QVSource::create();
    // Without the forced flag into an empty list: the static setting changes, no key frame.
    KeyValuesModel::setKeyFrameParameterWithValue(0.3, clip.get(), kOpacity, 1.0, false);
    // The static opacity is single precision, so the recorded double 0.3 has to be compared with
    // 0.3f.
    EXPECT_EQ(clip->transformParameter()->opacity(), 0.3f);
    EXPECT_TRUE(clip->keyFramesParameter()->opacityArray().isEmpty());
    clip->setBaseFrame(QRectF(0, 0, 100, 50));
    // The static position is the origin of the base frame; recording it moves the frame and leaves
    // its 100 x 50 size alone.
    KeyValuesModel::setKeyFrameParameterWithValue(QPointF(40, 50), clip.get(), kPosition, 0, false);
    EXPECT_EQ(clip->baseFrame(), QRectF(40, 50, 100, 50));

    // Forced: a key frame; later recordings add or replace the one standing at the time.
    KeyValuesModel::setKeyFrameParameterWithValue(0.5, clip.get(), kOpacity, 2.0, true);
    // The list now holds a point, so the forced flag is no longer needed. The new point goes in by
    // time: 1.0 is recorded after 2.0 but stands before it.
    KeyValuesModel::setKeyFrameParameterWithValue(0.7, clip.get(), kOpacity, 1.0, false);
    EXPECT_EQ(times(clip->keyFramesParameter()->opacityArray()), (QList<double>{1.0, 2.0}));
    // 1.03 shares its tenth with the point at 1.0, so that point is replaced and the list stays at
    // two. The new point keeps its own time 1.03, and the returned object is the one in the list.
    const auto replacement = KeyValuesModel::setKeyFrameParameterWithValue(0.9, clip.get(), kOpacity, 1.03, false);
    const auto list = clip->keyFramesParameter()->opacityArray();
    EXPECT_EQ(times(list), (QList<double>{1.03, 2.0}));
    EXPECT_EQ(list[0], replacement);
    EXPECT_NEAR(list[0]->value(), 0.9, 1e-6);

    // A clip whose transform is not supported records nothing.
    clip->transformParameter()->setSupportTransform(false);
    // Even the forced flag does not override an unsupported transform; the count stays at 2.
    KeyValuesModel::setKeyFrameParameterWithValue(0.1, clip.get(), kOpacity, 5, true);
    EXPECT_EQ(clip->keyFramesParameter()->opacityArray().size(), 2);
}

TEST(KeyValuesModel, GroupPointsRecordAndRemoveByKind)
{
    auto clip = QVSource::create();
    // One snapshot carries the parts for several kinds. Recording it under two kinds at the same
    // time must leave one group point, not two.
    auto snapshot = KeyValuesModel::fetchKeyFramesWithSource(clip.get(), 0);
    snapshot->transform()->setOpacity(0.5);
    snapshot->tailor()->setTailor(QRectF(0, 0, 0.5, 0.5));
    KeyValuesModel::setKeyFrameParameterTime(1.0, clip.get(), kGroupTransform, snapshot, true);
    KeyValuesModel::setKeyFrameParameterTime(1.0, clip.get(), kGroupTailor, snapshot, true);
    const auto kf = clip->keyFramesParameter();
    ASSERT_EQ(kf->keyframePoints().size(), 1);
    const auto group = kf->keyframePoints()[0];
    EXPECT_EQ(group, snapshot);
    // The type is a set of bits, 1 for the transform and 2 for the crop, so a point recorded under
    // both reads 3.
    EXPECT_EQ(group->keyFramesPointType(), 3);
    // Recording a group kind also fills the single-property lists, so the group points and these
    // lists have to be kept in step.
    EXPECT_EQ(kf->opacityArray().size(), 1);
    EXPECT_EQ(kf->tailorArray().size(), 1);
    EXPECT_EQ(kf->fetchKeyframePointWithTime(1.0, kGroupTailor), group);
    // A lookup needs the kind's bit as well as the time: the point stands at 1.0 but has no audio
    // bit, so nothing is found. An unknown kind finds nothing either.
    EXPECT_FALSE(kf->fetchKeyframePointWithTime(1.0, kGroupAudio));
    EXPECT_FALSE(kf->fetchKeyframePointWithTime(1.0, 7));
    EXPECT_EQ(kf->markTimesOfKeyFrame(), QStringList{QStringLiteral("1.0")});

    // Removing the transform kind keeps the point with its crop bit; removing all takes it out.
    EXPECT_TRUE(kf->removeKeyframePoint(group, kGroupTransform));
    EXPECT_EQ(group->keyFramesPointType(), 2);
    EXPECT_EQ(kf->keyframePoints().size(), 1);
    // Dropping the kind also takes its points out of the opacity and anchor lists, while the crop
    // list keeps its own.
    EXPECT_TRUE(kf->opacityArray().isEmpty());
    EXPECT_TRUE(kf->anchorPointArray().isEmpty());
    EXPECT_EQ(kf->tailorArray().size(), 1);
    EXPECT_TRUE(kf->removeKeyframePoint(group));
    EXPECT_TRUE(kf->keyframePoints().isEmpty());
    EXPECT_TRUE(kf->tailorArray().isEmpty());
    // The point is already out of the list, so a second removal changes nothing and reports false.
    EXPECT_FALSE(kf->removeKeyframePoint(group));
}

TEST(QVKeyFramesParameter, HeadCutCopiesAndStoredForm)
{
    auto kf = QVKeyFramesParameter::create();
    const QVariantMap empty = kf->dictionaryOfParameter();
    // Empty lists are written too, so a parameter without key frames still stores all nine keys.
    EXPECT_EQ(empty.size(), 9);
    for (const QVariant& v : empty) EXPECT_TRUE(v.toList().isEmpty());

    kf->setOpacityArray({keyPoint(1.0, 0.1), keyPoint(2.0, 0.2)});
    kf->setKeyframePoints({keyPoint(1.0, 0), keyPoint(2.5, 0)});
    kf->setSpeedArray({keyPoint(1.0, 2)});
    // Cutting 1.5 s off the head drops the points before the cut and moves the rest back by the
    // same amount: opacity 2.0 becomes 0.5 and the group point 2.5 becomes 1.0. The speed list is
    // left as it was.
    kf->updateKeyframePointWithTime(1.5);
    EXPECT_EQ(times(kf->opacityArray()), (QList<double>{0.5}));
    EXPECT_EQ(times(kf->keyframePoints()), (QList<double>{1.0}));
    EXPECT_EQ(times(kf->speedArray()), (QList<double>{1.0}));

    // Copies hold new points; a copied point shares its parts.
    const auto copy = kf->copy();
    // These comparisons are by pointer. Copying the parameter makes new points, but copying a
    // point is shallow: a change made inside its transform or tailor part shows in both.
    EXPECT_NE(copy->opacityArray()[0], kf->opacityArray()[0]);
    const auto point = kf->opacityArray()[0];
    const auto pointCopy = point->copy();
    EXPECT_EQ(pointCopy->transform(), point->transform());
    EXPECT_EQ(pointCopy->tailor(), point->tailor());

    // Stored reals read back at single precision, in stored order (not sorted).
    kf->setRotateArray({keyPoint(3.3, 1.1), keyPoint(0.2, 2.2)});
    const auto back = QVKeyFramesParameter::initWithParameterDictionary(kf->dictionaryOfParameter());
    // The expected times are cast through float because 3.3 and 0.2 are not exact in single
    // precision; comparing with the plain doubles would fail.
    EXPECT_EQ(times(back->rotateArray()), (QList<double>{static_cast<float>(3.3), static_cast<float>(0.2)}));
    EXPECT_EQ(back->rotateArray()[0]->value(), static_cast<double>(1.1f));
    EXPECT_EQ(back->speedArray().size(), 1);
    EXPECT_TRUE(QVKeyFramesParameter::initWithParameterDictionary(QVariantMap())->speedArray().isEmpty());
    // A point read without a dictionary has no parts; a present one reads zero parts.
    EXPECT_FALSE(QVKeyFramesPoint::initWithParameterDictionary(QVariant())->transform());
    EXPECT_TRUE(QVKeyFramesPoint::initWithParameterDictionary(QVariantMap())->transform());

    kf->clearKeyFrames();
    EXPECT_TRUE(kf->rotateArray().isEmpty());
    // Speed points are outside what clearing covers, just as they are outside the head cut above.
    EXPECT_EQ(kf->speedArray().size(), 1);
}

TEST(QVKeyFramesParameter, NeighboursSkipTheCurrentTime)
{
    auto kf = QVKeyFramesParameter::create();
    // The list is deliberately not in time order: -2 stands last. The points at 1 and 1.0005 fall
    // in the same tenth, so both count as the current time when 1.0 is asked for.
    const QVKeyFramesPointList list{keyPoint(0, 0), keyPoint(1, 0), keyPoint(1.0005, 0), keyPoint(2, 0), keyPoint(-2, 0)};
    EXPECT_EQ(kf->previousParameterWithCurrentTime(1.0, list), list[0]);
    EXPECT_EQ(kf->nextParameterWithCurrentTime(1.0, list), list[3]);
    // Although -2 is earlier than -1.5, no previous point is expected here.
    EXPECT_FALSE(kf->previousParameterWithCurrentTime(-1.5, list));
    // The points at 1 and 1.0005 both match 1.04 by tenths; the first in the list is returned.
    EXPECT_EQ(kf->currentParameterWithCurrentTime(1.04, list), list[1]);
}

TEST(KeyValuesModel, EvaluatesOnAnotherThreadWhileTheMainThreadRecords)
{
    auto clip = QVSource::create<TestVideoSource>();
    clip->setDuration(10);
    std::atomic<bool> stop{false};
    std::atomic<long> evaluations{0};
    auto group = DispatchGroup::create();
    group->async(DispatchQueue::global(), [&] {
        while (!stop) {
            // The counter also drives the time, sweeping from 0 to 9.9 in steps of 0.1 across the
            // 10 s clip.
            double t = (evaluations % 100) * 0.1;
            const double v = KeyValuesModel::fetchKeyValue(clip.get(), kOpacity, t) +
                             KeyValuesModel::fetchKeyValue(clip.get(), kAudioLevel, t) +
                             KeyValuesModel::fetchKeyValuePoint(clip.get(), kScale, t).x();
            // Only finite sums are counted, so a reader that got nothing but NaN or infinity would
            // leave the count at 0 and fail the last check.
            evaluations += std::isfinite(v) ? 1 : 0;
        }
    });
    // Edit only once the reader runs, so that the two really overlap.
    for (int spins = 0; evaluations.load() == 0 && spins < 5000000; ++spins) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        // The times repeat every 50 steps for opacity and every 30 for scale, so the edits mix
        // adding points with replacing them while the reader walks the same lists.
        KeyValuesModel::setKeyFrameParameterWithValue(i * 0.01, clip.get(), kOpacity, (i % 50) * 0.2, true);
        KeyValuesModel::setKeyFrameParameterWithValue(QPointF(1 + i, 1), clip.get(), kScale, (i % 30) * 0.3, true);
        clip->sound->setVolume(i * 0.01f);
        // A head cut at i = 39, 79, 119, 159 and 199 removes and shifts points under the running
        // reader, which plain recording does not do.
        if (i % 40 == 39) clip->keyFramesParameter()->updateKeyframePointWithTime(1.0);
    }
    // The flag must be set before the wait, because the reader's loop has no other way to end.
    stop = true;
    ASSERT_TRUE(group->wait(10));
    EXPECT_GT(evaluations.load(), 0);
}

namespace {

// Scales, positions and crops of clips and key frames are saved with the project: a value that is not finite
// (a scale over a crop of zero size) is refused by its setter, the previous value stays, and the stored forms
// never carry "inf" or "nan".
TEST(QVKeyFramesTransform, ValuesThatAreNotFiniteAreNeverKeptOrWritten)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto transform = QVKeyFramesTransform::create();
    // Values other than the defaults are set first, so that a refused value can be told from one
    // that reset the field.
    transform->setScale(QPointF(2, 3));
    transform->setPosition(QPointF(10, 20));
    transform->setAnchor(QPointF(0.5, 0.5));
    transform->setRotate(30);
    transform->setOpacity(0.5);
    auto tailor = QVKeyFramesTailor::create();
    tailor->setTailor(QRectF(0.1, 0.1, 0.5, 0.5));
    auto placement = QVTransformParameter::create();
    placement->setScalePoint(QPointF(1.5, 1.5));
    auto crop = QVCropFilter::create();
    crop->setCropRect(QRectF(0, 0, 0.5, 1));
    for (const double bad : {inf, -inf, nan}) {
        transform->setScale(QPointF(bad, 1));
        // One bad component refuses the whole value: the position must stay (10, 20) and not take
        // over the good x of 1.
        transform->setPosition(QPointF(1, bad));
        transform->setAnchor(QPointF(bad, bad));
        transform->setRotate(bad);
        transform->setOpacity(bad);
        tailor->setTailor(QRectF(0, 0, bad, 1));
        placement->setScalePoint(QPointF(bad, bad));
        placement->setAnchorPoint(QPointF(0, bad));
        placement->setRotate(float(bad));
        placement->setOpacity(float(bad));
        crop->setCropRect(QRectF(bad, 0, 1, 1));
    }
    EXPECT_EQ(transform->scale(), QPointF(2, 3));
    EXPECT_EQ(transform->position(), QPointF(10, 20));
    EXPECT_EQ(transform->anchor(), QPointF(0.5, 0.5));
    EXPECT_EQ(transform->rotate(), 30);
    EXPECT_EQ(transform->opacity(), 0.5);
    EXPECT_EQ(tailor->tailor(), QRectF(0.1, 0.1, 0.5, 0.5));
    EXPECT_EQ(placement->scalePoint(), QPointF(1.5, 1.5));
    // Anchor, rotation and opacity were never set on this object, so what must survive is its
    // initial state: (0, 0), 0 and 1.
    EXPECT_EQ(placement->anchorPoint(), QPointF(0, 0));
    EXPECT_EQ(placement->rotate(), 0.0f);
    EXPECT_EQ(placement->opacity(), 1.0f);
    EXPECT_EQ(crop->cropRect(), QRectF(0, 0, 0.5, 1));
    // A zero-size crop gives a scale of w / 0: it never reaches the stored key frame.
    const QRectF zeroCrop;
    // A default QRectF has zero width and height, so both divisions give infinity, as a real
    // zero-size crop would.
    transform->setScale(QPointF(120 / zeroCrop.width(), 80 / zeroCrop.height()));
    for (const QVariantMap& stored : {transform->dictionaryOfParameter(), tailor->dictionaryOfParameter(),
                                      placement->dictionaryOfParameter()})
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const QString text = it.value().toString().toLower();
            EXPECT_FALSE(text.contains(QLatin1String("inf")) || text.contains(QLatin1String("nan")))
                << qPrintable(it.key()) << " = " << qPrintable(text);
            // Text values are left out because a string counts as convertible to double whatever
            // it holds; the search above has already covered them.
            if (it.value().canConvert<double>() && it.value().typeId() != QMetaType::QString)
                EXPECT_TRUE(std::isfinite(it.value().toDouble())) << qPrintable(it.key());
        }
}

} // namespace
