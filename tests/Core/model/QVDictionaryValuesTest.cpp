/*
 * Runs stored QVariant values through the qvdict number readers, then through the text style and
 * clip readers that take a whole dictionary. Tables pair each stored value with its expected
 * result, covering texts, null, NaN, infinities and numbers too large for the target type. The
 * last test registers the source classes, builds a clip from a dictionary and checks its flags,
 * speed and fade lengths.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model/QVDictionaryValues.h"
#include "model/QVSourceClasses.h"
#include "model/QVTextParameter.h"
#include "model/QVTimedSoundSource.h"
#include "model/QVVideoSource.h"

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(QVDictionaryValuesTest, NumbersReadLenientlyAndNonFiniteReadsAsTheDefault)
{
    const struct {
        QVariant stored;
        double asDouble, asFloat; // with the default 7
    } cases[] = {
        {QVariant(2.5), 2.5, 2.5},
        {QVariant(QStringLiteral(" 29.97fps")), 29.97, double(29.97f)},
        {QVariant(QStringLiteral("abc")), 7, 7},
        {QVariant(QStringLiteral("nan")), 7, 7},
        {QVariant(), 7, 7},
        {QVariant(QVariantList{}), 7, 7},
        {QVariant(kNaN), 7, 7},
        {QVariant(kInf), 7, 7},
        {QVariant(-kInf), 7, 7},
        {QVariant(QStringLiteral("1e999")), 7, 7},
        {QVariant(1e300), 1e300, 7}, // beyond single precision
        {QVariant(true), 1, 1},
        {QVariant::fromValue<qlonglong>(-3), -3, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(qvdict::toDouble(c.stored, 7), c.asDouble);
        EXPECT_EQ(qvdict::toFloat(c.stored, 7), c.asFloat);
    }
    // Without a named default, 0.
    EXPECT_EQ(qvdict::toDouble(QVariant(kNaN)), 0);
    EXPECT_EQ(qvdict::toInteger(QVariant(kNaN)), 0);
    // The integer reader saturates where the floating-point readers fall back: infinity becomes
    // the largest qint64, while NaN has no nearest integer and becomes 0.
    EXPECT_EQ(qvdict::toInteger(QVariant(kInf)), std::numeric_limits<qint64>::max());
}

TEST(QVDictionaryValuesTest, TrackIndexesAndFontSizesStayInRange)
{
    const qint64 huge = std::numeric_limits<qint64>::max();
    const struct {
        QVariant stored;
        // Indexes are clamped into 0 to kMaxTrackIndex: -huge gives 0, while 1e30 and the long
        // digit text, both beyond qint64, end at the upper bound instead of wrapping round.
        qint64 index;
    } indexes[] = {{QVariant::fromValue<qlonglong>(3), 3},
                   {QVariant::fromValue<qlonglong>(huge), qvdict::kMaxTrackIndex},
                   {QVariant::fromValue<qlonglong>(-huge), 0},
                   {QVariant(kNaN), 0},
                   {QVariant(1e30), qvdict::kMaxTrackIndex},
                   {QVariant(QStringLiteral("99999999999999999999999")), qvdict::kMaxTrackIndex}};
    for (const auto& c : indexes)
        EXPECT_EQ(qvdict::trackIndexValue({{QStringLiteral("i"), c.stored}}, QStringLiteral("i")), c.index)
            << c.stored.toString().toStdString();

    const struct {
        QVariant stored;
        // A size that is missing, not finite or not above zero gives 18; a finite size that is too
        // large is capped, so 1e9 becomes 4096.
        double size;
    } sizes[] = {{QVariant(24.0), 24}, {QVariant(0.0), 18},  {QVariant(-5.0), 18}, {QVariant(kNaN), 18},
                 {QVariant(kInf), 18}, {QVariant(1e9), 4096}, {QVariant(), 18}};
    for (const auto& c : sizes) {
        // The font name has to be present, since a style read without one reports size 0 even when
        // a size is stored.
        const QVariantMap d{{QStringLiteral("textFontName"), QStringLiteral("Helvetica")},
                            {QStringLiteral("textFontSize"), c.stored}};
        EXPECT_EQ(QVTextParameter::initWithParameterDictionary(d)->textFontSize(), c.size)
            << c.stored.toString().toStdString();
    }
}

// The clip readers go through the same reader: flags from texts and numbers, NaN as the default.
TEST(QVDictionaryValuesTest, ClipReadersShareTheLenientReader)
{
    // Type 1 makes the factory build a QVVideoSource, which the cast below depends on.
    const QVariantMap d{{QStringLiteral("type"), 1},
                        {QStringLiteral("isRewind"), QStringLiteral("YES")},
                        {QStringLiteral("isSeparateAudio"), 1},
                        {QStringLiteral("speed"), kNaN},
                        {QStringLiteral("audioHeadTransitionEnabled"), QStringLiteral("true")},
                        {QStringLiteral("audioTailTransitionEnabled"), 0},
                        {QStringLiteral("audioHeadTransitionDuration"), kInf},
                        {QStringLiteral("audioTailTransitionDuration"), QStringLiteral("1.5")}};
    registerBuiltInSourceClasses();
    auto clip = std::dynamic_pointer_cast<QVVideoSource>(QVSource::sourceWithParameterDictionary(d, {}, false));
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->isRewind());
    EXPECT_TRUE(clip->isSeparateAudio());
    // Only finiteness is checked here, so the default speed can change without touching this test.
    EXPECT_TRUE(std::isfinite(clip->speed()));
    EXPECT_TRUE(clip->audioHeadTransitionEnabled());
    EXPECT_FALSE(clip->audioTailTransitionEnabled());
    EXPECT_EQ(clip->audioHeadTransitionDuration(), 0);
    // 1.5 is exact in binary, so the text can be compared without a tolerance.
    EXPECT_EQ(clip->audioTailTransitionDuration(), 1.5f);
}
