/*
 * Checks how frame counts and seconds become CMTime values on kAudioTimeScale, and how CMTime
 * values on different scales add, compare and convert. Expected ticks are exact integers, so the
 * rounding direction shows: the audio helpers truncate toward zero, while convertScale() rounds to
 * the nearest tick. Invalid times are treated in two ways: the "if valid" helpers skip them,
 * whereas the CMTime operators pass them on.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "values/AudioSampleFormat.h"

TEST(AudioTime, FramesToTicksTruncate)
{
    struct Case {
        int64_t frames;
        int rate;
        int64_t ticks;
    };
    // One frame at 44100 Hz is 48695.77 ticks and must give 48695, so rounding to nearest would
    // fail here.
    const Case cases[] = {
        {1024, 48000, 45812984}, {1, 44100, 48695}, {0, 44100, 0}, {48000, 48000, 2147483647},
        {-1, 48000, -44739},     // toward zero, not down
        {int64_t(48000) * 86400, 48000, int64_t(2147483647) * 86400}, // a day does not overflow
    };
    for (const Case& c : cases) {
        const CMTime t = audio_time_from_frames(c.frames, c.rate);
        EXPECT_TRUE(t.isValid());
        EXPECT_EQ(t.timescale, kAudioTimeScale);
        EXPECT_EQ(t.value, c.ticks) << c.frames << " frames at " << c.rate;
    }
    // A zero rate yields an invalid time instead of a division by zero.
    EXPECT_FALSE(audio_time_from_frames(1024, 0).isValid());
}

TEST(AudioTime, SecondsAndFrameCounts)
{
    // The exact product is 3221225470.5; the half tick is cut off, as it is for the negative value
    // below.
    EXPECT_EQ(audio_time_from_seconds(1.5).value, 3221225470);
    EXPECT_EQ(audio_time_from_seconds(-0.5).value, -1073741823);
    // Converting NaN to an integer is undefined in C++, so it needs its own case.
    EXPECT_EQ(audio_time_from_seconds(std::nan("")).value, 0);
    EXPECT_EQ(frames_from_seconds(0.021333, 48000), 1023); // 1023.98 truncated
    EXPECT_EQ(frames_from_seconds(1.0, 44100), 44100);
}

TEST(AudioTime, TimeFunctions)
{
    const CMTime invalid = CMTime::invalid();
    const CMTime five = make_audio_time(5);

    EXPECT_EQ(make_audio_time(0).value, 0);
    EXPECT_EQ(make_audio_time(-3).value, -3);
    // Track times have a floor of 1, while make_audio_time() lets zero and negative values
    // through.
    EXPECT_EQ(make_track_time(0).value, 1);
    EXPECT_EQ(make_track_time(-9).value, 1);
    EXPECT_EQ(make_track_time(7).value, 7);

    EXPECT_EQ(add_times_if_valid(invalid, five).value, 5);
    EXPECT_EQ(add_times_if_valid(five, invalid).value, 5);
    EXPECT_EQ(add_times_if_valid(five, five).value, 10);
    const CMTime none = add_times_if_valid(invalid, invalid);
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.value, 0);
    EXPECT_EQ(none.timescale, kAudioTimeScale);
    // With no valid operand the sum falls back to the track floor of 1, not to 0.
    const CMTime trackNone = add_track_times_if_valid(invalid, invalid);
    EXPECT_TRUE(trackNone.isValid());
    EXPECT_EQ(trackNone.value, 1);
    EXPECT_EQ(add_track_times_if_valid(invalid, five).value, 5);

    EXPECT_EQ(seconds_if_valid(invalid), 0.0);
    EXPECT_TRUE(std::isnan(invalid.seconds()));
    // The scale is odd, so its integer half is 1073741823 and the result lies just under 0.5.
    EXPECT_DOUBLE_EQ(seconds_if_valid(make_audio_time(kAudioTimeScale / 2)), 1073741823.0 / 2147483647.0);
}

TEST(CMTime, ArithmeticAcrossTimeScales)
{
    // The player seeks with the sample rate as time scale; the engine adds frames on the audio scale.
    const CMTime seek = CMTime::make(48000, 48000); // 1 s
    const CMTime step = audio_time_from_frames(1024, 48000);
    const CMTime sum = seek + step;
    ASSERT_TRUE(sum.isValid());
    // 2147483647 is prime, so its least common multiple with 48000 is their product, far beyond 32
    // bits.
    EXPECT_EQ(sum.timescale, kAudioTimeScale); // lcm does not fit: the larger scale
    EXPECT_EQ(sum.value, int64_t(2147483647) + 45812984);

    // An exact common scale when it fits.
    const CMTime a = CMTime::make(1, 3) + CMTime::make(1, 4);
    EXPECT_EQ(a.timescale, 12);
    EXPECT_EQ(a.value, 7);
    // On the common scale of 4 this is 2/4 - 3/4 = -1/4.
    EXPECT_EQ((CMTime::make(1, 2) - CMTime::make(3, 4)).value, -1);

    EXPECT_FALSE((CMTime::invalid() + seek).isValid());
    EXPECT_FALSE(CMTime::make(1, 0).isValid());

    // Equality compares the time, not the fields: 1073741823 / 2147483646 is exactly one half.
    EXPECT_EQ(CMTime::make(1, 2), CMTime::make(1073741823, 2147483646));
    EXPECT_LT(CMTime::make(1, 3), CMTime::make(1, 2));
    EXPECT_GT(CMTime::invalid(), CMTime::make(1000000, 1)); // invalid sorts last
    EXPECT_EQ(CMTime::compare(CMTime::invalid(), CMTime::invalid()), 0);

    EXPECT_EQ(CMTime::make(1, 3).convertScale(1000).value, 333);
    EXPECT_EQ(CMTime::make(2, 3).convertScale(1000).value, 667);
    // -666.67 goes to -667, so rounding is symmetric around zero.
    EXPECT_EQ(CMTime::make(-2, 3).convertScale(1000).value, -667);

    // The second argument is a duration, not an end: 100 + 50 = 150.
    const CMTimeRange range = CMTimeRange::make(make_audio_time(100), make_audio_time(50));
    EXPECT_TRUE(range.isValid());
    EXPECT_EQ(range.end().value, 150);
}
