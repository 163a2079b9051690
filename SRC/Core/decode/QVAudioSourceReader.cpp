/*
 * Ties one clip to one decoder and turns play-time requests into decoder calls. The factory fills
 * the fields and calls setSource(), which takes a parked decoder or builds one and passes it to
 * bind(); the destructor parks it again. Reads at the clock go straight to the decoder, while
 * range reads seek first, fit the result in fitRange() and then set the clock to the range's end.
 * The mutex is not recursive, so methods copy what they need under it and release it before
 * calling anything that locks it again.
 */
#include "decode/QVAudioSourceReader.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "decode/QVAudioSourceDecoder.h"
#include "decode/QVAudioSourceDecoderCache.h"
#include "foundation/Dispatch.h"
#include "model/QVSource.h"
#include "values/AudioSampleFormat.h"


// The fields must be set before setSource(), which uses the rate, clock and smooth flag at once.
// When a decoder is bound on this thread, the handler runs before the caller has received the
// reader.
std::shared_ptr<QVAudioSourceReader> QVAudioSourceReader::sourceReaderForSource(std::shared_ptr<QVSource> source,
                                                                                int channels, int sampleRate,
                                                                                CMTime currentTime, bool readSmooth,
                                                                                LoadHandler handler)
{
    auto r = std::make_shared<QVAudioSourceReader>();
    {
        std::lock_guard lock(r->mutex_);
        r->readSmooth_ = readSmooth;
        r->clock_ = currentTime;
        r->loadHandler_ = std::move(handler);
        r->channels_ = channels;
        r->sampleRate_ = sampleRate;
    }
    r->setSource(std::move(source));
    return r;
}

std::shared_ptr<QVAudioSourceReader> QVAudioSourceReader::sourceReaderForSource(std::shared_ptr<QVSource> source,
                                                                                int channels, int sampleRate,
                                                                                CMTime currentTime)
{
    return sourceReaderForSource(std::move(source), channels, sampleRate, currentTime, false, nullptr);
}

QVAudioSourceReader::~QVAudioSourceReader()
{
    std::shared_ptr<QVAudioSourceDecoder> decoder;
    QString path;
    int rate;
    {
        std::lock_guard lock(mutex_);
        decoder = std::move(decoder_);
        // The path is expanded just as setSource() expands it for its lookup; the pool matches
        // exactly, so both sides must build the key alike.
        if (source_) path = QVAudioSourceDecoder::expandedPath(source_->filePath());
        rate = sampleRate_;
    }
    // The pool takes no decoder without a path or a rate; such a decoder goes with the reader.
    if (decoder) QVAudioSourceDecoderCache::defaultCache().addDecoder(std::move(decoder), rate, path);
}

// The caller holds mutex_, since source_ is read here. For a clip of 5 seconds, -1 s becomes 0 and
// 7 s becomes 5 s; without a clip the time passes unchanged.
CMTime QVAudioSourceReader::clamped(CMTime t) const
{
    if (!source_) return t;
    const CMTime zero = make_audio_time(0);
    const CMTime end = audio_time_from_seconds(source_->duration());
    if (CMTime::compare(t, zero) < 0) return zero;
    if (CMTime::compare(t, end) > 0) return end;
    return t;
}

void QVAudioSourceReader::setSource(std::shared_ptr<QVSource> source)
{
    std::shared_ptr<QVSource> clip;
    int rate;
    CMTime at;
    bool smooth;
    {
        std::lock_guard lock(mutex_);
        source_ = std::move(source);
        clock_ = clamped(clock_);
        // A null source leaves binding_ false, so a later clip can still bind. Once it is true,
        // further calls only store the clip and clamp the clock.
        if (!source_ || binding_) return;
        binding_ = true;
        clip = source_;
        rate = sampleRate_;
        at = clock_;
        smooth = readSmooth_;
    }
    const QString path = QVAudioSourceDecoder::expandedPath(clip->filePath());
    if (auto cached = QVAudioSourceDecoderCache::defaultCache().decoderForPath(path, rate)) {
        // The parked decoder may have served another clip of the same file, so it is given this
        // one before it is bound.
        cached->updateInfoWithSource(clip);
        bind(std::move(cached));
        return;
    }
    if (smooth) {
        // The pending work keeps the reader alive until the decoder is bound.
        auto self = shared_from_this();
        // Until bind() has run, reads find no decoder. The clock may move meanwhile; bind() seeks
        // to where it stands then, not to the time captured here.
        DispatchQueue::global()->async([self, clip, rate, at] {
            self->bind(QVAudioSourceDecoder::decoderForSource(clip, 0, rate, at));
        });
        return;
    }
    bind(QVAudioSourceDecoder::decoderForSource(clip, 0, rate, at));
}

void QVAudioSourceReader::bind(std::shared_ptr<QVAudioSourceDecoder> decoder)
{
    LoadHandler handler;
    CMTime at;
    {
        std::lock_guard lock(mutex_);
        decoder->setDecodeSmooth(readSmooth_);
        decoder->setIsReverse(isRewind_);
        // The decoder's own layout replaces what was asked for: a reader made for 2 channels
        // reports 1 after binding a decoder that has 1.
        channels_ = decoder->channels();
        sampleRate_ = decoder->sampleRate();
        decoder_ = decoder;
        // Read under the same lock that publishes decoder_: a clock set earlier is picked up here,
        // and setCurrentTime() called later finds the decoder and passes the time on itself.
        at = clock_;
        handler = loadHandler_;
    }
    decoder->seekTime(at, true);
    // Called without the lock, so the handler may use the reader's own methods. With a background
    // build it runs on the global queue.
    if (handler) handler(this, decoder->channels(), decoder->sampleRate());
}

std::shared_ptr<QVSource> QVAudioSourceReader::source() const
{
    std::lock_guard lock(mutex_);
    return source_;
}

int QVAudioSourceReader::channels() const
{
    std::lock_guard lock(mutex_);
    return channels_;
}

void QVAudioSourceReader::setChannels(int v)
{
    std::lock_guard lock(mutex_);
    channels_ = v;
}

int QVAudioSourceReader::sampleRate() const
{
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

void QVAudioSourceReader::setSampleRate(int v)
{
    std::lock_guard lock(mutex_);
    sampleRate_ = v;
}

bool QVAudioSourceReader::readSmooth() const
{
    std::lock_guard lock(mutex_);
    return readSmooth_;
}

// Before a decoder is bound only the flag is kept, and bind() hands it over.
void QVAudioSourceReader::setReadSmooth(bool v)
{
    std::lock_guard lock(mutex_);
    readSmooth_ = v;
    if (decoder_) decoder_->setDecodeSmooth(v);
}

bool QVAudioSourceReader::isRewind() const
{
    std::lock_guard lock(mutex_);
    return isRewind_;
}

void QVAudioSourceReader::setIsRewind(bool v)
{
    std::shared_ptr<QVAudioSourceDecoder> d;
    {
        std::lock_guard lock(mutex_);
        isRewind_ = v;
        d = decoder_;
    }
    if (d) d->setIsReverse(v);
}

// The handler is called once per bind, so one set after binding is not called for it.
void QVAudioSourceReader::setLoadHander(LoadHandler handler)
{
    std::lock_guard lock(mutex_);
    loadHandler_ = std::move(handler);
}

CMTime QVAudioSourceReader::currentTime() const
{
    std::lock_guard lock(mutex_);
    return clock_;
}

void QVAudioSourceReader::setCurrentTime(CMTime t)
{
    std::shared_ptr<QVAudioSourceDecoder> d;
    {
        std::lock_guard lock(mutex_);
        clock_ = clamped(t);
        // The decoder gets the clamped time, so that it and the clock agree.
        t = clock_;
        d = decoder_;
    }
    if (d) d->setCurrentTime(t);
}

CMTime QVAudioSourceReader::startTime() const
{
    std::lock_guard lock(mutex_);
    return audio_time_from_seconds(source_ ? source_->startTime() : 0);
}

CMTime QVAudioSourceReader::duration() const
{
    std::lock_guard lock(mutex_);
    return audio_time_from_seconds(source_ ? source_->duration() : 0);
}

// Returns a shared copy, which lets readers decode for as long as it takes without holding mutex_.
std::shared_ptr<QVAudioSourceDecoder> QVAudioSourceReader::audioDecoder() const
{
    std::lock_guard lock(mutex_);
    return decoder_;
}

// Set by the float read at the clock; range reads and 16-bit reads leave it as it was.
int QVAudioSourceReader::lastReadCount() const
{
    std::lock_guard lock(mutex_);
    return lastReadCount_;
}

bool QVAudioSourceReader::hasMagicSpeed() const
{
    auto d = audioDecoder();
    return d && d->hasMagicSpeed();
}

int64_t QVAudioSourceReader::sampleCountForRange(const CMTimeRange& range) const
{
    auto d = audioDecoder();
    return d ? d->sampleCountForRange(range) : 0;
}

// At a rate of 48000, 480 frames move the clock by 10 ms. The result is not clamped to the clip,
// and without a rate the clock stays put.
void QVAudioSourceReader::advanceClock(int64_t frames)
{
    std::lock_guard lock(mutex_);
    if (sampleRate_ <= 0 || !clock_.isValid()) return;
    clock_ = clock_ + audio_time_from_frames(frames, sampleRate_);
}

int64_t QVAudioSourceReader::readShortSamples(int16_t* buffer, int64_t frames)
{
    auto d = audioDecoder();
    const int64_t got = d ? d->readShortSamples(buffer, frames) : frames;
    // Moves by the frames asked for, not those received: 480 asked and 100 given still count as
    // 480, so the clock keeps pace with playback.
    advanceClock(frames);
    return got;
}

// The buffer must hold frames times the decoder's channel count, which is what gets cleared: 480
// stereo frames need 960 floats.
int64_t QVAudioSourceReader::readFloatSamples(float* buffer, int64_t frames)
{
    auto d = audioDecoder();
    if (!d || frames <= 0) {
        advanceClock(frames);
        return frames;
    }
    // Silence wherever the decoder gives nothing (a leading gap, a short tail, no sound at all).
    std::fill_n(buffer, frames * std::max(1, d->channels()), 0.0f);
    const int64_t got = d->readFloatSamples(buffer, frames);
    {
        std::lock_guard lock(mutex_);
        lastReadCount_ = static_cast<int>(got);
    }
    advanceClock(frames);
    return got;
}

template <class T>
void QVAudioSourceReader::fitRange(T* out, int64_t frames, int outChannels, const CMTimeRange& range)
{
    // Clearing everything first means that missing frames and surplus channels need no handling
    // below.
    std::fill(out, out + frames * outChannels, T(0));
    auto d = audioDecoder();
    if (!d) return;
    const QByteArray data =
        std::is_same_v<T, float> ? d->floatDataForTimeRange(range) : d->shortDataForTimeRange(range);
    const int ch = d->channels();
    if (ch <= 0) return;
    const auto* in = reinterpret_cast<const T*>(data.constData());
    // 3840 bytes of stereo float are 3840 / (4 * 2) = 480 frames; the division drops an incomplete
    // last frame.
    const int64_t inFrames = data.size() / (static_cast<int64_t>(sizeof(T)) * ch);
    if (inFrames == frames && ch == outChannels) {
        std::memcpy(out, in, static_cast<size_t>(frames * ch) * sizeof(T));
        return;
    }
    const int64_t n = std::min(inFrames, frames);
    // Mono into stereo writes in[f] to both channels, stereo into four leaves the last two silent,
    // and stereo into mono keeps only the first channel.
    for (int64_t f = 0; f < n; ++f)
        for (int k = 0; k < outChannels; ++k)
            out[f * outChannels + k] = k < ch ? in[f * ch + k] : (ch == 1 ? in[f] : T(0));
}

int64_t QVAudioSourceReader::readShortSamples(int16_t* buffer, int64_t frames, const CMTimeRange& range)
{
    return readShortSamples(buffer, frames, channels(), range);
}

int64_t QVAudioSourceReader::readShortSamples(int16_t* buffer, int64_t frames, int channels,
                                              const CMTimeRange& range)
{
    seekToTime(range.start);
    if (audioDecoder() && frames > 0 && channels > 0) fitRange(buffer, frames, channels, range);
    // Locked only now, because the seek and fitRange() take mutex_ themselves. The clock reaches
    // the range's end even when nothing was read.
    std::lock_guard lock(mutex_);
    clock_ = range.end();
    return frames;
}

int64_t QVAudioSourceReader::readFloatSamples(float* buffer, int64_t frames, const CMTimeRange& range)
{
    return readFloatSamples(buffer, frames, channels(), range);
}

int64_t QVAudioSourceReader::readFloatSamples(float* buffer, int64_t frames, int channels, const CMTimeRange& range)
{
    seekToTime(range.start);
    if (audioDecoder() && frames > 0 && channels > 0) fitRange(buffer, frames, channels, range);
    std::lock_guard lock(mutex_);
    clock_ = range.end();
    return frames;
}

QByteArray QVAudioSourceReader::dataForSampleFrames(int64_t frames, const CMTimeRange& range, int dataType)
{
    return dataForSampleFrames(frames, channels(), range, dataType);
}

QByteArray QVAudioSourceReader::dataForSampleFrames(int64_t frames, int channels, const CMTimeRange& range,
                                                    int dataType)
{
    QByteArray out;
    // The inner range reads seek and set the clock too; doing both here keeps the clock right when
    // no read takes place, as for an unknown dataType.
    seekToTime(range.start);
    if (audioDecoder() && frames > 0 && channels > 0) {
        if (dataType == kAudioDataTypeFloat) {
            out = QByteArray(static_cast<qsizetype>(frames * channels * 4), '\0');
            readFloatSamples(reinterpret_cast<float*>(out.data()), frames, channels, range);
        } else if (dataType == kAudioDataTypeShort) {
            out = QByteArray(static_cast<qsizetype>(frames * channels * 2), '\0');
            readShortSamples(reinterpret_cast<int16_t*>(out.data()), frames, channels, range);
        }
    }
    std::lock_guard lock(mutex_);
    clock_ = range.end();
    return out;
}
