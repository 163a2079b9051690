/*
 * Opens a media file, picks pictures to match a play clock and turns the sound into 16-bit mono
 * chunks. The factory sets up the reader's outputs and the SoundTouch stretcher. Reading yields
 * nothing new until start() has put the reader into its Reading state, and a time range must be
 * set before that. Pictures are chosen by turning the play clock into a media time, while sound
 * looks up its speed by the buffer's own position; both use the sorted speeds_. One picture is
 * held in pixelFrame_ between calls and returned again while it is still due.
 */
#include "export/QVAssetDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QFileInfo>

#include <soundtouch/SoundTouch.h>

#include "av/AssetReader.h"
#include "av/MediaAsset.h"
#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"
#include "decode/QVAudioFrame.h"
#include "decode/QVPixelBufferFrame.h"
#include "decode/QVVideoGeneral.h"

namespace {

// Floor for speeds in the two time mappings, which divide by the speed: a point with value 0 would
// otherwise divide by zero.
constexpr double kMinSpeed = 0.01;

// Quarter turns also swap the sides in place: 1920x1080 at 90 degrees becomes 1080x1920 with code
// 3. An angle outside the four cases gives 0 and leaves the size alone.
int orientationForRotation(int clockwiseDegrees, QSizeF* size)
{
    switch (clockwiseDegrees) {
    case 0: return 1;
    case 180: return 2;
    case 90: size->transpose(); return 3;
    case 270: size->transpose(); return 4;
    default: return 0;
    }
}

} // namespace

QVAssetDecode::~QVAssetDecode()
{
    if (pixelFrame_) pixelFrame_->manualRelease();
}

std::shared_ptr<QVAssetDecode> QVAssetDecode::initWithFilePath(const QString& path, const QSizeF& outputSize,
                                                               long sampleRate, int audioFrameSize)
{
    if (path.isEmpty()) return nullptr;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("3gp") || extension == QLatin1String("ts")) return nullptr;
    QVResult<std::shared_ptr<AssetReader>> made = AssetReader::create(path);
    if (!made.ok() || !made.value()) return nullptr;

    std::shared_ptr<QVAssetDecode> d(new QVAssetDecode);
    d->filePath_ = path;
    d->reader_ = made.value();
    const MediaAsset& asset = *d->reader_->asset();
    d->duration_ = static_cast<float>(asset.duration());
    // Written as a negated comparison so that a NaN duration is refused too.
    if (!(d->duration_ >= 0.1f)) return nullptr;
    d->audioFrameSize_ = std::max(1, audioFrameSize);
    d->audioMerge_.setFrameSize(d->audioFrameSize_);
    d->audioMerge_.setSampleRate(static_cast<int>(sampleRate));
    d->sampleRate_ = sampleRate;

    if (const MediaTrack* video = asset.firstTrack(MediaType::Video)) {
        d->inputFPS_ = static_cast<float>(video->frameRate);
        d->outoutFPS_ = d->inputFPS_;
        QSizeF size = video->naturalSize;
        d->orientation_ = orientationForRotation(video->rotation, &size);
        d->videoSize_ = size;
        if (!QVVideoGeneral::isNormalSize(video->naturalSize)) return nullptr;
        QSizeF out = outputSize;
        if (out.width() == 0 && out.height() == 0) out = d->videoSize_;
        AssetReaderVideoSettings settings;
        settings.pixelFormat = kPixelFormat32BGRA;
        settings.width = static_cast<int>(std::lround(out.width()));
        settings.height = static_cast<int>(std::lround(out.height()));
        d->videoOutput_ = d->reader_->addVideoOutput(settings);
    }
    // Rates of 0 or below and rates above 44100 are decoded at 44100; 22050 stays 22050. The
    // reader's sound output and the stretcher must share this value, because samples pass from one
    // to the other unconverted.
    d->clampedRate_ = (sampleRate <= 0 || sampleRate > 44100) ? 44100 : static_cast<int>(sampleRate);
    if (asset.hasAudio()) {
        AssetReaderAudioSettings settings;
        settings.sampleRate = d->clampedRate_;
        settings.channels = 1;
        settings.sampleFormat = SampleFormat::Int16;
        d->audioOutput_ = d->reader_->addAudioOutput(settings);
    }
    d->stretcher_ = std::make_unique<soundtouch::SoundTouch>();
    d->stretcher_->setSampleRate(static_cast<unsigned>(d->clampedRate_));
    d->stretcher_->setChannels(1);
    d->stretcher_->setTempo(1.0);
    return d;
}

bool QVAssetDecode::isReading() const { return reader_ && reader_->status() == AssetReader::Status::Reading; }

void QVAssetDecode::setTimeRange(double start, double duration)
{
    // Once the reader has left Unknown the call is silently ignored, as is a second start().
    if (reader_ && reader_->status() == AssetReader::Status::Unknown) reader_->setTimeRange(start, duration);
}

void QVAssetDecode::setSeekTime(float seconds)
{
    // The length is what remains after the seek point: 4 in a 10 second file gives the range 4 to
    // 10.
    setTimeRange(seconds, static_cast<double>(duration_) - seconds);
}

void QVAssetDecode::start()
{
    if (reader_ && reader_->status() == AssetReader::Status::Unknown) reader_->startReading();
}

void QVAssetDecode::stop()
{
    if (isReading()) reader_->cancelReading();
}

void QVAssetDecode::setSpeeds(std::vector<SpeedPoint> points)
{
    // The mappings walk neighbouring points as segments, so the order matters. Of two points with
    // the same time the one given later wins, because the earlier one's segment has zero length.
    std::stable_sort(points.begin(), points.end(), [](const SpeedPoint& a, const SpeedPoint& b) { return a.time < b.time; });
    speeds_ = std::move(points);
}

double QVAssetDecode::rangeStart() const
{
    if (!reader_) return 0;
    const double s = reader_->timeRangeStart();
    return std::isfinite(s) ? s : 0;
}

// Walks the segments, spending play time p on media time; before the first point the speed is 1.
// With points (2 s, speed 2) and (6 s, speed 0.5), a range start of 0 and p = 5: 2 s pass at speed
// 1, the next 4 media seconds cost 2 s, and the last 1 s covers 0.5, giving 6.5.
double QVAssetDecode::videoTimeForPlayTime(double p) const
{
    const double start = rangeStart();
    if (speeds_.empty()) return start + p;
    double acc = 0;
    double rem = p;
    for (size_t i = 0; i < speeds_.size(); ++i) {
        if (i == 0) {
            const double c = std::min(speeds_[0].time, p);
            acc += c;
            rem -= c;
        }
        // Also ends the walk when p lies before the first point, since nothing remains then.
        if (rem < 0.0001) break;
        const double v = std::max(speeds_[i].value, kMinSpeed);
        if (i + 1 < speeds_.size()) {
            const double dv = std::min(v * rem, speeds_[i + 1].time - speeds_[i].time);
            acc += dv;
            rem -= dv / v;
        } else {
            acc += v * rem;
            rem = 0;
        }
    }
    return start + acc;
}

// The inverse walk: each media stretch is divided by its speed. With the points (2 s, speed 2) and
// (6 s, speed 0.5), 6.5 gives 2 + 4/2 + 0.5/0.5 = 5.
double QVAssetDecode::playTimeForVideoTime(double m) const
{
    const double v = m - rangeStart();
    if (speeds_.empty()) return v;
    double acc = 0;
    for (size_t i = 0; i < speeds_.size(); ++i) {
        if (i == 0) acc += std::min(speeds_[0].time, v);
        if (v < speeds_[i].time) break;
        const double speed = std::max(speeds_[i].value, kMinSpeed);
        if (i + 1 < speeds_.size())
            acc += (std::min(v, speeds_[i + 1].time) - speeds_[i].time) / speed;
        else
            acc += (v - speeds_[i].time) / speed;
    }
    return acc;
}

// Segments are half-open, so a time exactly on a point already has that point's speed. The last
// point's speed holds to the end.
float QVAssetDecode::fetchSpeedWithVideoTime(float t) const
{
    if (speeds_.empty() || t < speeds_.front().time) return 1.0f;
    for (size_t i = 0; i + 1 < speeds_.size(); ++i)
        if (speeds_[i].time <= t && t < speeds_[i + 1].time) return static_cast<float>(speeds_[i].value);
    return static_cast<float>(speeds_.back().value);
}

std::shared_ptr<QVPixelBufferFrame> QVAssetDecode::pixelBufferFrame(const std::shared_ptr<SampleBuffer>& buffer) const
{
    if (!buffer || !buffer->imageBuffer()) return nullptr;
    auto frame = std::make_shared<QVPixelBufferFrame>();
    frame->setOrientation(orientation_);
    frame->setSampleBuffer(buffer);
    frame->setPixelBuffer(buffer->imageBuffer());
    frame->setWidth(static_cast<float>(buffer->imageBuffer()->width()));
    frame->setHeight(static_cast<float>(buffer->imageBuffer()->height()));
    // Both positions start as media time. The paced reader later overwrites the position with the
    // play time and keeps the frame position for its comparisons.
    frame->setPosition(buffer->presentationTime());
    frame->setFramePosition(buffer->presentationTime());
    frame->setDuration(buffer->duration());
    return frame;
}

// Takes from the same output as the paced reader, so a picture fetched here is gone for that one.
// The held pixelFrame_ is not touched.
std::shared_ptr<QVPixelBufferFrame> QVAssetDecode::fetchPixelBuffer()
{
    if (!videoOutput_ || !isReading()) return nullptr;
    return pixelBufferFrame(videoOutput_->copyNextSampleBuffer());
}

std::shared_ptr<QVPixelBufferFrame> QVAssetDecode::readNextVideoDataAndIsFinished(bool* finished)
{
    if (finished) *finished = false;
    if (!videoOutput_ || !isReading()) {
        if (finished && reader_ && reader_->status() == AssetReader::Status::Completed) *finished = true;
        return pixelFrame_;
    }
    // Both sides of the comparisons below are floats. A picture at 0.1 s held as a double is
    // slightly less than 0.1f, so comparing it unconverted would skip a picture that is exactly
    // due.
    const float target = static_cast<float>(videoTimeForPlayTime(currentTime_));
    for (;;) {
        // With pictures at 0, 0.1 and 0.2 s and speed 1, a clock at 0.033 picks the one at 0.1,
        // which is returned again until the clock passes 0.1.
        if (pixelFrame_ && static_cast<float>(pixelFrame_->framePosition()) >= target) return pixelFrame_;
        if (pixelFrame_) pixelFrame_->manualRelease();
        pixelFrame_.reset();
        const std::shared_ptr<SampleBuffer> buffer = videoOutput_->copyNextSampleBuffer();
        if (!buffer) break;
        if (static_cast<float>(buffer->presentationTime()) >= target) {
            pixelFrame_ = pixelBufferFrame(buffer);
            if (pixelFrame_) pixelFrame_->setPosition(currentTime_);
            return pixelFrame_;
        }
    }
    // The video output has no more pictures: this decoder is done with them.
    if (finished) *finished = true;
    return pixelFrame_;
}

// An empty optional means there is nothing to read; an empty list means this buffer gave no sound
// but reading may go on. Callers must tell the two apart.
std::optional<AudioChunkList> QVAssetDecode::readNextAudioData()
{
    if (!audioOutput_ || !isReading()) return std::nullopt;
    const std::shared_ptr<SampleBuffer> buffer = audioOutput_->copyNextSampleBuffer();
    if (!buffer) return std::nullopt;
    const float pos = static_cast<float>(buffer->presentationTime());
    // A limit of 0 means no limit. The test uses the buffer's start, so a buffer that begins
    // before the limit and runs past it is still returned whole.
    if (audioLastPosition_ > 0 && pos > audioLastPosition_) {
        isStopDecode_ = true;
        return AudioChunkList{};
    }
    const float dur = static_cast<float>(buffer->duration());
    const int n = static_cast<int>(buffer->dataSize() / 2);
    const float speed = fetchSpeedWithVideoTime(pos);
    if (std::fabs(speed - audioSpeed_) > 0.1f) stretcher_->setTempo(speed);
    audioSpeed_ = speed;

    const auto* samples = reinterpret_cast<const int16_t*>(buffer->data());
    if (std::fabs(speed - 1.0f) < 0.01f) {
        auto frame = std::make_shared<QVAudioFrame>();
        frame->setType(1);
        frame->setSamples(QByteArray(reinterpret_cast<const char*>(samples), n * 2));
        // Taken after setSamples so that the pointer leads into the frame's own copy and not into
        // the reader's buffer, which this function lets go on return.
        frame->setData(const_cast<char*>(frame->samples().constData()));
        // Counted in samples, not bytes.
        frame->setDataLength(n);
        frame->setPosition(pos);
        frame->setFramePosition(pos);
        frame->setDuration(dur);
        frame->setIsAutoRelease(true);
        return AudioChunkList{frame};
    }
    std::vector<float> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) in[static_cast<size_t>(i)] = static_cast<float>(samples[i]) / 32768.0f;
    stretcher_->putSamples(in.data(), static_cast<unsigned>(n));
    // Slowing down yields more samples than went in, about 2n at speed 0.5, which would not fit
    // the n samples taken here. Slower speeds therefore hand the stretcher itself to the merger
    // below.
    if (speed > 0.8f) {
        std::vector<float> out(static_cast<size_t>(std::max(n, 1)));
        // May return fewer than n samples, even 0, since SoundTouch holds input back until it has
        // enough to process.
        const unsigned got = stretcher_->receiveSamples(out.data(), static_cast<unsigned>(n));
        // Room for at least one sample, because malloc(0) may return null and would look like a
        // failed allocation.
        auto* owned = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * std::max<size_t>(got, 1)));
        if (!owned) return AudioChunkList{};
        for (unsigned i = 0; i < got; ++i) {
            const float v = std::clamp(out[i], -1.0f, 1.0f) * 32767.0f;
            // The cast truncates, so half a step is added away from zero to round: 0.5 becomes
            // 16383.5, then 16384. The clamp keeps the largest result at 32767.
            owned[i] = static_cast<int16_t>(v < 0 ? v - 0.5f : v + 0.5f);
        }
        return AudioChunkList{AudioMerge::ownedChunk(owned, static_cast<int>(got), pos, dur)};
    }
    if (!dealMerge_) {
        dealMerge_ = std::make_unique<AudioMerge>();
        dealMerge_->setFrameSize(audioFrameSize_);
        dealMerge_->setSampleRate(static_cast<int>(sampleRate_));
    }
    return dealMerge_->processAudioDataSoundTouch(*stretcher_, n, pos / speed, dur);
}

// Gathers whole buffers until their durations reach maxTime, so the total can run over it, then
// has audioMerge_ recut them. The gathered chunks are released only after the merger has read
// them.
AudioChunkList QVAssetDecode::readNextAudioWithMaxTime(float maxTime)
{
    AudioChunkList collected;
    double sum = 0;
    while (sum < maxTime) {
        std::optional<AudioChunkList> next = readNextAudioData();
        if (!next) break;
        for (const auto& frame : *next) sum += frame->duration();
        collected += *next;
        // Past the last position every further buffer is dropped: stop asking.
        if (next->isEmpty() && isStopDecode_) break;
    }
    AudioChunkList out = audioMerge_.audioBytecontrolWithFrames(collected);
    for (const auto& frame : collected) AudioMerge::releaseChunk(*frame);
    return out;
}
