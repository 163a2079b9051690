// What opening many files leaves behind, and sound that is read elsewhere.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <QDir>
#include <QFile>

#include "QVTestSupport.h"
#include "av/MediaPlayer.h"
#include "decode/QVAudioSourceDecoder.h"
#include "decode/VideoDecode.h"
#include "model/QVVideoSource.h"

namespace {

// Threads of this process and its resident memory in kB, from /proc/self/status.
void processUsage(int* threads, long* rssKb)
{
    *threads = 0;
    *rssKb = 0;
    // When the file cannot be opened, both counts stay at the zeros set above.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Threads:")) *threads = line.mid(8).trimmed().toInt();
        // The value carries a unit, as in "VmRSS:  5120 kB": past the label and trimmed it is
        // "5120 kB", and the part before the space gives 5120.
        if (line.startsWith("VmRSS:")) *rssKb = line.mid(6).trimmed().split(' ').value(0).toLong();
    }
}

} // namespace

TEST(ResourceBounds, OpeningAndDroppingAHundredFilesLeavesThreadsFlat)
{
    QV_REQUIRE_FIXTURE(fixture, "numbered.mp4");
    const QString dir = QVTest::makeTempDir(QStringLiteral("bounds"));
    int threadsAfterWarmUp = 0, threads = 0;
    long rssAfterWarmUp = 0, rss = 0;
    for (int i = 0; i < 100; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("f%1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(fixture, path));
        {
            // This scope destroys both decoders before the player opens the same copy, so the
            // thread count taken after the round does not include live ones.
            auto d = VideoDecode::create();
            ASSERT_TRUE(d->open(path, 2, 44100));
            ASSERT_TRUE(d->seek(1.0, true));
            auto sound = VideoDecode::create();
            sound->openVideo = false;  // as the audio source decoder opens it: no video decoder, no threads
            ASSERT_TRUE(sound->open(path, 2, 44100));
            // A missing picture does not make open() fail: it returns true, and the flag and the
            // empty size tell the caller.
            EXPECT_TRUE(sound->videoFailed);
            EXPECT_EQ(sound->videoSize(), QSizeF(0, 0));
            std::vector<DecodeFrame> block = sound->readAudio(false);
            ASSERT_EQ(block.size(), 1u);
            VideoDecode::releaseAudio(block.front());
        }
        {
            MediaPlayer::Options o;
            o.muted = true;
            auto player = MediaPlayer::create(path, o);
            // Waiting for the status to leave Unknown means the player is dropped after its load
            // has had an outcome, not in the middle of it.
            ASSERT_TRUE(QVTest::waitUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }, 10000));
        }
        QVTest::pumpFor(1);
        // The baseline comes after ten files, so threads started once on first use are already in
        // it. One leaked thread per file would add 90 by the end, far over the allowed 2. Resident
        // memory is printed but not checked.
        if (i == 9) processUsage(&threadsAfterWarmUp, &rssAfterWarmUp);
    }
    processUsage(&threads, &rss);
    std::printf("threads %d -> %d, resident %ld kB -> %ld kB after 100 files\n", threadsAfterWarmUp, threads,
                rssAfterWarmUp, rss);
    // Pools may keep a thread or two they started; every file's own threads are gone.
    EXPECT_LE(threads, threadsAfterWarmUp + 2);
}

TEST(ResourceBounds, AVideoClipWhoseSoundWasSplitOffReadsSilenceAndKeepsItsClock)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto clip = QVSource::create<QVVideoSource>();
    clip->setFilePath(path);
    clip->setIsSeparateAudio(true);
    auto d = QVAudioSourceDecoder::decoderForSource(clip, 2, 44100,
                                                    CMTime::make(0, QVAudioSourceDecoder::kTimescale));
    d->setDecodeSmooth(false);
    const CMTime before = d->currentTime();
    // The non-zero fill proves that the read itself writes the silence: 2048 sample frames of two
    // channels, 4096 values.
    std::vector<int16_t> buffer(2048 * 2, 1234);
    EXPECT_EQ(d->readShortSamples(buffer.data(), 2048), 2048);
    for (int16_t v : buffer) ASSERT_EQ(v, 0);
    // The silent read still reports 2048 frames, yet the decoder's time does not advance by them.
    EXPECT_EQ(CMTime::compare(d->currentTime(), before), 0);
}
