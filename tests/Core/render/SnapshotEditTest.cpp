// Picture and sound of a project read its published snapshot, never the live clips.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../decode/DecodeTestSupport.h"
#include "CompositorTestSupport.h"
#include "Core/audio/QVAudioProjectRender.h"
#include "QVTestSupport.h"
#include "model/KeyValuesModel.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVAudioSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"
#include "model/QVVideoSource.h"
#include "render/QVProjectRender.h"
#include "values/AudioSampleFormat.h"

using namespace CompositorTest;

namespace {

const QSizeF kSize(320, 240);

// What the export picture shows: the drawn number of the video and the luma of the text clip's background.
struct Picture {
    int number = -1;
    int textLuma = -1;
};

Picture pictureAt(QVProjectRender& render, double t)
{
    Result r;
    render.encoderForTime(t, nullptr, true, r.complention());
    EXPECT_TRUE(r.wait());
    EXPECT_EQ(r.outcome, QVRenderOutcome::Picture) << t;
    if (r.yPlane.size() != 320 * 240) return {};
    const auto* y = reinterpret_cast<const uint8_t*>(r.yPlane.constData());
    // The canvas's y points up: the text clip lies at the bottom left; its words at the top of its box.
    return {DecodeTest::drawnNumber(y, 320, 320, 240), y[238 * 320 + 60]};
}

// What 0.1 s of the mix from `t` holds: the zero crossings of the left channel (twice the chirp's frequency
// over the span, in tenths of a second) and the peak.
struct Sound {
    int crossings = 0;
    float peak = 0;
};

Sound soundAt(QVAudioProjectRender& audio, double t)
{
    constexpr int kFrames = 4800;
    std::vector<float> buffer(2 * kFrames);
    audio.setCurrentTime(audio_time_from_seconds(t));
    audio.readFloatSamples(buffer.data(), kFrames, 2, 48000);
    Sound s;
    for (int i = 0; i < kFrames; ++i) {
        const float v = buffer[size_t(2 * i)];
        s.peak = std::max(s.peak, std::fabs(v));
        if (i > 0 && (buffer[size_t(2 * (i - 1))] < 0) != (v < 0)) ++s.crossings;
    }
    return s;
}

QVKeyFramesPointList speedOf(double value)
{
    auto point = QVKeyFramesPoint::create();
    point->setTime(0);
    point->setValue(value);
    return {point};
}

// Edits of live clips (a video's trim and speed points, a text's words and background, a sound's trim and
// volume key frame) change neither the picture nor the sound while no snapshot is published, even across
// requests at new times and an update of the sound; once published, the next updates show them all.
TEST(SnapshotEdits, PictureAndSoundKeepTheOldStateUntilPublished)
{
    QV_REQUIRE_FIXTURE(videoPath, "numbered.mp4");
    QV_REQUIRE_FIXTURE(chirpPath, "chirp.wav"); // 200 + 200 t Hz, amplitude 0.25, 3 s
    auto p = project(kSize, Qt::black);
    auto video = std::static_pointer_cast<QVVideoSource>(videoClip(videoPath, 0, 2, QRectF(QPointF(0, 0), kSize)));
    video->info()->setOriginalDuration(4);
    video->audioRenderParameter()->setMute(true); // the pattern's tone stays out of the mix
    auto text = textClip(0, 2, QRectF(0, 0, 64, 32), Qt::red);
    auto sound = QVSource::create<QVAudioSource>();
    sound->setSourceID(QStringLiteral("chirp"));
    sound->setFilePath(chirpPath);
    sound->setStartTime(0);
    sound->setDuration(1.5);
    sound->info()->setOriginalDuration(3);
    addTrack(*p, 1, {video});
    addTrack(*p, 3, {text});
    addTrack(*p, 2, {sound});
    p->setDuration(2);
    p->publishSnapshot();

    auto render = QVProjectRender::renderForProject(p, nullptr, kSize);
    render->setFps(25);
    auto audio = QVAudioProjectRender::renderForProject(p, 48000, 2, false);

    const Picture before = pictureAt(*render, 1.0);
    EXPECT_EQ(before.number, 100);
    EXPECT_NEAR(before.textLuma, 82, 6); // red
    const Sound heard = soundAt(*audio, 0.5);
    EXPECT_NEAR(heard.crossings, 62, 6); // about 310 Hz
    ASSERT_GT(heard.peak, 0.1f);

    video->setTrimLocation(1.0);
    video->keyFramesParameter()->setSpeedArray(speedOf(2.0));
    std::static_pointer_cast<QVTextSource>(text)->setText(QStringLiteral("edited"));
    std::static_pointer_cast<QVTextSource>(text)->textParameter()->setFieldColor(Qt::blue);
    sound->setTrimLocation(1.0);
    KeyValuesModel::setKeyFrameParameterWithValue(QVariant(0.5), sound.get(), QVKeyFrameType::kAudioLevel, 0, true);

    // The sound first: an edit asks for a snapshot on the main queue's next turn, which the picture's wait
    // below may run; the compositor keeps the input of its last update until the next one.
    audio->update(); // takes the latest published snapshot: still the old one
    const Sound unheard = soundAt(*audio, 0.5);
    EXPECT_NEAR(unheard.crossings, heard.crossings, 4);
    EXPECT_NEAR(unheard.peak, heard.peak, 0.02f);
    const Picture unpublished = pictureAt(*render, 1.2);
    EXPECT_EQ(unpublished.number, 120);
    EXPECT_NEAR(unpublished.textLuma, before.textLuma, 3);

    p->publishSnapshot();
    Result updated;
    render->updateWithComplention(updated.complention());
    ASSERT_TRUE(updated.wait());
    audio->update();
    const Picture published = pictureAt(*render, 1.2);
    EXPECT_EQ(published.number, 340); // 1 s + 2 x 1.2 s
    EXPECT_NEAR(published.textLuma, 41, 6); // blue
    const Sound edited = soundAt(*audio, 0.5);
    EXPECT_NEAR(edited.crossings, 102, 6); // about 510 Hz: 1 s further into the chirp
    EXPECT_NEAR(edited.peak, heard.peak * 0.5f, 0.02f);
}

} // namespace
