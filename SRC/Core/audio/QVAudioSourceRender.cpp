/*
 * Turns one clip's snapshot into samples in the caller's format: a reader working on a private
 * clip object delivers source frames, and the filter chain stretches and converts them. All typed
 * and data reads end in one template, which takes over a finished load, works out how many source
 * frames the span needs and passes them to the rendering step. Seeks, new readers and format
 * reports raise a pre-roll flag, and the next render or prepare() then feeds the chain ahead
 * before any frame is delivered. While the decoder loads, reads deliver nothing but the position
 * still moves on.
 */
#include "Core/audio/QVAudioSourceRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Core/audio/AudioMixFunctions.h"
#include "decode/QVAudioSourceDecoder.h"
#include "decode/QVAudioSourceReader.h"
#include "model/QVAudioSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSourceInfo.h"
#include "model/QVVideoSource.h"
#include "values/AudioSampleFormat.h"

namespace {

// A position set within this distance of where the reads left it continues the sound; further away it is a
// seek (the decoder's own threshold).
constexpr double kSeekThreshold = 0.001;
// Longest source span one read may take: far beyond any buffer the player or the export asks for, and a
// bound on the scratch a broken range could ask for.
constexpr int64_t kMaxSourceFrames = int64_t{1} << 20;

// The clip as its snapshot shows it, as the clip object that the sound reader and its decoder read: file,
// place, length, trim, speed and speed curve, media length, split-off sound. Made for one render from the
// snapshot and never changed afterwards, so an edit of the live clip reaches the sound only with the next
// snapshot.
std::shared_ptr<QVSource> standInFor(const QVClipSnapshot& clip)
{
    std::shared_ptr<QVTimedSoundSource> timed;
    if (clip.sourceType == QVSource::kSourceTypeVideo) {
        auto video = QVSource::create<QVVideoSource>();
        video->setIsSeparateAudio(clip.isSeparateAudio);
        timed = video;
    } else if (clip.sourceType == QVSource::kSourceTypeAudio) {
        timed = QVSource::create<QVAudioSource>();
    } else {
        // Any other kind of clip gets no clip object; reloadSource() then goes without a reader,
        // and reads return 0 frames while the position advances.
        return nullptr;
    }
    timed->setSourceID(clip.sourceID);
    timed->setFilePath(clip.filePath);
    timed->setStartTime(clip.startTime);
    timed->setSpeed(clip.speed); // before the length, which a change of speed scales
    timed->setDuration(clip.duration);
    timed->setTrimLocation(clip.trimLocation);
    timed->info()->setOriginalDuration(float(clip.mediaDuration));
    QVKeyFramesPointList speeds;
    for (const QPointF& p : clip.speedPoints) {
        auto point = QVKeyFramesPoint::create();
        point->setTime(p.x());
        point->setValue(p.y());
        speeds.append(point);
    }
    auto keyFrames = QVKeyFramesParameter::create();
    keyFrames->setSpeedArray(speeds);
    timed->setKeyFramesParameter(keyFrames);
    return timed;
}

} // namespace

std::shared_ptr<QVAudioSourceRender> QVAudioSourceRender::renderForSource(std::shared_ptr<const QVClipSnapshot> clip,
                                                                          int sampleRate, int channels,
                                                                          CMTime currentTime, bool readSmooth,
                                                                          float projectVolume)
{
    // These fields must be in place before setSource(), which clamps the position to the clip and
    // builds the reader from the rate, channel count and smoothing flag.
    auto r = std::make_shared<QVAudioSourceRender>();
    r->currentTime_ = currentTime;
    r->sampleRate_ = sampleRate > 0 ? sampleRate : 48000;
    r->channels_ = channels > 0 ? channels : 2;
    r->readSmooth_ = readSmooth;
    r->projectVolume_ = projectVolume;
    r->chain_.setProjectVolume(projectVolume);
    r->setSource(std::move(clip));
    return r;
}

QVAudioSourceRender::QVAudioSourceRender() = default;
QVAudioSourceRender::~QVAudioSourceRender() = default;

CMTime QVAudioSourceRender::startTime() const { return audio_time_from_seconds(clip_ ? clip_->startTime : 0.0); }

// Without a clip this is 0, so the code that clamps a position tests clip_ first; otherwise each
// position would collapse to 0.
CMTime QVAudioSourceRender::duration() const { return audio_time_from_seconds(clip_ ? clip_->duration : 0.0); }

void QVAudioSourceRender::setSource(std::shared_ptr<const QVClipSnapshot> clip)
{
    // Compares the snapshot objects, not their contents: a new snapshot with equal values still
    // gets a new reader and a new pre-roll.
    if (clip == clip_) return;
    clip_ = std::move(clip);
    // The reader's clip object stands for this snapshot alone.
    standIn_ = clip_ ? standInFor(*clip_) : nullptr;
    if (clip_) {
        const CMTime zero = make_audio_time(0);
        if (currentTime_ < zero || !currentTime_.isValid()) currentTime_ = zero;
        if (currentTime_ > duration()) currentTime_ = duration();
    }
    // The chain first takes the render's own format as its input format; applyLoadedFormat()
    // replaces it once the reader has reported the real one.
    chain_.setSource(clip_);
    chain_.setChannels(channels_);
    chain_.setSampleRate(sampleRate_);
    reloadSource();
}

void QVAudioSourceRender::reloadSource()
{
    // A new reader invalidates all that was tied to the old one: the frame count, the samples
    // inside the chain, and the note that the decoder was met, so that meetLoadedDecoder() will
    // position this reader too.
    restartCount();
    needsPreroll_ = true;
    decoderSeen_ = false;
    if (!clip_ || !standIn_) {
        reader_.reset();
        return;
    }
    // The report only leaves the format where the next read finds it: it may come from a background queue
    // while a read runs, and it must not keep the render alive.
    auto loaded = loaded_;
    auto handler = [loaded](QVAudioSourceReader* reader, int channels, int sampleRate) {
        const auto decoder = reader ? reader->audioDecoder() : nullptr;
        loaded->mono.store(decoder && decoder->isMonoSource());
        loaded->channels.store(channels);
        loaded->sampleRate.store(sampleRate);
        // Stored last, so a thread that sees the flag set also sees the three values written
        // before it.
        loaded->pending.store(true);
    };
    reader_ = QVAudioSourceReader::sourceReaderForSource(standIn_, channels_, sampleRate_, currentTime_, readSmooth_,
                                                         handler);
    // The direction is no argument of the factory, so it is handed on here and survives a reload.
    reader_->setIsRewind(isRewind_);
}

void QVAudioSourceRender::setSampleRate(int v)
{
    if (v == sampleRate_ || v <= 0) return;
    sampleRate_ = v;
    // Only the reader is told. This class changes the chain's input rate in setSource() and
    // applyLoadedFormat() alone.
    if (reader_) reader_->setSampleRate(v);
}

void QVAudioSourceRender::setChannels(int v)
{
    if (v == channels_ || v <= 0) return;
    channels_ = v;
    if (reader_) reader_->setChannels(v);
}

void QVAudioSourceRender::setReadSmooth(bool v)
{
    readSmooth_ = v;
    if (reader_) reader_->setReadSmooth(v);
}

void QVAudioSourceRender::setIsRewind(bool v)
{
    // After a turn the chain still holds samples read in the other direction; the pre-roll resets
    // it before the next frame is rendered.
    if (v != isRewind_) needsPreroll_ = true;
    isRewind_ = v;
    if (reader_) reader_->setIsRewind(v);
}

void QVAudioSourceRender::setCurrentTime(CMTime t)
{
    if (clip_) {
        const CMTime zero = make_audio_time(0);
        if (!t.isValid() || t < zero) t = zero;
        if (t > duration()) t = duration();
    }
    // Leaving early keeps the anchor, so setting the position that the last read ended at does not
    // disturb the running frame count.
    if (t == currentTime_) return;
    // From 0.5 s, a move to 0.5004 s runs on and a move to 0.502 s is a seek. The test is negated
    // so that a NaN difference counts as a seek too.
    const bool seek = !(std::fabs(t.seconds() - currentTime_.seconds()) <= kSeekThreshold);
    currentTime_ = t;
    restartCount();
    if (seek) {
        if (reader_) reader_->setCurrentTime(t);
        needsPreroll_ = true;
    }
}

void QVAudioSourceRender::seekToTime(CMTime t)
{
    // The threshold holds here as well: a move of up to 1 ms leaves the reader and the chain
    // running.
    if (t == currentTime_) return;
    setCurrentTime(t);
}

void QVAudioSourceRender::applyLoadedFormat()
{
    // The exchange takes each report once. A report that arrives while the values are being loaded
    // sets the flag again, so the next call applies it.
    if (!loaded_->pending.exchange(false)) return;
    const int ch = loaded_->channels.load();
    const int rate = loaded_->sampleRate.load();
    if (ch > 0 && ch != chain_.channels()) chain_.setChannels(ch);
    if (rate > 0 && rate != chain_.sampleRate()) chain_.setSampleRate(rate);
    chain_.setMonoSource(loaded_->mono.load());
    needsPreroll_ = true;
}

// Feeds the chain its own delay in real source frames and drops what comes out, so the next output
// frame belongs to currentTime_. Afterwards the reader stands `lead` frames ahead of the position.
// Needs a loaded reader and sourceFrames above 0, which is a divisor below.
void QVAudioSourceRender::preroll(int64_t frames, int c, int r, int64_t sourceFrames)
{
    chain_.reset();
    const int64_t lead = std::min(chain_.latencySourceFrames(sourceFrames, frames, c, r), kMaxSourceFrames);
    lastPreroll_ = lead;
    if (lead <= 0) return;
    const int ic = chain_.channels();
    // Keeps the output-to-source ratio of the coming read, so the chain works at the same tempo: a
    // lead of 960 before a read of 512 frames from 1024 gives 480. At least 1, because the stretch
    // writes nothing for 0 output frames.
    const int64_t out = std::max<int64_t>(1, std::llround(static_cast<double>(lead) * frames / sourceFrames));
    grow_scratch_to(source_, static_cast<size_t>(lead * ic));
    grow_scratch_to(discard_, static_cast<size_t>(out * c));
    // If the reader delivers fewer frames than asked, the rest is silence and not leftovers of an
    // earlier read.
    std::fill_n(source_.begin(), lead * ic, 0.0f);
    reader_->readFloatSamples(source_.data(), lead);
    chain_.setCurrentTime(currentTime_.seconds());
    chain_.processFloatSamples(source_.data(), lead, discard_.data(), out, c, r);
}

int64_t QVAudioSourceRender::renderInto(float* out, int64_t frames, int c, int r, int64_t sourceFrames)
{
    // Must come before the pre-roll, which divides by this count.
    if (sourceFrames <= 0) return 0;
    sourceFrames = std::min(sourceFrames, kMaxSourceFrames);
    if (chain_.stateChanged()) needsPreroll_ = true;
    if (needsPreroll_) {
        preroll(frames, c, r, sourceFrames);
        needsPreroll_ = false;
    }
    const int ic = chain_.channels();
    grow_scratch_to(source_, static_cast<size_t>(sourceFrames * ic));
    std::fill_n(source_.begin(), sourceFrames * ic, 0.0f);
    const int64_t k = std::clamp<int64_t>(reader_->readFloatSamples(source_.data(), sourceFrames), 0, sourceFrames);
    if (k == 0) return 0;
    chain_.setCurrentTime(currentTime_.seconds());
    // The chain gets the full span even after a short read; the zeros behind the last real frame
    // push its delayed samples out.
    chain_.processFloatSamples(source_.data(), sourceFrames, out, frames, c, r);
    // A short read is scaled to output frames: 300 frames read of 1024 after a pre-roll of 200,
    // for 512 output frames, give 500 * 512 / 1024 = 250.
    if (k >= sourceFrames) return frames;
    // The end of the clip: the chain's delayed tail of the last frames comes out too.
    return std::min(frames, (k + lastPreroll_) * frames / sourceFrames);
}

void QVAudioSourceRender::meetLoadedDecoder()
{
    // Runs once for each reader; reloadSource() clears the flag.
    if (decoderSeen_) return;
    // The reader stood still while its decoder loaded: bring it to where the sound is now.
    decoderSeen_ = true;
    reader_->setCurrentTime(currentTime_);
    needsPreroll_ = true;
    restartCount();
}

bool QVAudioSourceRender::prepare(int64_t frames, int c, int r)
{
    if (!reader_ || frames <= 0) return true;
    if (c <= 0) c = channels_;
    if (r <= 0) r = sampleRate_;
    applyLoadedFormat();
    if (!reader_->hasMagicSpeed()) return false;
    // The report may have arrived between the first look and the load test, and the pre-roll has
    // to be sized for the final format.
    applyLoadedFormat();
    meetLoadedDecoder();
    if (chain_.stateChanged()) needsPreroll_ = true;
    if (!needsPreroll_) return true;
    // The source span of the first read, as that read counts it from the position.
    const int64_t sourceFrames = std::min(
        reader_->sampleCountForRange(CMTimeRange::make(currentTime_, audio_time_from_frames(frames, r))),
        kMaxSourceFrames);
    // With no source frames to measure the tempo by, the pre-roll flag stays up and the first read
    // that has some does the work.
    if (sourceFrames <= 0) return true;
    preroll(frames, c, r, sourceFrames);
    needsPreroll_ = false;
    restartCount();
    return true;
}

template <class T>
int64_t QVAudioSourceRender::readTyped(T* buffer, int64_t frames, int c, int r, const CMTimeRange* range)
{
    if (frames <= 0) return 0;
    if (c <= 0) c = channels_;
    if (r <= 0) r = sampleRate_;
    applyLoadedFormat();
    if (range) {
        // A start within 1 ms of the position only adjusts the position and leaves the reader
        // where it is; anything further is a seek.
        if (!(std::fabs(range->start.seconds() - currentTime_.seconds()) <= kSeekThreshold)) seekToTime(range->start);
        else if (!(range->start == currentTime_)) currentTime_ = range->start;
    }
    const CMTime end = range ? range->end() : add_times_if_valid(currentTime_, audio_time_from_frames(frames, r));
    if (!reader_ || !buffer) {
        // Goes through the setter, so the end is clamped to the clip. With a reader present, a
        // null buffer thus skips the span, seeking the reader if it is longer than 1 ms.
        setCurrentTime(end);
        return 0;
    }
    if (!reader_->hasMagicSpeed()) {
        // The decoder is still loading: silence, and the position runs on.
        currentTime_ = end;
        restartCount();
        return 0;
    }
    applyLoadedFormat();
    meetLoadedDecoder();

    int64_t n;
    if (range) {
        // The range fixes the source frames and `frames` the output, so a range of 48000 source
        // frames read into 24000 is squeezed to half its length.
        n = reader_->sampleCountForRange(*range);
        restartCount();
    } else {
        if (!anchorValid_ || anchorRate_ != r) {
            anchor_ = currentTime_;
            anchorRate_ = r;
            outDone_ = srcDone_ = 0;
            anchorValid_ = true;
        }
        const int64_t total =
            reader_->sampleCountForRange(CMTimeRange::make(anchor_, audio_time_from_frames(outDone_ + frames, r)));
        // Taking differences of totals keeps rounding from piling up: if one, two and three spans
        // of 512 count as 470, 941 and 1411 source frames, the reads take 470, 471 and 470.
        n = std::max<int64_t>(0, total - srcDone_);
        outDone_ += frames;
        srcDone_ += n;
    }

    float* out;
    if constexpr (std::is_same_v<T, float>) {
        out = buffer;
    } else {
        // The chain renders float only, so the integer formats go through a scratch buffer and are
        // converted afterwards.
        grow_scratch_to(output_, static_cast<size_t>(frames * c));
        out = output_.data();
    }
    const int64_t got = renderInto(out, frames, c, r, n);
    if constexpr (!std::is_same_v<T, float>) {
        // With nothing delivered, the caller's integer buffer keeps its contents.
        if (got > 0)
            for (int64_t i = 0; i < frames * c; ++i) sample_from_float(out[i], buffer[i]);
    }
    currentTime_ = end;
    return got;
}

int64_t QVAudioSourceRender::readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate)
{
    return readTyped(buffer, frames, channels, sampleRate, nullptr);
}

int64_t QVAudioSourceRender::readShortSamples(int16_t* buffer, int64_t frames, int channels, int sampleRate)
{
    return readTyped(buffer, frames, channels, sampleRate, nullptr);
}

int64_t QVAudioSourceRender::readByteSamples(uint8_t* buffer, int64_t frames, int channels, int sampleRate)
{
    return readTyped(buffer, frames, channels, sampleRate, nullptr);
}

int64_t QVAudioSourceRender::readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate,
                                              const CMTimeRange& range)
{
    return readTyped(buffer, frames, channels, sampleRate, &range);
}

int64_t QVAudioSourceRender::readShortSamples(int16_t* buffer, int64_t frames, int channels, int sampleRate,
                                              const CMTimeRange& range)
{
    return readTyped(buffer, frames, channels, sampleRate, &range);
}

int64_t QVAudioSourceRender::readByteSamples(uint8_t* buffer, int64_t frames, int channels, int sampleRate,
                                             const CMTimeRange& range)
{
    return readTyped(buffer, frames, channels, sampleRate, &range);
}

namespace {

template <class Read>
QByteArray readData(int64_t frames, int channels, int dataType, Read&& read)
{
    // Refused arguments return before the read, so the position stays where it was.
    if (frames <= 0 || channels <= 0 || !is_audio_data_type(dataType)) return {};
    // dataType doubles as the bytes per sample. The buffer starts as silence, which is 127 for
    // unsigned bytes and 0 otherwise.
    QByteArray data(static_cast<qsizetype>(frames * channels * dataType), dataType == 1 ? char(127) : '\0');
    int64_t got = 0;
    if (dataType == kAudioDataTypeFloat) got = read(reinterpret_cast<float*>(data.data()));
    else if (dataType == kAudioDataTypeShort) got = read(reinterpret_cast<int16_t*>(data.data()));
    else got = read(reinterpret_cast<uint8_t*>(data.data()));
    if (got <= 0) return {};
    // For 16-bit stereo, 512 frames take 2048 bytes; if 300 carry sound, 1200 remain.
    data.truncate(static_cast<qsizetype>(got * channels * dataType));
    return data;
}

} // namespace

QByteArray QVAudioSourceRender::nextDataForSampleFrames(int64_t frames, int channels, int sampleRate, int dataType)
{
    // Resolved here because readData() sizes the buffer by it before readTyped() could apply its
    // own default.
    const int c = channels > 0 ? channels : channels_;
    return readData(frames, c, dataType, [&](auto* p) { return readTyped(p, frames, c, sampleRate, nullptr); });
}

QByteArray QVAudioSourceRender::dataForSampleFrames(int64_t frames, int channels, int sampleRate,
                                                    const CMTimeRange& range, int dataType)
{
    const int c = channels > 0 ? channels : channels_;
    return readData(frames, c, dataType, [&](auto* p) { return readTyped(p, frames, c, sampleRate, &range); });
}
