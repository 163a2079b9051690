/*
 * Two separate paths share this class. Queued chunks go into a track through addAudioDatas and
 * leave one per track and step through fetchNextFrameAudioDatas, paced by location_. Re-cutting
 * pushes samples from chunks or from a time-stretcher into one FIFO and takes whole frames out
 * through readWholeFrames, so both sources share the same remainder. Set the frame size, then the
 * sample rate, before the first re-cut. Chunk buffers made here come from malloc, and releaseChunk
 * is their counterpart.
 */
#include "Core/audio/AudioMerge.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QDateTime>
#include <QRandomGenerator>

#include <soundtouch/SoundTouch.h>

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include "decode/QVAudioFrame.h"
#include "model/QVSource.h"

// The FIFO of 16-bit mono samples that the re-cut reads whole frames out of.
struct AudioMerge::ByteControl {
    ByteControl(int rate, int size) : sampleRate(rate), frameSize(size)
    {
        // Asks for at least one sample even when size is 0; readWholeFrames turns such a size away
        // itself.
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, 1, std::max(1, size));
    }
    ~ByteControl()
    {
        if (fifo) av_audio_fifo_free(fifo);
    }
    // Appends samples; false (the samples are lost) when the FIFO cannot grow.
    bool push(const int16_t* samples, int count)
    {
        if (!fifo || count <= 0 || !samples) return false;
        // Makes room for what is already queued plus the new samples before writing.
        if (av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + count) < 0) return false;
        void* planes[1] = {const_cast<int16_t*>(samples)};
        return av_audio_fifo_write(fifo, planes, count) == count;
    }
    float frameDuration() const { return sampleRate > 0 ? static_cast<float>(frameSize) * (1.0f / static_cast<float>(sampleRate)) : 0.0f; }

    AVAudioFifo* fifo = nullptr;
    int channels = 1;
    int sampleRate;
    int frameSize;
};

AudioMerge::AudioMerge() = default;

AudioMerge::~AudioMerge() { free(); }

void AudioMerge::setSampleRate(int rate)
{
    sampleRate_ = rate;
    frameDuration_ = rate > 0 ? static_cast<float>(frameSize_) * (1.0f / static_cast<float>(rate)) : 0.0f;
}

std::shared_ptr<QVAudioFrame> AudioMerge::ownedChunk(int16_t* samples, int count, double position, double duration)
{
    auto chunk = std::make_shared<QVAudioFrame>();
    chunk->setType(1);
    chunk->setData(samples);
    chunk->setDataLength(count);
    chunk->setPosition(position);
    chunk->setFramePosition(position);
    chunk->setDuration(duration);
    // This flag is what makes releaseChunk free the samples, so the buffer must come from malloc.
    chunk->setIsAutoRelease(false);
    return chunk;
}

void AudioMerge::releaseChunk(QVAudioFrame& chunk)
{
    // Inside the class a plain free would name the member function, hence std::free. Clearing the
    // pointer afterwards keeps a second release from freeing the same buffer.
    if (!chunk.isAutoRelease()) std::free(chunk.data());
    chunk.setData(nullptr);
}

QString AudioMerge::newTrackIdWithSource(std::shared_ptr<QVSource> source)
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    // Ids made in one second differ in the number: a second track never replaces the first.
    qint64 n = QRandomGenerator::global()->bounded(8);
    QString id = QStringLiteral("%1_%2").arg(seconds).arg(n);
    // The random number is 0 to 7, so the search starts at 8: if "_3" is taken, "_8" is tried,
    // then "_9".
    for (qint64 k = 8; trackDict_.contains(id); ++k) id = QStringLiteral("%1_%2").arg(seconds).arg(k);
    trackDict_.insert(id, Track{{}, std::move(source)});
    return id;
}

void AudioMerge::addAudioDatas(const AudioChunkList& chunks, const QString& trackId)
{
    if (chunks.isEmpty()) return;
    const auto it = trackDict_.find(trackId);
    if (it == trackDict_.end()) return;
    it->datas += chunks;
}

qsizetype AudioMerge::cacheAudioDataNumberWithId(const QString& trackId) const
{
    const auto it = trackDict_.constFind(trackId);
    return it == trackDict_.constEnd() ? 0 : it->datas.size();
}

AudioChunkList AudioMerge::fetchNextFrameAudioDatas()
{
    AudioChunkList result;
    for (Track& track : trackDict_) {
        if (track.datas.isEmpty()) continue;
        // Chunk positions count from the source's start. With location 0.5, crop 2.0 and a start
        // of 1.0, t is 1.5: a chunk at 1.4 is dropped and one at 1.5 is returned. A track that
        // starts later keeps its queue untouched.
        const double c = location_ + cropTime_;
        const double s = track.source ? track.source->startTime() : 0.0;
        if (c < s) continue;
        const float t = static_cast<float>(c - s);
        while (!track.datas.isEmpty()) {
            std::shared_ptr<QVAudioFrame> chunk = track.datas.takeFirst();
            // Both sides are compared as float, so a tiny double rounding difference does not drop
            // a chunk that is on time.
            if (static_cast<float>(chunk->position()) < t) {
                releaseChunk(*chunk);
                continue;
            }
            result.append(chunk);
            break;
        }
    }
    // The clock moves even when no track gave a chunk; it stands still while the frame duration is
    // 0.
    location_ += frameDuration_;
    return result;
}

void AudioMerge::free()
{
    // Chunks already fetched have left the queues, so their buffers stay with the caller. The
    // clock and the FIFO are not reset.
    for (Track& track : trackDict_)
        for (const auto& chunk : track.datas) releaseChunk(*chunk);
    trackDict_.clear();
}

AudioMerge::ByteControl& AudioMerge::byteControl()
{
    // The FIFO takes the rate and frame size once, here. Later setter calls do not reach it, yet
    // chunks are labelled with frameSize_, so the two must stay equal.
    if (!control_) control_ = std::make_unique<ByteControl>(sampleRate_, frameSize_);
    return *control_;
}

QList<int16_t*> AudioMerge::readWholeFrames()
{
    QList<int16_t*> frames;
    ByteControl& bc = byteControl();
    if (!bc.fifo || bc.frameSize <= 0) return frames;
    // With 2500 samples queued and frames of 1024, two frames come out and 452 samples stay.
    while (av_audio_fifo_size(bc.fifo) >= bc.frameSize) {
        auto* buffer = static_cast<int16_t*>(std::malloc(static_cast<size_t>(bc.frameSize) * sizeof(int16_t)));
        if (!buffer) break;
        void* planes[1] = {buffer};
        if (av_audio_fifo_read(bc.fifo, planes, bc.frameSize) != bc.frameSize) {
            std::free(buffer);
            break;
        }
        frames.append(buffer);
    }
    return frames;
}

AudioChunkList AudioMerge::audioBytecontrolWithFrames(const AudioChunkList& chunks)
{
    if (chunks.isEmpty()) return {};
    ByteControl& bc = byteControl();
    for (const auto& chunk : chunks) bc.push(static_cast<const int16_t*>(chunk->data()), chunk->dataLength());
    const QList<int16_t*> frames = readWholeFrames();
    const qsizetype n = frames.size();
    const double first = chunks.first()->position();
    const double end = chunks.last()->position() + chunks.last()->duration();
    // Spreads the input's time span evenly over the frames: from 1.0 to 1.5 with four frames the
    // step is 0.125. The max avoids dividing by zero when no frame is complete yet.
    const double step = (static_cast<float>(end) - static_cast<float>(first)) / static_cast<double>(std::max<qsizetype>(n, 1));
    AudioChunkList out;
    for (qsizetype j = 0; j < n; ++j) out.append(ownedChunk(frames[j], frameSize_, first + static_cast<double>(j) * step, step));
    return out;
}

AudioChunkList AudioMerge::processAudioDataSoundTouch(soundtouch::SoundTouch& processor, int sampleCount, float position,
                                                      float)
{
    ByteControl& bc = byteControl();
    if (sampleCount > 0) {
        std::vector<float> received(static_cast<size_t>(sampleCount));
        std::vector<int16_t> converted(static_cast<size_t>(sampleCount));
        // sampleCount is only the size of one read; the loop goes on until the stretcher has
        // nothing ready.
        for (;;) {
            const unsigned got = processor.receiveSamples(received.data(), static_cast<unsigned>(sampleCount));
            if (got == 0) break;
            for (unsigned i = 0; i < got; ++i) {
                const float v = std::clamp(received[i], -1.0f, 1.0f) * 32767.0f;
                // Rounds to the nearest value, halves away from zero: 0.5 becomes 16383.5, then
                // 16384. After the clamp, 1.0 gives 32767.5, which truncates to 32767 and still
                // fits.
                converted[i] = static_cast<int16_t>(v < 0 ? v - 0.5f : v + 0.5f);
            }
            bc.push(converted.data(), static_cast<int>(got));
        }
    }
    const QList<int16_t*> frames = readWholeFrames();
    // Spacing follows the FIFO's own rate: 480 samples at 48000 put the third chunk 0.02 s after
    // position.
    const float d = bc.frameDuration();
    AudioChunkList out;
    for (qsizetype i = 0; i < frames.size(); ++i)
        out.append(ownedChunk(frames[i], frameSize_, static_cast<double>(position) + static_cast<double>(i) * d, d));
    return out;
}
