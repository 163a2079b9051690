/*
 * Turns a clip's sound into interleaved samples read from a play clock, while a serial queue
 * decodes blocks ahead into a cache. A seek moves the clock, empties the cache and raises a
 * generation number; the queued seek work then positions the decoder and starts a chain of decode
 * steps, which runs until the cache is full or the stream ends. Reads pop blocks, align the first
 * one after a seek and advance the clock. Where both locks are taken, lock_ comes first; queue
 * work takes stateMutex_ alone, so it can deliver blocks while a read waits with lock_ held.
 */
#include "decode/QVAudioSourceDecoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <QDir>

#include "decode/VideoDecode.h"
#include "decode/detail/DecodeLog.h"
#include "foundation/Dispatch.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVSource.h"
#include "model/QVVideoSource.h"
#include "values/AudioSampleFormat.h"
#include "values/DecodeFrame.h"
#include "values/QVAudioData.h"

namespace {

// How long a read waits for the first block after a seek (or, in step mode, for a decode step) before it
// gives up with what it has.
constexpr auto kBlockWait = std::chrono::milliseconds(1500);
// Consecutive decoded records without samples after which the decode-ahead stops (a broken stream).
constexpr int kMaxEmptyRecords = 64;

} // namespace

std::shared_ptr<QVAudioSourceDecoder> QVAudioSourceDecoder::decoderForSource(std::shared_ptr<QVSource> source,
                                                                             int channels, int sampleRate,
                                                                             CMTime currentTime)
{
    return std::make_shared<QVAudioSourceDecoder>(std::move(source), channels, sampleRate, currentTime);
}

QVAudioSourceDecoder::QVAudioSourceDecoder(std::shared_ptr<QVSource> source, int channels, int sampleRate,
                                           CMTime currentTime)
    : clock_(currentTime)
{
    // Stored before loadDecode(), which reads both and takes 0 as a request for the file's own
    // value.
    channels_.store(channels);
    sampleRate_.store(sampleRate);
    {
        std::lock_guard lock(lock_);
        source_ = std::move(source);
        if (source_) {
            takeClipTiming();
            loadDecode();
        }
    }
}

QVAudioSourceDecoder::~QVAudioSourceDecoder()
{
    {
        // Queued work captures a bare `this`, so the queue has to be drained before any member
        // goes. Setting the flag under stateMutex_ means a step either sees it or has already
        // queued its successor; the notify ends a read's wait.
        std::lock_guard st(stateMutex_);
        stopping_ = true;
    }
    stateChanged_.notify_all();
    // Work queued before the stop flag was set finishes first; later work never gets queued.
    if (queue_) queue_->sync([] {});
    videoDecode_.reset();
}

QString QVAudioSourceDecoder::expandedPath(const QString& path)
{
    if (path == QLatin1String("~")) return QDir::homePath();
    // "~/a.wav" becomes the home folder plus "/a.wav", since mid(1) keeps the slash; "~name/a.wav"
    // is returned unchanged.
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

std::shared_ptr<QVSource> QVAudioSourceDecoder::source() const
{
    std::lock_guard lock(lock_);
    return source_;
}

void QVAudioSourceDecoder::setSource(std::shared_ptr<QVSource> source)
{
    std::lock_guard lock(lock_);
    // Forgetting the failed path on a change of file lets that file be tried again if the clip
    // later comes back to it.
    if (source_ && source && expandedPath(source_->filePath()) != expandedPath(source->filePath()))
        failedPath_.clear();
    source_ = std::move(source);
    if (source_) updateSource();
}

void QVAudioSourceDecoder::updateSource()
{
    std::lock_guard lock(lock_);
    if (!source_) return;
    qCDebug(lcDecode) << "update source!";
    // Timing comes first because a seek maps its play time through the trim offset and speed
    // curve.
    takeClipTiming();
    setCurrentTime(CMTime::make(0, kTimescale));
    loadDecode();
}

void QVAudioSourceDecoder::updateInfoWithSource(const std::shared_ptr<QVSource>& source)
{
    std::lock_guard lock(lock_);
    if (!source || !source_) return;
    if (expandedPath(source->filePath()) != expandedPath(source_->filePath())) return;
    // Just the clip and its timing are swapped; the clock, the cached blocks and a running
    // decode-ahead carry on.
    source_ = source;
    takeClipTiming();
}

// Copies the curve without its null points, so the time mapping need not go back to the clip. A
// clip without key frames leaves the curve empty, which the mapping treats as normal speed.
void QVAudioSourceDecoder::takeClipTiming()
{
    trimTime_ = source_->trimLocation();
    std::vector<QVSpeedPoint> pts;
    if (auto kf = source_->keyFramesParameter())
        for (const auto& p : kf->speedArray())
            if (p) pts.push_back({p->time(), p->value()});
    speeds_ = std::move(pts);
}

void QVAudioSourceDecoder::loadDecode()
{
    std::lock_guard lock(lock_);
    qCDebug(lcDecode) << "loadDecode!";
    if (videoDecode_ || !source_) return;
    const QString path = expandedPath(source_->filePath());
    // A file without sound (or one that cannot be opened) is tried once, not on every read.
    if (!failedPath_.isNull() && failedPath_ == path) return;
    openAttempts_.fetch_add(1);

    auto vd = VideoDecode::create();
    vd->videoFailed = true;
    vd->openVideo = false;
    int rate = sampleRate_.load();
    int ch = channels_.load();
    bool present = true;
    bool mono = false;
    // The file is probed only when the caller left a value open. An open channel count becomes 2
    // for a mono file, 6 for a six-channel file and 2 for an eight-channel file.
    if (rate == 0 || ch == 0) {
        vd->probe(path);
        mono = vd->channels == 1;
        if (rate < 1) rate = vd->sampleRate;
        if (vd->channels >= 7) ch = 2;
        if (ch < 1) ch = vd->channels >= 3 ? vd->channels : 2;
        present = vd->audioCodecId != 0 && vd->sampleRate != 0 && vd->channels != 0;
    }
    if (ch <= 0) ch = 2;
    if (rate <= 0) rate = 48000;
    channels_.store(ch);
    sampleRate_.store(rate);
    monoSource_.store(mono);

    vd->floatSamples = true; // float from the resampler on: no 16-bit step before the clip's chain
    const bool opened = vd->open(path, ch, rate);
    // A video without sound opens too; it has nothing to decode here.
    const bool visible = opened && present && !vd->noAudio;
    // False when the probe found no usable sound or the opened file reports none. An open that
    // fails after a good probe, or without one, leaves it true.
    hasAudio_.store(present && !(opened && vd->noAudio));
    if (!visible) {
        vd->close();
        failedPath_ = path;
        visible_.store(false);
        qCInfo(lcDecode) << "no decodable sound in" << path;
        return;
    }
    // seekTime() acts only with videoDecode_ set and visible_ true, and it needs the queue, so all
    // three come first. The seek is forced because its target equals the clock; it starts the
    // decode-ahead.
    videoDecode_ = std::move(vd);
    if (!queue_) queue_ = DispatchQueue::createSerial(QStringLiteral("audioFrameDecode"));
    visible_.store(true);
    seekTime(clock_, true);
}

double QVAudioSourceDecoder::trimTime() const
{
    std::lock_guard lock(lock_);
    return trimTime_;
}

void QVAudioSourceDecoder::setTrimTime(double v)
{
    std::lock_guard lock(lock_);
    trimTime_ = v;
}

std::vector<QVSpeedPoint> QVAudioSourceDecoder::speeds() const
{
    std::lock_guard lock(lock_);
    return speeds_;
}

void QVAudioSourceDecoder::setSpeeds(std::vector<QVSpeedPoint> v)
{
    std::lock_guard lock(lock_);
    speeds_ = std::move(v);
}

bool QVAudioSourceDecoder::isReverse() const
{
    std::lock_guard st(stateMutex_);
    return reverse_;
}

void QVAudioSourceDecoder::setIsReverse(bool v)
{
    // Taking lock_ first lets a running read finish before the mode changes; stateMutex_ guards
    // the flag against the decode step on the queue.
    std::lock_guard lock(lock_);
    std::lock_guard st(stateMutex_);
    reverse_ = v;
    if (v) cache_.clear();
}

CMTime QVAudioSourceDecoder::currentTime() const
{
    std::lock_guard lock(lock_);
    return clock_;
}

void QVAudioSourceDecoder::setCurrentTime(CMTime t)
{
    std::lock_guard lock(lock_);
    // A smaller difference leaves the clock alone as well: at 2.0 s a request for 2.0005 s does
    // nothing, so small rounding errors don't throw away decoded blocks.
    if (videoDecode_ && std::fabs(seconds_if_valid(t) - seconds_if_valid(clock_)) > 0.001) seekTime(t);
}

// Unlike setCurrentTime(), this has no tolerance: any difference from the clock counts as a seek.
// Without an open decoder only the clock is stored, and loadDecode() seeks to it after opening.
void QVAudioSourceDecoder::seekTime(CMTime t, bool force)
{
    std::lock_guard lock(lock_);
    if ((CMTime::compare(t, clock_) != 0 || force) && videoDecode_ && visible_.load()) {
        clock_ = t;
        currentData_.reset();
        currentReadMark_ = 0;
        needAdjustPosition_ = true;
        const double media = videoTimeForPlayTime(seconds_if_valid(t));
        uint64_t generation;
        {
            // Raising the generation and emptying the cache share one hold of the mutex, so a step
            // still running for the old position finds its number outdated and cannot add its
            // block.
            std::lock_guard st(stateMutex_);
            if (stopping_) return;
            generation = ++generation_;
            cache_.clear();
            ended_ = false;
            // Set before the work is queued: a read that found this false would stop waiting at
            // once, and kickDecodeLocked() could start a second chain of steps.
            decoding_ = true;  // the seek work restarts the decode-ahead
        }
        queue_->async([this, media, generation] { seekWork(media, generation); });
        return;
    }
    clock_ = t;
}

void QVAudioSourceDecoder::seekWork(double mediaTime, uint64_t generation)
{
    {
        std::lock_guard st(stateMutex_);
        if (stopping_ || generation != generation_) return;  // a later seek has its own work queued
    }
    if (hasAudio_.load() && !videoDecode_->noAudio) {
        // Land a little early; the reads drop what lies before the clock. No frame is decoded and thrown
        // away here: the reads after a seek would start one frame late.
        videoDecode_->seekAudio(std::max(mediaTime, 0.1) - 0.1);
        emptyRecords_ = 0;
    }
    decodeStep(generation);
}

// Starts a chain of steps unless one is alive, so there is one chain per generation. After the
// stream has ended nothing restarts it until a seek clears ended_.
void QVAudioSourceDecoder::kickDecodeLocked()
{
    if (decoding_ || ended_ || stopping_ || !queue_ || !visible_.load()) return;
    if (static_cast<int>(cache_.size()) >= kMaxCachedBlocks) return;
    decoding_ = true;
    const uint64_t generation = generation_;
    queue_->async([this, generation] { decodeStep(generation); });
}

void QVAudioSourceDecoder::decodeStep(uint64_t generation)
{
    {
        std::lock_guard st(stateMutex_);
        if (stopping_ || generation != generation_) return;
    }
    // Decoding runs without stateMutex_, so meanwhile reads can pop blocks and a seek can raise
    // the generation.
    std::vector<DecodeFrame> records = videoDecode_->readAudio(false);
    std::shared_ptr<QVAudioData> block;
    for (DecodeFrame& f : records) {
        // The first record with data becomes the block; every record is released, used or not.
        if (!block && f.dataSize > 0)
            block = QVAudioData::audioDataWithFrameData(f, channels_.load(), sampleRate_.load(), true);
        VideoDecode::releaseAudio(f);
    }
    emptyRecords_ = block ? 0 : emptyRecords_ + 1;
    std::unique_lock st(stateMutex_);
    // Checked again because a seek may have come in during the decode, and a block of the old
    // position must not enter the emptied cache. decoding_ is left alone, as it then belongs to
    // the newer seek.
    if (stopping_ || generation != generation_) return;
    // An empty result is taken as the end of the stream, while records without samples are
    // tolerated up to the limit. The notify lets a waiting read give up early.
    if (records.empty() || emptyRecords_ >= kMaxEmptyRecords) {
        if (!records.empty()) qCWarning(lcDecode) << "sound stream gives no samples; the clip's sound ends here";
        decoding_ = false;
        ended_ = true;
        st.unlock();
        stateChanged_.notify_all();
        return;
    }
    if (block) {
        if (reverse_) cache_.clear();
        else cache_.push_back(std::move(block));
    }
    if (static_cast<int>(cache_.size()) >= kMaxCachedBlocks) {
        decoding_ = false;  // rests until a read takes blocks
    } else {
        // One block per step, so queued seeks get their turn in between.
        queue_->async([this, generation] { decodeStep(generation); });
    }
    st.unlock();
    stateChanged_.notify_all();
}

// Counts in play time: 480 frames at 48000 Hz move the clock by 10 ms, whatever the clip's speed.
void QVAudioSourceDecoder::advanceClock(int64_t frames)
{
    const int rate = sampleRate_.load();
    if (rate <= 0) return;
    if (clock_.isValid()) clock_ = clock_ + audio_time_from_frames(frames, rate);
}

// The clip's duration is play time, so it is mapped to media time, in which blocks are stamped.
// Without a duration the end is infinite and nothing gets cut.
double QVAudioSourceDecoder::clipEndMediaTime() const
{
    const double d = source_ ? source_->duration() : 0;
    return d > 0 ? videoTimeForPlayTime(d) : INFINITY;
}

namespace {

// The chunks' float samples into the caller's type: copied as they are, or narrowed to 16-bit as the
// resampler would (x 32768, rounded, limited), so a 16-bit file reads back its own samples.
inline void copySamples(float* out, const float* in, int64_t count)
{
    std::memcpy(out, in, static_cast<size_t>(count) * sizeof(float));
}

inline void copySamples(int16_t* out, const float* in, int64_t count)
{
    // A sample of 1.0 scales to 32768, one more than int16_t holds, and is limited to 32767; -1.0
    // fits exactly as -32768.
    for (int64_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::clamp<long>(std::lrint(in[i] * 32768.0f), -32768, 32767));
}

} // namespace

int64_t QVAudioSourceDecoder::readShortSamples(int16_t* buffer, int64_t frames) { return readSamples(buffer, frames); }

int64_t QVAudioSourceDecoder::readFloatSamples(float* buffer, int64_t frames) { return readSamples(buffer, frames); }

// Each pass of the loop makes sure of a current block and copies what it can from it; a partly
// used block stays in currentData_ for the next read. Once the loop is reached, the clock moves by
// the full request even if fewer frames were written, so it follows the caller's timeline and not
// the amount of sound found.
template <class T>
int64_t QVAudioSourceDecoder::readSamples(T* buffer, int64_t frames)
{
    std::lock_guard lock(lock_);
    if (frames <= 0 || !buffer) return 0;
    // A video clip whose sound was split off to a clip of its own reads silence here, and its clock stays
    // (the sound clip plays that time). Tested under the lock: the source can be replaced meanwhile.
    if (const auto* video = dynamic_cast<const QVVideoSource*>(source_.get()); video && video->isSeparateAudio()) {
        std::fill_n(buffer, static_cast<size_t>(frames) * static_cast<size_t>(std::max(1, channels_.load())), T{0});
        return frames;
    }
    if (!videoDecode_ || !visible_.load()) {
        advanceClock(frames);
        return 0;
    }
    const int sr = sampleRate_.load();
    const int ch = channels_.load();
    const bool smooth = decodeSmooth_.load();
    const double clipEnd = source_ && source_->duration() > 0 ? source_->duration() : INFINITY;
    const double endMedia = clipEndMediaTime();
    // One deadline serves the whole read, so repeated waits share kBlockWait between them.
    const auto deadline = std::chrono::steady_clock::now() + kBlockWait;
    int64_t filled = 0;
    {
        std::lock_guard st(stateMutex_);
        if (reverse_) {  // blocks are thrown away while reversed
            advanceClock(frames);
            return 0;
        }
        // Restarts a decode-ahead that rested on a full cache. Step mode asks for more only once
        // the cache is empty.
        if (smooth) kickDecodeLocked();
    }

    for (;;) {
        if (!currentData_ || currentReadMark_ >= currentData_->samplesCount()) {
            currentData_.reset();
            std::shared_ptr<QVAudioData> block;
            {
                // The wait below gives up stateMutex_ but keeps lock_: other reads and seeks queue
                // behind this one, while decode steps can still deliver.
                std::unique_lock st(stateMutex_);
                if (cache_.empty()) {
                    if (!smooth) kickDecodeLocked();
                    // After a seek (or in step mode) wait for a block while one can still come.
                    if (needAdjustPosition_ || !smooth)
                        stateChanged_.wait_until(st, deadline,
                                                 [&] { return !cache_.empty() || !decoding_ || stopping_; });
                }
                if (!cache_.empty()) block = cache_.front();
                if (block && needAdjustPosition_) {
                    const double ts = playTimeForVideoTime(block->timestamp());
                    const double te = playTimeForVideoTime(block->endTime());
                    const double c = seconds_if_valid(clock_);
                    const double e = c + static_cast<double>(frames) / sr;
                    // With the clock at 1.0 s, 480 frames at 48000 Hz span up to 1.01 s, so a
                    // block starting at 1.05 s is left for later. needAdjustPosition_ stays set,
                    // and the next read aligns again.
                    if (ts >= e) {  // the block starts after this read's span: stays cached
                        st.unlock();
                        advanceClock(frames);
                        return 0;
                    }
                    cache_.pop_front();
                    // Offsets into the block count media samples, so they are taken in media time.
                    const double mc = videoTimeForPlayTime(c);
                    if (ts >= c) {
                        needAdjustPosition_ = false;
                        // At 48000 Hz without a speed curve, a block starting at 1.01 s for a
                        // clock at 1.0 s sets filled to 480, so copying begins after that gap.
                        filled = std::clamp<int64_t>(std::llrint(sr * (block->timestamp() - mc)), 0, frames);
                        currentReadMark_ = 0;
                    } else if (te > c) {
                        needAdjustPosition_ = false;
                        // The opposite case: a block starting at 0.99 s for a clock at 1.0 s is
                        // entered at frame 480, skipping the sound before the clock.
                        currentReadMark_ = static_cast<int>(std::llrint(sr * (mc - block->timestamp())));
                    } else {
                        continue;  // a stale block: drop it and take the next
                    }
                } else if (block) {
                    cache_.pop_front();
                    currentReadMark_ = 0;
                }
            }
            if (!block) {
                // Empty: nothing cached.
                ++dataTolerance_;
                const bool atEnd = seconds_if_valid(clock_) >= clipEnd - 0.1;
                bool canCome;
                {
                    std::lock_guard st(stateMutex_);
                    canCome = decoding_ || !ended_;
                }
                // Smooth mode accepts a short read as soon as the cache is empty. Step mode tries
                // again until one of the other limits is met; dataTolerance_ carries over between
                // reads, and each block taken lowers it by one.
                if (atEnd || dataTolerance_ >= kToleranceLimit || smooth || !canCome
                    || std::chrono::steady_clock::now() >= deadline)
                    break;
                continue;
            }
            currentData_ = std::move(block);
            if (dataTolerance_ > 0) --dataTolerance_;
        }

        // Copy.
        const QVAudioData& b = *currentData_;
        int avail = b.samplesCount();
        // Only frames before the clip's end count: an end at 5.5 s in a block from 5.49 s leaves
        // 480 at 48000 Hz, and a block wholly past the end leaves 0. The condition also keeps an
        // infinite end out of the conversion to int.
        if (b.endTime() >= endMedia)
            avail = std::min(avail, std::max(0, static_cast<int>(std::rint(sr * (endMedia - b.timestamp())))));
        if (filled < frames && avail - currentReadMark_ > 0) {
            const int64_t n = std::min<int64_t>(frames - filled, avail - currentReadMark_);
            // Marks and counts are in frames; multiplied by ch they become positions in the
            // interleaved samples.
            copySamples(buffer + filled * ch, b.samples() + static_cast<int64_t>(currentReadMark_) * ch, n * ch);
            currentReadMark_ += static_cast<int>(n);
            filled += n;
        }
        if (filled >= frames) break;
        if (avail < b.samplesCount()) {
            qCDebug(lcDecode) << "not enough data left: the clip ends inside the block";
            // Marked as used up, so the next read moves on to another block.
            currentReadMark_ = b.samplesCount();
            break;
        }
    }
    advanceClock(frames);
    return std::min(filled, frames);
}

// The recursive lock_ is held over both calls, so no other thread can seek or read in between.
int64_t QVAudioSourceDecoder::readShortSamples(int16_t* buffer, int64_t frames, CMTime fromTime)
{
    std::lock_guard lock(lock_);
    if (videoDecode_ && visible_.load()) {
        seekTime(fromTime);
        return readShortSamples(buffer, frames);
    }
    advanceClock(frames);
    return 0;
}

// The array starts zeroed and comes back at full length, so gaps and a short tail are silence.
// Only a read that gave no frames yields an empty one.
template <class T>
QByteArray QVAudioSourceDecoder::readData(int64_t frames)
{
    if (frames <= 0) return {};
    QByteArray data(static_cast<qsizetype>(frames * channels_.load() * static_cast<int64_t>(sizeof(T))), '\0');
    if (readSamples(reinterpret_cast<T*>(data.data()), frames) > 0) return data;
    return {};
}

QByteArray QVAudioSourceDecoder::readShortData(int64_t frames) { return readData<int16_t>(frames); }

template <class T>
QByteArray QVAudioSourceDecoder::dataForTimeRange(const CMTimeRange& range)
{
    std::lock_guard lock(lock_);
    QByteArray out;
    const CMTime end = range.end();
    if (videoDecode_ && visible_.load()) {
        seekTime(range.start);
        const int sr = sampleRate_.load();
        // Rounding each edge, not the length, keeps adjoining ranges free of drift: at 44100 Hz
        // eight ranges of 1/32 s add up to 11025 frames, whereas eight rounded lengths of 1378
        // would give 11024.
        out = readData<T>(std::llrint(sr * seconds_if_valid(end)) - std::llrint(sr * seconds_if_valid(range.start)));
    }
    // Set to the exact end, not the rounded frame count, so a following range that starts there
    // equals the clock and reads on without a seek.
    clock_ = end;
    return out;
}

QByteArray QVAudioSourceDecoder::shortDataForTimeRange(const CMTimeRange& range)
{
    return dataForTimeRange<int16_t>(range);
}

QByteArray QVAudioSourceDecoder::floatDataForTimeRange(const CMTimeRange& range)
{
    return dataForTimeRange<float>(range);
}

QByteArray QVAudioSourceDecoder::shortDataToTime(CMTime t)
{
    std::lock_guard lock(lock_);
    QByteArray out;
    // Reads on from the clock without seeking; a time at or before it yields nothing.
    if (videoDecode_ && visible_.load() && CMTime::compare(t, clock_) > 0)
        out = readShortData(std::llrint(sampleRate_.load() * (seconds_if_valid(t) - seconds_if_valid(clock_))));
    clock_ = t;
    return out;
}

int64_t QVAudioSourceDecoder::sampleCountForRange(const CMTimeRange& range) const
{
    std::lock_guard lock(lock_);
    const double a = videoTimeForPlayTime(seconds_if_valid(range.start));
    const double b = videoTimeForPlayTime(seconds_if_valid(range.end()));
    // Media frames, so one play second at speed 2 counts 96000 at 48000 Hz.
    return std::llrint(sampleRate_.load() * (b - a));
}

// Walks the curve, spending play time segment by segment; before the first point media runs at
// normal speed. With trim 2 and points (1 s, x2) and (3 s, x0.5), play time 3 gives 1 + 2 + 0.5 =
// 3.5, plus the trim 5.5. The last point's speed holds without end.
double QVAudioSourceDecoder::videoTimeForPlayTime(double p) const
{
    std::lock_guard lock(lock_);
    if (speeds_.empty()) return trimTime_ + p;
    double media = std::min(speeds_[0].time, p);
    double rest = p - media;
    for (size_t i = 0; i < speeds_.size() && rest >= 0.0001; ++i) {
        // The floor of 0.01 keeps a zero or negative speed from breaking the division below; the
        // inverse mapping uses the same floor so that both agree.
        const double v = std::max(speeds_[i].value, 0.01);
        double seg;
        if (i + 1 < speeds_.size()) {
            seg = std::min(v * rest, speeds_[i + 1].time - speeds_[i].time);
            rest -= seg / v;
        } else {
            seg = v * rest;
            rest = 0;
        }
        media += seg;
    }
    return trimTime_ + media;
}

double QVAudioSourceDecoder::playTimeForVideoTime(double m) const
{
    std::lock_guard lock(lock_);
    const double x = m - trimTime_;
    if (speeds_.empty()) return x;
    double play = std::min(speeds_[0].time, x);
    for (size_t i = 0; i < speeds_.size() && x >= speeds_[i].time; ++i) {
        const double v = std::max(speeds_[i].value, 0.01);
        if (i + 1 < speeds_.size()) play += (std::min(x, speeds_[i + 1].time) - speeds_[i].time) / v;
        else play += (x - speeds_[i].time) / v;
    }
    return play;
}

// The last point at or before the time decides, which relies on points in ascending order; before
// the first one the speed is 1.
float QVAudioSourceDecoder::speedForVideoTime(float m) const
{
    std::lock_guard lock(lock_);
    if (speeds_.empty()) return 1.0f;
    const float d = static_cast<float>(m - trimTime_);
    float result = 1.0f;
    for (const QVSpeedPoint& pt : speeds_) {
        if (d < pt.time) break;
        result = static_cast<float>(std::max(pt.value, 0.01));
    }
    return result;
}

// Uses up play time as videoTimeForPlayTime() does and keeps the speed of the last segment
// entered. With points (1 s, x2) and (3 s, x0.5), play time 1.5 gives 2 and play time 3 gives 0.5.
float QVAudioSourceDecoder::speedForPlayTime(float p) const
{
    std::lock_guard lock(lock_);
    if (speeds_.empty() || p < speeds_[0].time) return 1.0f;
    double rest = p - speeds_[0].time;
    float result = static_cast<float>(std::max(speeds_[0].value, 0.01));
    for (size_t i = 0; i < speeds_.size() && rest >= 0.0001; ++i) {
        const double v = std::max(speeds_[i].value, 0.01);
        result = static_cast<float>(v);
        if (i + 1 < speeds_.size()) rest -= std::min(v * rest, speeds_[i + 1].time - speeds_[i].time) / v;
        else rest = 0;
    }
    return result;
}
