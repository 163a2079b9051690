/*
 * Checks how an animation record turns a time within a clip into something to draw. A time and the
 * clip length first give a show type, which selects the effect, and an aspect, which says how far
 * it has run; those two then select a filter with its progress and blur, and a transform for a
 * given picture size. The tests follow that path step by step, and the last one runs it through a
 * clip that holds an animation. The filter class registry is shared by the whole process, so a
 * test that registers a class must also take it out again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/QVAnimation.h"
#include "foundation/MathConstants.h"
#include "model/QVAnimationFilter.h"
#include "model/QVSource.h"

namespace {

// Builds an entrance and exit record. The lengths use the same unit as the clip length passed in
// later, and fields not set here keep the values from create().
std::shared_ptr<QVAnimation> inOut(qint64 in, qint64 out, double inLen, double outLen)
{
    auto a = QVAnimation::create();
    a->setAnimationType(QVAnimation::kKindInOut);
    a->setInAnimationTypeBaseType(in);
    a->setOutAnimationTypeBaseType(out);
    a->setInAnimationDuration(inLen);
    a->setOutAnimationDuration(outLen);
    return a;
}

// Here cy is the length of one run and iv the pause after it, so the effect repeats every cy + iv.
std::shared_ptr<QVAnimation> cycle(qint64 type, double cy, double iv)
{
    auto a = QVAnimation::create();
    a->setAnimationType(QVAnimation::kKindCycle);
    a->setAnimationTypeCycleType(type);
    a->setCycleAnimationDuration(cy);
    a->setIntervalDuration(iv);
    return a;
}

// The length sp is what the time is divided by to get the aspect: time 5 with sp 2 gives 2.5.
std::shared_ptr<QVAnimation> specialText(qint64 type, double sp)
{
    auto a = QVAnimation::create();
    a->setAnimationType(QVAnimation::kKindSpecialText);
    a->setSpecialTextType(type);
    a->setSpecialTextDuration(sp);
    return a;
}

// Where the transform takes a point.
QPointF at(const QTransform& t, double x, double y) { return t.map(QPointF(x, y)); }

// The tolerance absorbs rounding from the trigonometry and divisions. A failure is reported at
// these lines, so callers in loops add a SCOPED_TRACE to tell which case it was.
void expectPoint(const QPointF& p, double x, double y)
{
    EXPECT_NEAR(p.x(), x, 1e-9);
    EXPECT_NEAR(p.y(), y, 1e-9);
}

} // namespace

TEST(QVAnimationTest, DefaultsDictionaryAndKindReading)
{
    const auto init = QVAnimation::create();
    EXPECT_EQ(init->inAnimationDuration(), 1.0);
    EXPECT_EQ(init->specialTextDuration(), 1.0);
    EXPECT_EQ(init->intervalDuration(), 0.0);

    // Absent keys read as 0 even where init gives 1.
    const auto read = QVAnimation::initWithParameterDictionary(QVariantMap{{"animationType", 1}});
    EXPECT_EQ(read->inAnimationDuration(), 0.0);
    // A null QVariant is accepted and reads like a dictionary without keys.
    EXPECT_EQ(QVAnimation::initWithParameterDictionary(QVariant())->cycleAnimationDuration(), 0.0);

    auto a = inOut(6, 2, 0.3, 1.7);
    a->setHiddenOutAnimation(true);
    a->setIsEntrance(true);
    const QVariantMap d = a->dictionaryOfParameter();
    // Pins the number of stored keys, so adding or dropping one has to be matched here.
    EXPECT_EQ(d.size(), 15);
    const auto back = QVAnimation::initWithParameterDictionary(d);
    EXPECT_EQ(back->animationType(), 1);
    EXPECT_EQ(back->inAnimationTypeBaseType(), 6);
    EXPECT_EQ(back->outAnimationTypeBaseType(), 2);
    EXPECT_TRUE(back->isHiddenOutAnimation());
    EXPECT_TRUE(back->isEntrance());
    // Durations are read in single precision.
    EXPECT_EQ(back->inAnimationDuration(), static_cast<double>(0.3f));
    // The expected value goes through float as well: 1.7 as a double differs from 1.7f widened to
    // double, and EXPECT_EQ allows no difference.
    EXPECT_EQ(back->outAnimationDuration(), static_cast<double>(1.7f));

    // Kind 3 with every type 0 and special text 14 reads and writes as 0; a copy keeps the reading.
    const auto none = QVAnimation::initWithParameterDictionary(QVariantMap{{"animationType", 3}, {"specialTextType", 14}});
    EXPECT_EQ(none->animationType(), 0);
    EXPECT_EQ(none->dictionaryOfParameter().value("animationType").toInt(), 0);
    EXPECT_EQ(none->copy()->animationType(), 0);
    // The same reading applies to a record built with setters. Special text 14 cancels the kind,
    // while special text 0 leaves it at 3.
    EXPECT_EQ(specialText(14, 1)->animationType(), 0);
    EXPECT_EQ(specialText(0, 1)->animationType(), 3);
}

TEST(QVAnimationTest, ShowTypeAndAspectByPhase)
{
    // Expected results for time x in a clip of length clip. An entrance runs from -1 to 0, as x /
    // length - 1: 1.5 / 2 - 1 = -0.25. An exit runs from 0 to 1: with clip 5 and length 1 it
    // starts at 4, so 4.5 gives 0.5. Between the two, the show type is 0 and the aspect 1. For
    // cycles the time wraps: with run 1 and pause 0.5, 3.2 leaves 0.2, while 2.8 leaves 1.3, which
    // is in the pause and held at 1.
    struct Case {
        std::shared_ptr<QVAnimation> animation;
        double clip, x;
        qint64 show;
        double aspect;
    };
    // Hiding the entrance clears its show type but leaves its aspect running, and the exit at 4.5
    // still shows as 5.
    auto hidden = inOut(4, 5, 1, 1);
    hidden->setHiddenInAnimation(true);
    auto hiddenCycle = cycle(3, 1, 0);
    hiddenCycle->setHiddenCycleAnimation(true);
    // Show types share one number range. Entrance and exit types pass through unchanged, the cycle
    // types that show anything here appear 13 higher (1 becomes 14, 10 becomes 23), and special
    // text types 9 higher (15 becomes 24). Types without an effect, such as cycle 11 or special
    // text 16, give 0.
    const Case cases[] = {
        {inOut(3, 9, 1, 1), 5, 0.5, 3, -0.5},
        {inOut(3, 9, 1, 1), 5, 0, 3, -1},
        {inOut(3, 9, 1, 1), 5, 2.5, 0, 1},
        {inOut(3, 9, 1, 1), 5, 4.5, 9, 0.5},
        {inOut(3, 9, 2, 2), 3, 1.5, 3, -0.25}, // both phases hold: the entrance wins
        {inOut(14, 9, 1, 1), 5, 0.5, 0, -0.5}, // no such entrance
        {hidden, 5, 0.25, 0, -0.75},            // hidden entrance: aspect still runs
        {hidden, 5, 4.5, 5, 0.5},
        {cycle(1, 1, 0.5), 10, 3.2, 14, 0.2},
        {cycle(1, 1, 0.5), 10, 2.8, 14, 1}, // in the pause
        {cycle(10, 1, 0), 10, 0.25, 23, 0.25},
        {cycle(11, 1, 0), 10, 0.25, 0, 0.25},
        {cycle(0, 1, 0), 10, 0.25, 0, 0.25},
        {cycle(2, 0, 0), 10, 0, 15, 1}, // no cycle length: held at 1
        {hiddenCycle, 10, 0.5, 0, 0.5},
        {specialText(15, 2), 5, 1, 24, 0.5},
        {specialText(17, 2), 5, 5, 26, 2.5}, // not limited to 1
        {specialText(19, 2), 5, 1, 28, 0.5},
        {specialText(16, 2), 5, 1, 0, 0.5},
        {specialText(18, 2), 5, 1, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.animation->animationType() << " x " << c.x);
        // The methods take the time first and the clip length second, the reverse of the order in
        // Case.
        EXPECT_EQ(c.animation->showTypeAtTime(c.x, c.clip), c.show);
        EXPECT_NEAR(c.animation->aspectAtTime(c.x, c.clip), c.aspect, 1e-9);
    }
}

TEST(QVAnimationTest, ZeroLengthPhasesGiveFiniteAspects)
{
    // With both lengths 0, dividing by a phase length would give NaN or infinity. The expected
    // values are the ends of the phases instead: 0 for a finished entrance at time 0, and 1 from
    // then on.
    const auto a = inOut(1, 1, 0, 0);
    EXPECT_EQ(a->aspectAtTime(0, 5), 0.0);
    EXPECT_EQ(a->aspectAtTime(5, 5), 1.0);
    EXPECT_EQ(a->aspectAtTime(2, 5), 1.0);
}

TEST(QVAnimationTest, FilterSettingsAndReuse)
{
    struct Case {
        qint64 show;
        double a;
        float progress, blur;
    };
    // In most rows progress is the aspect itself. Type 12 holds progress at 1 and varies the blur,
    // where 1.5 matches 1 - a for a = -0.5. Type 23 rises and falls evenly about 0.5: 0.05 and
    // 0.95 both give 0.35, 0.15 and 0.85 both give 0.85. Types 24, 26 and 28 still get a filter,
    // but with progress and blur at 0.
    const Case cases[] = {
        {1, -0.5, -0.5f, 0},      {11, 0.3, 0.3f, 0},   {20, 0.7, 0.7f, 0},
        {12, -0.5, 1.0f, 1.5f},   {13, -0.5, -0.5f, 1.5f},
        {23, 0.05, 0.35f, 0},     {23, 0.15, 0.85f, 0}, {23, 0.5, 1.0f, 0}, {23, 0.85, 0.85f, 0},
        {23, 0.95, 0.35f, 0},     {23, 1, 0.0f, 0},
        {24, 0.5, 0, 0},          {26, 0.5, 0, 0},      {28, 0.5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "show " << c.show << " a " << c.a);
        const auto f = QVAnimation::filterWithType(c.show, c.a, nullptr);
        // Leaves the test on a null filter, since the lines below dereference it.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->className(), QVAnimation::filterClassName(c.show));
        EXPECT_NEAR(f->progress(), c.progress, 1e-6);
        EXPECT_NEAR(f->blurRadius(), c.blur, 1e-6);
    }
    EXPECT_EQ(QVAnimation::filterClassName(26), QStringLiteral("QVMetalImageAlphaAnimationFilter"));
    EXPECT_EQ(QVAnimation::filterClassName(24), QStringLiteral("QVMetalImagePrinterAnimationFilter"));
    // Show types without a filter give null, so callers have to check the result.
    for (qint64 none : {0, 25, 27, 29, -1})
        EXPECT_FALSE(QVAnimation::filterWithType(none, 0.5, nullptr)) << none;

    // Same class reused; another class replaced by a new filter of the right class.
    const auto alpha = QVAnimation::filterWithType(1, 0.1, nullptr);
    // The filter passed in is updated in place and returned, so anyone else holding it sees the
    // new progress.
    EXPECT_EQ(QVAnimation::filterWithType(1, 0.6, alpha), alpha);
    EXPECT_FLOAT_EQ(alpha->progress(), 0.6f);
    const auto enlarge = QVAnimation::filterWithType(6, -0.5, nullptr);
    // Time 4.5 of 5 lies in the exit, whose type 1 needs the alpha class, so the enlarge filter
    // passed in cannot be reused.
    const auto outAlpha = inOut(6, 1, 1, 1)->filterAtTime(4.5, 5, enlarge);
    ASSERT_TRUE(outAlpha);
    EXPECT_NE(outAlpha, enlarge);
    EXPECT_EQ(outAlpha->className(), QStringLiteral("QVMetalImageAlphaAnimationFilter"));
    EXPECT_FLOAT_EQ(outAlpha->progress(), 0.5f);
}

TEST(QVAnimationTest, RegisteredFilterNodesAreMade)
{
    struct Node : QVAnimationFilter {
        Node() : QVAnimationFilter(QStringLiteral("QVMetalImageShakeAnimationFilter")) {}
    };
    // The registry key has to equal the class name that show type 20 maps to, otherwise the
    // factory is not used.
    QVAnimationFilter::registerFilterClass(QStringLiteral("QVMetalImageShakeAnimationFilter"),
                                           [] { return std::make_shared<Node>(); });
    const auto f = QVAnimation::filterWithType(20, 0.4, nullptr);
    EXPECT_TRUE(dynamic_cast<Node*>(f.get()));
    // An empty factory removes the entry. Without this, later tests in the process would get a
    // Node for show type 20.
    QVAnimationFilter::registerFilterClass(QStringLiteral("QVMetalImageShakeAnimationFilter"), {});
    EXPECT_FALSE(dynamic_cast<Node*>(QVAnimation::filterWithType(20, 0.4, nullptr).get()));
}

TEST(QVAnimationTest, TranslationCurves)
{
    // Expected shift (tx, ty) for a picture of w by h.
    struct Case {
        qint64 show;
        double a, w, h, tx, ty;
    };
    // Slides start half a picture away and cover most of the way early: type 2 is at -960 = -0.5 *
    // 1920 for a = -1, but already at -96 = -0.05 * 1920 for a = -0.7. Past 1 the shift stays at
    // its end value, as 1.5 shows. Types 3 and 5 mirror 2 and 4. The shake, type 20, takes both
    // offsets as fractions of 1080, in x too: 540 = 0.5 * 1080 and -216 = -0.2 * 1080.
    const Case cases[] = {
        {2, -1, 1920, 1080, -960, 0},   {2, -0.7, 1920, 1080, -96, 0}, {2, 0, 1920, 1080, 0, 0},
        {2, 0.7, 1920, 1080, 96, 0},    {2, 1, 1920, 1080, 960, 0},    {2, 1.5, 1920, 1080, 960, 0},
        {3, -1, 1920, 1080, 960, 0},    {3, -0.7, 1920, 1080, 96, 0},  {3, 0, 1920, 1080, 0, 0},
        {3, 0.7, 1920, 1080, -96, 0},   {3, 1, 1920, 1080, -960, 0},
        {4, -1, 1920, 1080, 0, -540},   {5, -1, 1920, 1080, 0, 540},   {5, 1, 1920, 1080, 0, -540},
        {14, 0.1, 100, 200, 0, 10},     {14, 0.37, 100, 200, 0, -50},  {14, 0.5, 100, 200, 0, -60},
        {14, 0.73, 100, 200, 0, -50},   {14, 0.9, 100, 200, 0, 10},    {14, 0.995, 100, 200, 0, 0},
        {20, 0.04, 1920, 1080, 0, 0},   {20, 0.65, 1920, 1080, 540, -216}, {20, 0.3, 1920, 1080, 378, 162}, // 0.3 lies below the step at 0.30000000000000004
        {20, 0.35, 1920, 1080, -108, 270},
        {20, 0.95, 1920, 1080, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "show " << c.show << " a " << c.a);
        const QTransform t = QVAnimation::transformWithType(c.show, c.a, QSizeF(c.w, c.h));
        // Probing away from the origin matters: a stray scale or rotation would leave (0, 0) in
        // place and go unnoticed there.
        const QPointF p = at(t, 10, 20);
        EXPECT_NEAR(p.x() - 10, c.tx, 1e-9);
        EXPECT_NEAR(p.y() - 20, c.ty, 1e-9);
    }
}

TEST(QVAnimationTest, ScalesAboutTheCentre)
{
    struct Case {
        qint64 show;
        double a, scale;
    };
    // The exit is not the entrance mirrored. Type 6 gains 0.65 between -1 and -0.7, but after 0.7
    // it grows at 0.65 / 0.7 per unit, reaching about 1.329 at 1. Beyond 1 the scale jumps to a
    // fixed value, 1 for type 6 and 0.3 for type 7.
    const Case cases[] = {
        {6, -1, 0.3},   {6, -0.7, 0.95}, {6, 0, 1},    {6, 0.7, 1.05}, {6, 1, 1 + 0.3 * 0.65 / 0.7 + 0.05},
        {6, 2, 1},      {7, -1, 1.7},    {7, -0.7, 1.05}, {7, 0, 1},   {7, 0.7, 0.95}, {7, 1, 0.95 - 0.3 * 0.65 / 0.7},
        {7, 2, 0.3},    {21, 0.2, 0.97}, {21, 0.3, 1.47}, {21, 0.5, 1.5}, {21, 0.8, 0.97}, {21, 1, 1},
    };
    const QSizeF size(200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "show " << c.show << " a " << c.a);
        const QTransform t = QVAnimation::transformWithType(c.show, c.a, size);
        // The centre must stay put while the corner moves by the scale; together they pin both
        // factor and pivot. For scale 0.3 the corner (0, 0) lands on (70, 35).
        expectPoint(at(t, 100, 50), 100, 50);
        expectPoint(at(t, 0, 0), 100 - 100 * c.scale, 50 - 50 * c.scale);
    }
    // HorizentalBlur stretches x only: 1 + 0.5 v with v = 1 - a in the entrance.
    const QTransform blur = QVAnimation::transformWithType(13, -0.5, size);
    expectPoint(at(blur, 0, 0), 100 - 100 * 1.75, 0);
}

TEST(QVAnimationTest, Rotations)
{
    const QSizeF size(200, 100);
    // The angle theta is in radians, and (cx, cy) is the point that must not move.
    struct Case {
        qint64 show;
        double a, theta, cx, cy;
    };
    // Types 15 and 16 turn in opposite directions, a quarter turn at 0.25. Types 19 and 22 swing
    // to one side and then the other, and 19 is back at 0 beyond 1. Type 22 hangs from (100, 200),
    // which lies below the picture at twice its height of 100.
    const Case cases[] = {
        {15, 0.25, -kPi / 2, 100, 50}, {16, 0.25, kPi / 2, 100, 50},
        {19, 0.25, -kPi / 16, 100, 50}, {19, 0.75, kPi / 16, 100, 50}, {19, 1.5, 0, 100, 50},
        {22, 0.25, -kPi / 4, 100, 200}, {22, 0.75, kPi / 4, 100, 200}, {22, 0.5, 0, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "show " << c.show << " a " << c.a);
        const QTransform t = QVAnimation::transformWithType(c.show, c.a, size);
        expectPoint(at(t, c.cx, c.cy), c.cx, c.cy);
        // A point 10 to the right of the centre.
        expectPoint(at(t, c.cx + 10, c.cy), c.cx + 10 * std::cos(c.theta), c.cy + 10 * std::sin(c.theta));
    }
    // Flat rotations about the y and x axes: a half turn mirrors about the centre line.
    expectPoint(at(QVAnimation::transformWithType(17, 0.5, size), 0, 7), 200, 7);
    expectPoint(at(QVAnimation::transformWithType(18, 0.5, size), 7, 0), 7, 100);
    // Types 1, 12, 23, 24, 26 and 28 get a filter in the tests above yet leave the geometry alone;
    // 0 and 25 get neither.
    for (qint64 identity : {0, 1, 8, 12, 23, 24, 26, 28, 25, 40})
        EXPECT_TRUE(QVAnimation::transformWithType(identity, 0.5, size).isIdentity()) << identity;
}

TEST(QVAnimationTest, ClipEvaluationAndTypewriter)
{
    auto clip = QVSource::create();
    // A clip without an animation gives no filter.
    EXPECT_FALSE(clip->updateAnimationFilterWithTime(0.5, nullptr));
    // The exit phase is counted back from the clip's end, so the clip needs its duration before
    // the times below mean anything.
    clip->setDuration(5);
    clip->setBaseFrame(QRectF(10, 20, 1920, 1080));
    clip->setAnimation(inOut(2, 16, 1, 1));
    // Time 2.5 lies between the entrance, which ends at 1, and the exit, which starts at 4.
    EXPECT_EQ(clip->updateAnimationFilterWithTime(2.5, nullptr), nullptr);
    const auto f = clip->updateAnimationFilterWithTime(0, nullptr);
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(f->progress(), -1.0f);
    // The shift is half the base frame's width, 1920 / 2; the frame's origin (10, 20) does not
    // enter into it.
    expectPoint(at(clip->renderAnimationTransformWithTime(0), 0, 0), -960, 0);
    EXPECT_EQ(clip->renderRectForTime(3), QRectF(10, 20, 1920, 1080));
    EXPECT_FALSE(clip->attributedStringForTime(0));

    const auto a = specialText(15, 2);
    // The share of time sets the number of characters: 1 / 2 of 5 is 2.5, which comes out as 3,
    // and 0.4 / 2 of 5 is 1. Times past the end give the whole text.
    EXPECT_EQ(a->visibleText(QStringLiteral("abcde"), 1), QStringLiteral("abc"));
    EXPECT_EQ(a->visibleText(QStringLiteral("abcde"), 0), QString());
    EXPECT_EQ(a->visibleText(QStringLiteral("abcde"), 9), QStringLiteral("abcde"));
    a->setHiddenSpecialTextAnimation(true); // not consulted for the text
    EXPECT_EQ(a->visibleText(QStringLiteral("abcde"), 0.4), QStringLiteral("a"));
    // Type 17 does not type the text out, so all of it is visible even at 0.4.
    EXPECT_EQ(specialText(17, 2)->visibleText(QStringLiteral("abcde"), 0.4), QStringLiteral("abcde"));

    // The stored dictionary goes through the record.
    const QVariantMap d = clip->dictionaryOfParameter().value("animation").toMap();
    EXPECT_EQ(d.value("inAnimationTypeBaseType").toInt(), 2);
    EXPECT_EQ(d.value("outAnimationTypeBaseType").toInt(), 16);
}
