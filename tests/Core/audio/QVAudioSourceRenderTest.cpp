#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioSourceRender.h"
#include "QVTestSupport.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVAudioSource.h"
#include "model/QVProjectSnapshot.h"

// A mono file reaches the chain on two channels; the chain is told so, and its suppressor runs once for
// both for the whole clip. A stereo file whose channels happen to be alike shares only within the kept
// input, so its channels keep their own suppressors' output.
TEST(QVAudioSourceRender, MonoFileSharesOneSuppressorForTheWholeClip)
{
    const struct {
        const char* file;
        bool shares;
    } cases[] = {{"mono.wav", true}, {"tone48.wav", false}};
    for (const auto& c : cases) {
        auto s = QVSource::create<QVAudioSource>();
        s->setSourceID(QStringLiteral("clip"));
        s->setFilePath(QVTest::fixture(QString::fromLatin1(c.file)));
        s->setDuration(2.0);
        auto p = std::make_shared<QVAudioRenderParameter>();
        p->setEnableDenoise(true);
        p->setDenoiseLevel(2);
        s->setAudioRenderParameter(p);
        auto clip = std::make_shared<QVClipSnapshot>();
        clip->sourceID = s->sourceID();
        clip->sourceType = QVSource::kSourceTypeAudio;
        clip->filePath = s->filePath();
        clip->duration = 2.0;
        clip->soundSettings = p;
        auto r = QVAudioSourceRender::renderForSource(clip, 48000, 2, CMTime::make(0, 48000), false);
        std::vector<float> buffer(2 * 1024);
        bool sound = false;
        for (int k = 0; k < 85; ++k) { // 1.8 s
            r->readFloatSamples(buffer.data(), 1024, 2, 48000);
            for (size_t i = 0; i < buffer.size(); i += 2) {
                ASSERT_EQ(buffer[i], buffer[i + 1]) << c.file << " frame " << k * 1024 + i / 2;
                sound = sound || buffer[i] != 0.0f;
            }
        }
        EXPECT_TRUE(sound) << c.file;
        EXPECT_EQ(r->filtersManager().denoiseFilter().sharesChannelZero(), c.shares) << c.file;
    }
}
