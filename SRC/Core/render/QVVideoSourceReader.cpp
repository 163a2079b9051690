#include "render/QVVideoSourceReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

#include <QFileInfo>

#include "av/BackwardPictureCache.h"
#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"
#include "values/DecodeFrame.h"
#include "decode/QVPixelBufferFrame.h"
#include "decode/QVVideoSourceGeneralReader.h"
#include "decode/VideoDecode.h"
#include "foundation/Dispatch.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSource.h"
#include "model/QVSpeedCurve.h"
#include "render/detail/ReaderSupport.h"
#include "render/detail/RenderLog.h"
#include "metal/QVMetalImageYUV2RGBFilter.h"

namespace {

// A reversed clip's first moment shows the picture just before the end of its span, not the one after it.
constexpr double kReverseEdge = 1e-3;
// The first picture is asked for this long after opening, on the main queue, when nobody asked before.
constexpr double kDeferredUpdateDelay = 0.3;
// Preview requests seek (coarsely) only on forward jumps of more than this many seconds.
constexpr double kPreviewSeekAhead = 3.0;
// Audio format the decoder is opened with (its sound side is not read by the reader).
constexpr int kDecodeChannels = 2;
constexpr int kDecodeSampleRate = 44100;
constexpr double kTimeTolerance = 1e-6;
// The look-ahead asks the decoder for the picture this far past the end of its present one.
constexpr double kNextPictureOffset = 1e-5;
// A display request that the decoder would seek back for (more than a frame interval behind the picture
// shown) and at most this far back is a step of backward play: its picture comes from the backward cache, and
// so do those of the later requests that go back, however far (slow pictures make long steps).
constexpr double kBackwardStepSeconds = 1.0;

int orientationForRotation(float rotation)
{
    const int r = ((static_cast<int>(rotation) % 360) + 360) % 360;
    switch (r) {
    case 90: return 3;
    case 180: return 2;
    case 270: return 4;
    default: return 1;
    }
}

float speedValue(const QVKeyFramesPoint& p)
{
    return std::max(static_cast<float>(p.value()), static_cast<float>(QVSpeedCurve::kMinimumSpeed));
}

gpu::YCbCrEncoding encodingOf(const DecodeFrame& f)
{
    gpu::YCbCrEncoding e;
    e.matrix = f.colorMatrix == ColorMatrix::BT601 ? gpu::YCbCrMatrix::BT601 : gpu::YCbCrMatrix::BT709;
    e.fullRange = f.fullRange;
    return e;
}

// Bytes a prepared 4:2:0 picture holds.
qint64 pictureBytes(const DecodeFrame& f)
{
    return qint64(f.width) * f.height + 2 * qint64((f.width + 1) / 2) * ((f.height + 1) / 2);
}

// Rows of `width` bytes from a plane `stride` bytes apart into a tight buffer.
void copyRows(const uint8_t* src, int stride, int width, int rows, QByteArray& dst)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(dst.data());
    for (int y = 0; y < rows; ++y) std::memcpy(out + size_t(y) * width, src + size_t(y) * stride, size_t(width));
}

} // namespace

// The decoder and what only the decode queue touches; shared by the reader and its queued steps.
struct QVVideoSourceReader::DecodeState {
    std::unique_ptr<VideoDecode> decoder;
    QByteArray luma, chromaB, chromaR;
    QSize preSize;
    double uploadedTime = -1; // start of the picture the input holds
    // The decoder's own present picture (media seconds): its start and where the next one begins; -1 when
    // unknown (after a seek that has not brought a picture yet). The look-ahead moves it past the picture
    // shown.
    double decoderTime = -1, decoderEnd = -1;
    // Look-ahead pictures in media-time order, each starting where the one before it ends; every one is a
    // record the decoder handed out and gets back through releaseFrame.
    std::deque<DecodeFrame> cache;
    qint64 cacheBytes = 0;
    uint64_t cacheEpoch = 0;
    // The look-ahead chain whose next step is queued; none when no step is.
    static constexpr uint64_t kNoStep = std::numeric_limits<uint64_t>::max();
    uint64_t queuedChain = kNoStep;
    // Backward play: the pictures before the needle, decoded a group at a time on the cache's own worker
    // (made on the first backward step, dropped on the first request after the picture shown).
    std::unique_ptr<BackwardPictureCache> backward;
    bool backwardFailed = false;
    // The decoder stands elsewhere than the picture shown (backward play used the cache): the next request
    // seeks.
    bool reseek = false;

    void notePicture(const DecodeFrame& f)
    {
        const double perFrame = decoder && decoder->frameRate > 0 ? 1.0 / decoder->frameRate : 0.0;
        decoderTime = f.time;
        decoderEnd = f.time + (f.duration > kTimeTolerance ? f.duration : perFrame);
    }
    void releaseCache()
    {
        for (DecodeFrame& f : cache)
            if (decoder) decoder->releaseFrame(f);
        cache.clear();
        cacheBytes = 0;
    }
    void close()
    {
        releaseCache();
        backward.reset();
        if (decoder) decoder->close();
        decoder.reset();
    }
    // The last holder may be a step that never ran close(): the prepared pictures still go back.
    ~DecodeState() { releaseCache(); }
};

// The clip's timing as read from the clip: trim start, constant speed, speed points, reverse playback.
struct QVVideoSourceReader::Timing {
    QVKeyFramesPointList speeds;
    double trimTime = 0;
    float speed = 1;
    double mediaSpan = 0; // media seconds a reversed clip covers
    bool isReverse = false;
};

// One request waiting for its step: the step (or teardown) signals `done`.
struct QVVideoSourceReader::PendingRequest {
    std::shared_ptr<DispatchSemaphore> done = std::make_shared<DispatchSemaphore>(0);
};

QVVideoSourceReader::QVVideoSourceReader() : specificVideoKey_(&specificVideoKey_) {}

QVVideoSourceReader::~QVVideoSourceReader()
{
    freeSource();
}

// ---- clip timing ----

std::shared_ptr<const QVVideoSourceReader::Timing> QVVideoSourceReader::timing() const
{
    std::scoped_lock lock(stateLock_);
    if (!timing_) return std::make_shared<const Timing>();
    return timing_;
}

void QVVideoSourceReader::setTiming(std::shared_ptr<const Timing> timing)
{
    std::scoped_lock lock(stateLock_);
    timing_ = std::move(timing);
}

namespace {
// Reverse playback holds only at constant speed 1: no points, or one point of value 1 within 0.01.
bool isConstantOne(const QVKeyFramesPointList& speeds)
{
    return speeds.isEmpty()
           || (speeds.size() == 1 && speeds.first()
               && std::fabs(static_cast<float>(speeds.first()->value()) - 1.0f) <= 0.01f);
}
} // namespace

namespace {
bool sameTiming(const QVKeyFramesPointList& a, const QVKeyFramesPointList& b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a[i] || !b[i]) return a[i] == b[i];
        if (a[i]->time() != b[i]->time() || a[i]->value() != b[i]->value()) return false;
    }
    return true;
}
} // namespace

bool QVVideoSourceReader::reloadClipTiming()
{
    auto clip = source();
    if (!clip) return false;
    auto t = std::make_shared<Timing>();
    t->trimTime = clip->trimLocation;
    const bool video = clip->sourceType == QVSource::kSourceTypeVideo;
    t->speed = video ? static_cast<float>(clip->speed) : 1.0f;
    t->mediaSpan = clip->duration;
    for (const QPointF& p : clip->speedPoints) {
        auto copy = QVKeyFramesPoint::create();
        copy->setTime(p.x());
        copy->setValue(p.y());
        t->speeds.append(copy);
    }
    // A clip without points runs at its constant speed from its start.
    if (t->speeds.isEmpty() && t->speed > 0 && std::fabs(t->speed - 1.0f) > 1e-6f) {
        auto point = QVKeyFramesPoint::create();
        point->setTime(0);
        point->setValue(t->speed);
        t->speeds.append(point);
    }
    t->isReverse = video && clip->isReverse && isConstantOne(t->speeds);
    const auto old = timing();
    const bool changed = old->trimTime != t->trimTime || old->speed != t->speed || old->mediaSpan != t->mediaSpan
                         || old->isReverse != t->isReverse || !sameTiming(old->speeds, t->speeds);
    setTiming(std::move(t));
    return changed;
}

QVKeyFramesPointList QVVideoSourceReader::speeds() const
{
    return timing()->speeds;
}

void QVVideoSourceReader::setSpeeds(const QVKeyFramesPointList& speeds)
{
    auto t = std::make_shared<Timing>(*timing());
    t->speeds = speeds;
    if (!isConstantOne(speeds)) t->isReverse = false;
    setTiming(std::move(t));
}

bool QVVideoSourceReader::isReverse() const
{
    return timing()->isReverse;
}

void QVVideoSourceReader::setIsReverse(bool reverse)
{
    auto t = std::make_shared<Timing>(*timing());
    t->isReverse = reverse;
    setTiming(std::move(t));
}

double QVVideoSourceReader::trimTime() const
{
    return timing()->trimTime;
}

float QVVideoSourceReader::speed() const
{
    return timing()->speed;
}

double QVVideoSourceReader::videoTimeForPlayTime(double playTime) const
{
    const auto t = timing();
    if (t->isReverse) return t->trimTime + std::max(0.0, t->mediaSpan - playTime - kReverseEdge);
    return QVSpeedCurve::videoTimeForPlayTime(t->speeds, t->trimTime, playTime);
}

double QVVideoSourceReader::playTimeForVideoTime(double videoTime) const
{
    const auto t = timing();
    if (t->isReverse) return std::max(0.0, t->mediaSpan - (videoTime - t->trimTime));
    return QVSpeedCurve::playTimeForVideoTime(t->speeds, t->trimTime, videoTime);
}

float QVVideoSourceReader::speedForVideoTime(double videoTime) const
{
    const auto t = timing();
    const double y = videoTime - t->trimTime;
    float v = 1;
    for (const auto& p : t->speeds) {
        if (p->time() > y) break;
        v = speedValue(*p);
    }
    return v;
}

float QVVideoSourceReader::speedForPlayTime(double playTime) const
{
    const auto t = timing();
    const auto& s = t->speeds;
    if (s.isEmpty() || playTime < s.first()->time()) return 1;
    double rest = playTime - s.first()->time();
    float v = 1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        v = speedValue(*s[i]);
        if (i + 1 == s.size()) break;
        const double span = std::max(0.0, s[i + 1]->time() - s[i]->time()) / v;
        if (rest < span) break;
        rest -= span;
    }
    return v;
}

// ---- decode queue ----

bool QVVideoSourceReader::onDecodeQueue() const
{
    return DispatchQueue::getSpecific(specificVideoKey_) != nullptr;
}

bool QVVideoSourceReader::runOnDecodeQueue(std::function<void()> block, const std::shared_ptr<DispatchSemaphore>& done)
{
    if (!decodeVideoQueue_) return false;
    if (onDecodeQueue()) {
        block();
        return true;
    }
    const double timeout = requestTimeout();
    if (!decodeVideoSemaphore_->wait(timeout)) return false;
    decodeVideoQueue_->async(std::move(block));
    decodeVideoSemaphore_->signal();
    return done->wait(timeout);
}

bool QVVideoSourceReader::syncRunDecodeVideoQueue(const std::function<void()>& block)
{
    if (!block) return true;
    auto done = std::make_shared<DispatchSemaphore>(0);
    return runOnDecodeQueue([block, done] {
        block();
        done->signal();
    }, done);
}

void QVVideoSourceReader::asyncRunDecodeVideoQueue(const std::function<void()>& block)
{
    if (!block || !decodeVideoQueue_) return;
    if (onDecodeQueue()) {
        block();
        return;
    }
    if (!decodeVideoSemaphore_->wait(requestTimeout())) {
        qCWarning(lcRender) << "video reader: decode queue hand-off timed out";
        return;
    }
    decodeVideoQueue_->async(block);
    decodeVideoSemaphore_->signal();
}

std::shared_ptr<QVVideoSourceReader::DecodeState> QVVideoSourceReader::decodeState() const
{
    std::scoped_lock lock(stateLock_);
    return decode_;
}

// ---- opening and teardown ----

void QVVideoSourceReader::setSourceSnapshot(std::shared_ptr<const QVClipSnapshot> clip)
{
    if (!clip) return;
    const auto old = source();
    if (!old || render_detail::expandedPath(old->filePath) != render_detail::expandedPath(clip->filePath)) {
        // Another file: opened anew, at the same clip time.
        const double t = currentTime();
        setSource(std::move(clip));
        setCurrentTime(t);
        return;
    }
    storeSource(std::move(clip));
    // An edit of the clip's timing makes the prepared pictures the wrong ones to walk on from.
    if (reloadClipTiming()) clearAllCacheFrames();
}

void QVVideoSourceReader::setSource(std::shared_ptr<const QVClipSnapshot> source)
{
    freeSource();
    QVSourceReader::setSource(source);
    willFree_ = false;
    videoTime_ = 0;
    decodeVideoEndTime_ = 0;
    pictureTime_ = -1;
    reloadClipTiming();
    {
        std::scoped_lock lock(generalReaderLock_);
        generalReader_.reset();
    }
    if (!source) return;
    path_ = render_detail::expandedPath(source->filePath);

    std::weak_ptr<QVVideoSourceReader> weak = std::static_pointer_cast<QVVideoSourceReader>(weak_from_this().lock());
    auto deferUpdate = [weak] {
        DispatchQueue::main()->after(kDeferredUpdateDelay, [weak] {
            if (auto self = weak.lock(); self && !self->willFree()) self->updateSource();
        });
    };
    if (!QFileInfo(path_).isFile()) {
        qCInfo(lcRender) << "video reader: no file at" << path_;
        deferUpdate();
        return;
    }

    if (!decodeVideoQueue_) {
        decodeVideoQueue_ = DispatchQueue::createSerial(QStringLiteral("videoFrameDecode"));
        decodeVideoQueue_->setSpecific(specificVideoKey_, std::make_shared<int>(1));
        decodeVideoSemaphore_ = std::make_shared<DispatchSemaphore>(1);
    }

    // Opened on the decode queue so that a file that never answers (a stalled mount, a pipe) cannot hold the
    // caller past the bound; an open that ends after the caller gave up is closed again there.
    struct Opening {
        std::shared_ptr<DecodeState> state = std::make_shared<DecodeState>();
        std::atomic<bool> abandoned{false};
        bool ok = false;
        double duration = 0;
        float rotation = 0;
        std::mutex lock;
    };
    auto opening = std::make_shared<Opening>();
    auto done = std::make_shared<DispatchSemaphore>(0);
    const QString path = path_;
    const int threads = decodeThreadLimit_.load();
    const bool finished = runOnDecodeQueue([opening, done, path, threads] {
        auto decoder = VideoDecode::create();
        decoder->useHardware = false;
        decoder->threadLimit = threads;
        bool ok = decoder->open(path, kDecodeChannels, kDecodeSampleRate) && !decoder->videoFailed;
        double duration = 0;
        if (ok) {
            duration = decoder->duration();
            if (duration <= 0) {
                auto counter = VideoDecode::create();
                counter->useHardware = false;
                if (counter->open(path, kDecodeChannels, kDecodeSampleRate)) duration = counter->countVideoFrames();
                counter->close();
            }
            ok = decoder->nextFrame();
        }
        std::scoped_lock lock(opening->lock);
        if (ok && !opening->abandoned) {
            opening->state->decoder = std::move(decoder);
            // The decoder's present picture: the first request for its time takes it without a step.
            DecodeFrame first = opening->state->decoder->currentFrame();
            if (first.width > 0 && first.height > 0) opening->state->notePicture(first);
            opening->state->decoder->releaseFrame(first);
            opening->ok = true;
            opening->duration = duration;
            opening->rotation = opening->state->decoder->rotation;
        } else {
            decoder->close();
        }
        done->signal();
    }, done);

    std::scoped_lock lock(opening->lock);
    if (!finished) {
        opening->abandoned = true;
        qCWarning(lcRender) << "video reader: opening" << path_ << "did not finish in" << requestTimeout() << "s";
        return;
    }
    if (!opening->ok) {
        qCWarning(lcRender) << "video reader: cannot decode" << path_;
        return;
    }
    setOrientation(orientationForRotation(opening->rotation));
    videoDuration_ = opening->duration;
    {
        std::scoped_lock s(stateLock_);
        decode_ = opening->state;
    }
    decoderOpen_ = true;
    deferUpdate();
}

void QVVideoSourceReader::freeSource()
{
    cancelAllCGImageGeneration();
    willFree_ = true;
    ++lookAheadChain_;
    ++cacheEpoch_;
    std::shared_ptr<DecodeState> state;
    std::shared_ptr<PendingRequest> pending;
    {
        std::scoped_lock lock(stateLock_);
        state = std::move(decode_);
        pending = std::move(inFlight_);
        decode_.reset();
        inFlight_.reset();
    }
    decoderOpen_ = false;
    cacheFrames_ = 0;
    // The waiting request ends now, with the picture as it is.
    if (pending) pending->done->signal();
    // Closed on the decode queue, after any step still running there; teardown never waits for a stalled
    // decode (the state stays alive until the close has run).
    if (state) asyncRunDecodeVideoQueue([state] { state->close(); });
}

bool QVVideoSourceReader::isVisiable() const
{
    return decoderOpen_.load();
}

// ---- positioning ----

void QVVideoSourceReader::setCurrentTime(double time)
{
    const double old = currentTime();
    const double t = clampedTime(source().get(), time);
    const double vt = videoTimeForPlayTime(t);
    const bool hasInput = localInput() != nullptr;
    const int status = readerStatus();
    bool restarted = false;
    if (hasInput && status != kReaderStatusPreview) {
        restarted = isReverse() ? (t >= duration() && std::fabs(old - duration()) > 0.01) : (t <= 0.01 && old > 0.01);
    }
    storeCurrentTime(t);
    auto state = decodeState();
    if (restarted && state && !isUpdating()) {
        const bool accurate = status != kReaderStatusPreview;
        auto done = std::make_shared<DispatchSemaphore>(0);
        std::weak_ptr<QVVideoSourceReader> weak = std::static_pointer_cast<QVVideoSourceReader>(weak_from_this().lock());
        runOnDecodeQueue([weak, state, vt, accurate, done] {
            auto self = weak.lock();
            if (self && !self->willFree() && state->decoder) {
                qCDebug(lcRender, "Seek[%d]:1", accurate ? 1 : 0);
                // Pictures prepared ahead belong to the place left behind.
                state->releaseCache();
                self->cacheFrames_ = 0;
                state->decoder->seek(vt, accurate);
                state->decoderTime = state->decoderEnd = -1;
                self->seeks_++;
                // The next request loads the picture of the new place.
                self->videoTime_ = vt;
                self->decodeVideoEndTime_ = vt;
                self->pictureTime_ = -1;
                state->uploadedTime = -1;
            }
            done->signal();
        }, done);
    }
    if (!hasInput && !isUpdating()) update();
}

void QVVideoSourceReader::updateSource()
{
    if (reloadClipTiming()) clearAllCacheFrames();
    if (!localInput() && !isUpdating()) update();
}

// ---- frame requests ----

void QVVideoSourceReader::updateWithComplention(const Complention& complention)
{
    exporting_ = false;
    request(readerStatus(), complention);
}

void QVVideoSourceReader::updateReviewWithComplention(const Complention& complention)
{
    setReaderStatus(kReaderStatusPreview);
    request(kReaderStatusPreview, complention);
    setReaderStatus(kReaderStatusDisplay);
}

void QVVideoSourceReader::updateEncoderWithComplention(const Complention& complention)
{
    exporting_ = true;
    setReaderStatus(kReaderStatusEncoder);
    request(kReaderStatusEncoder, complention);
    setReaderStatus(kReaderStatusDisplay);
}

void QVVideoSourceReader::answerOrBlank(const Complention& complention)
{
    if (!complention) return;
    if (localInput()) {
        answer(complention);
        return;
    }
    std::call_once(blankOnce_, [this] { blankInput_ = render_detail::transparentInput(renderSize()); });
    complention(blankInput_, nullptr);
}

void QVVideoSourceReader::request(int status, const Complention& complention)
{
    const double vt = videoTimeForPlayTime(currentTime());
    lastRequestTimedOut_ = false;
    if (localInput() && videoTime_ <= vt && vt < decodeVideoEndTime_) {
        answeredVideoTime_ = vt;
        answer(complention); // the last picture covers the time
        return;
    }
    auto state = decodeState();
    if (isUpdating() || !state || willFree()) {
        // A decode still running for an earlier request (one that outlasted its bound) holds the decoder:
        // the picture at hand is not the one of this time.
        if (isUpdating() && state && !willFree()) lastRequestTimedOut_ = true;
        answerOrBlank(complention);
        return;
    }
    const bool marks = !(status == kReaderStatusEncoder && !complention);
    auto pending = std::make_shared<PendingRequest>();
    {
        std::scoped_lock lock(stateLock_);
        inFlight_ = pending;
    }
    if (marks) isUpdating_ = true;
    // Teardown that began meanwhile did not see this request: end it here.
    if (willFree()) {
        {
            std::scoped_lock lock(stateLock_);
            if (inFlight_ == pending) inFlight_.reset();
        }
        if (marks) isUpdating_ = false;
        answerOrBlank(complention);
        return;
    }
    std::weak_ptr<QVVideoSourceReader> weak = std::static_pointer_cast<QVVideoSourceReader>(weak_from_this().lock());
    const double fps = this->fps();
    auto done = pending->done;
    const bool finished = runOnDecodeQueue([weak, state, vt, status, fps, marks, done] {
        if (auto self = weak.lock()) {
            if (!self->willFree() && state->decoder) {
                self->decoderStep(*state, vt, status, fps);
                self->answeredVideoTime_ = vt;
            }
            if (marks) self->isUpdating_ = false;
        }
        done->signal();
    }, done);
    if (!finished && !willFree()) {
        qCWarning(lcRender) << "video reader: picture for" << vt << "s not decoded in" << requestTimeout()
                            << "s; the previous one stands";
        lastRequestTimedOut_ = true;
    }
    {
        std::scoped_lock lock(stateLock_);
        if (inFlight_ == pending) inFlight_.reset();
    }
    answerOrBlank(complention);
}

void QVVideoSourceReader::decoderStep(DecodeState& state, double vt, int status, double fps)
{
    syncCacheEpoch(state);
    if (answerFromCache(state, vt)) return;
    if (!state.cache.empty()) {
        // A seek: the prepared pictures lie elsewhere.
        state.releaseCache();
        cacheFrames_ = 0;
    }
    VideoDecode& d = *state.decoder;
    const double interval = 1.0 / std::max(fps, 15.0);
    const double last = videoTime_;
    const bool preview = status == kReaderStatusPreview;
    if (status == kReaderStatusDisplay && backwardStep(state, vt, interval)) return;
    if ((preview && vt - last > kPreviewSeekAhead) || vt < last - interval) {
        state.reseek = false;
        qCDebug(lcRender, "Seek[%d]:2", preview ? 0 : 1);
        d.seek(vt, !preview);
        seeks_++;
    } else if (pictureTime_ >= 0 && !d.ticks().startsBy(pictureTime_, vt) && localInput()) {
        // Less than a frame interval behind: the picture shown is the nearest one at hand.
        return;
    } else if (state.reseek) {
        // Backward play left the decoder elsewhere.
        state.reseek = false;
        qCDebug(lcRender, "Seek[%d]:5", preview ? 0 : 1);
        d.seek(vt, !preview);
        seeks_++;
    } else if (state.decoderTime >= 0 && !d.ticks().startsBy(state.decoderTime, vt)) {
        // The look-ahead took the decoder past the time on pictures that were dropped.
        qCDebug(lcRender, "Seek[%d]:3", preview ? 0 : 1);
        d.seek(vt, !preview);
        seeks_++;
    } else if (preview) {
        if (state.decoderTime < 0 || d.ticks().startsBy(state.decoderEnd, vt)) d.nextFrame();
    } else if (d.seekIsCheaper(vt)) {
        // Far ahead (past the next key frame): a seek decodes less than walking on.
        qCDebug(lcRender, "Seek[1]:4");
        d.seekVideo(vt, true);
        seeks_++;
    } else {
        d.frameAtTime(vt);
    }
    decodedFrames_ = d.decodedFrameCount();

    DecodeFrame frame = d.currentFrame();
    if (frame.width > 0 && frame.height > 0) {
        state.notePicture(frame);
        showFrame(state, frame, vt);
    } else {
        state.decoderTime = state.decoderEnd = -1;
    }
    d.releaseFrame(frame);
    noteContentEnd(state);
}

void QVVideoSourceReader::noteContentEnd(const DecodeState& state)
{
    if (state.decoder->videoEnded() && state.decoderEnd >= 0) contentEnd_ = state.decoderEnd;
}

bool QVVideoSourceReader::backwardStep(DecodeState& state, double vt, double interval)
{
    const double shown = pictureTime_.load();
    if (shown < 0 || !localInput() || vt >= shown - kTimeTolerance) {
        if (state.backward) {
            state.backward.reset(); // forwards again: its memory goes back
            state.reseek = true;
        }
        return false;
    }
    // Less than a frame interval behind, the picture shown stands; a jump far back is a seek of the decoder
    // unless backward play goes on.
    if (vt >= videoTime_.load() - interval) return false;
    if (!state.backward && vt <= shown - kBackwardStepSeconds) return false;
    if (!state.backward && !state.backwardFailed) {
        auto opened = BackwardPictureCache::open(path_, BackwardPictureCache::TimeOrigin::VideoStream);
        if (opened) {
            state.backward = std::move(opened).value();
            seeks_++; // its decoding starts at a place of its own
        } else {
            qCWarning(lcRender) << "video reader: no backward cache for" << path_
                                << opened.error().localizedDescription();
            state.backwardFailed = true;
        }
    }
    if (!state.backward) return false;
    const auto picture = state.backward->pictureAt(vt, requestTimeout());
    if (!picture) {
        lastRequestTimedOut_ = true; // the picture shown stays, not the one of this time
        return true;
    }
    DecodeFrame frame;
    frame.type = DecodeFrameType::YUV420;
    frame.width = picture->width;
    frame.height = picture->height;
    frame.plane0 = const_cast<uint8_t*>(picture->planes[0]);
    frame.plane1 = const_cast<uint8_t*>(picture->planes[1]);
    frame.plane2 = const_cast<uint8_t*>(picture->planes[2]);
    frame.lineSize0 = picture->strides[0];
    frame.lineSize1 = picture->strides[1];
    frame.lineSize2 = picture->strides[2];
    frame.startTime = frame.time = picture->time;
    frame.duration = picture->duration;
    frame.rotation = state.decoder->rotation;
    frame.colorMatrix = picture->matrix;
    frame.fullRange = picture->fullRange;
    frame.ownsMemory = false;
    showFrame(state, frame, vt);
    // The decoder did not move: the look-ahead stays off, and a request that is no backward step seeks.
    state.decoderTime = state.decoderEnd = -1;
    state.reseek = true;
    return true;
}

bool QVVideoSourceReader::answerFromCache(DecodeState& state, double vt)
{
    auto& cache = state.cache;
    const StreamTicks& ticks = state.decoder->ticks();
    if (cache.empty() || !ticks.startsBy(cache.front().time, vt)) return false;
    // The last prepared picture that starts at or before vt; it lasts until the next one starts.
    size_t i = 0;
    while (i + 1 < cache.size() && ticks.startsBy(cache[i + 1].time, vt)) ++i;
    if (i + 1 == cache.size()) {
        const double perFrame = state.decoder->frameRate > 0 ? 1.0 / state.decoder->frameRate : 0.0;
        if (ticks.startsBy(cache[i].time + std::max(cache[i].duration, perFrame), vt)) return false;
    }
    for (size_t k = 0; k < i; ++k) {
        state.cacheBytes -= pictureBytes(cache.front());
        state.decoder->releaseFrame(cache.front());
        cache.pop_front();
    }
    DecodeFrame frame = cache.front();
    cache.pop_front();
    state.cacheBytes -= pictureBytes(frame);
    cacheFrames_ = int(cache.size());
    showFrame(state, frame, vt);
    state.decoder->releaseFrame(frame);
    cacheHits_++;
    return true;
}

void QVVideoSourceReader::showFrame(DecodeState& state, const DecodeFrame& frame, double vt)
{
    const int o = orientationForRotation(frame.rotation);
    if (o != orientation()) setOrientation(o);
    videoTime_ = std::min(vt, frame.time);
    const double rate = state.decoder->frameRate;
    const double perFrame = rate > 0 ? 1.0 / rate : 0.0;
    // Valid up to the earliest time that counts as the next picture's.
    decodeVideoEndTime_ = state.decoder->ticks().earliestAt(frame.time + std::max(frame.duration, perFrame));
    pictureTime_ = frame.time;
    if (!localInput() || std::fabs(frame.time - state.uploadedTime) > kTimeTolerance) uploadFrame(state, frame);
}

void QVVideoSourceReader::uploadFrame(DecodeState& state, const DecodeFrame& f)
{
    if (f.type != DecodeFrameType::YUV420 || !f.plane0 || !f.plane1 || !f.plane2) return; // the old picture stays
    const int w = f.width, h = f.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    auto input = localInput();
    if (!input) input = QVMetalImageInput::create();
    // The decoder's own planes are read where they are, held for as long as the textures live.
    if (auto held = VideoDecode::holdPictureMemory(f)) {
        uint8_t* const planes[3] = {f.plane0, f.plane1, f.plane2};
        const int strides[3] = {f.lineSize0, f.lineSize1, f.lineSize2};
        if (input->loadPlanesNoCopy(w, h, planes, strides, std::move(held), encodingOf(f))) {
            if (!localInput()) setLocalInput(input);
            state.uploadedTime = f.time;
            attachConverter();
            return;
        }
    }
    QByteArray y, u, v;
    if (f.lineSize0 == w && f.lineSize1 == cw && f.lineSize2 == cw) {
        // Tight planes go to the texture as they are.
        y = QByteArray::fromRawData(reinterpret_cast<const char*>(f.plane0), qsizetype(w) * h);
        u = QByteArray::fromRawData(reinterpret_cast<const char*>(f.plane1), qsizetype(cw) * ch);
        v = QByteArray::fromRawData(reinterpret_cast<const char*>(f.plane2), qsizetype(cw) * ch);
    } else {
        if (state.preSize != QSize(w, h)) {
            state.luma = QByteArray(qsizetype(w) * h, '\0');
            state.chromaB = QByteArray(qsizetype(cw) * ch, '\0');
            state.chromaR = QByteArray(qsizetype(cw) * ch, '\0');
            state.preSize = QSize(w, h);
        }
        copyRows(f.plane0, f.lineSize0, w, h, state.luma);
        copyRows(f.plane1, f.lineSize1, cw, ch, state.chromaB);
        copyRows(f.plane2, f.lineSize2, cw, ch, state.chromaR);
        y = state.luma;
        u = state.chromaB;
        v = state.chromaR;
    }
    input->loadTextureTextureSize(QSizeF(w, h), y, u, v, encodingOf(f));
    if (!input->didInit()) return;
    if (!localInput()) setLocalInput(input);
    state.uploadedTime = f.time;
    if (input->isYUVTexture()) {
        attachConverter();
    } else {
        setLocalOutput(nullptr);
    }
}

void QVVideoSourceReader::attachConverter()
{
    auto input = localInput();
    auto output = localOutput();
    if (!output) {
        output = QVMetalImageYUV2RGBFilter::create();
        if (!output) return;
        setLocalOutput(output);
    }
    const auto targets = input->targets();
    if (targets.size() == 1 && targets.front() == output) return;
    input->removeAllTargets();
    input->addTarget(output, 0);
}

// ---- look-ahead

void QVVideoSourceReader::syncCacheEpoch(DecodeState& state)
{
    const uint64_t epoch = cacheEpoch_.load();
    if (state.cacheEpoch == epoch) return;
    state.releaseCache();
    state.cacheEpoch = epoch;
    cacheFrames_ = 0;
}

void QVVideoSourceReader::preDecodeNextFrame()
{
    auto state = decodeState();
    if (!state || willFree() || isReverse()) return;
    // Nothing is prepared past the clip's end on the timeline nor past the media.
    const double limit = clampedTime(source().get(), std::numeric_limits<double>::max());
    lookAheadLimit_ = duration() > 0 ? std::min(duration(), limit) : limit;
    const uint64_t chain = lookAheadChain_.load();
    preDecodingChain_ = chain;
    std::weak_ptr<QVVideoSourceReader> weak = std::static_pointer_cast<QVVideoSourceReader>(weak_from_this().lock());
    asyncRunDecodeVideoQueue([weak, state, chain] {
        auto self = weak.lock();
        if (!self || self->willFree()) return;
        self->syncCacheEpoch(*state);
        self->queueLookAheadStep(*state, state, chain);
    });
}

void QVVideoSourceReader::cancelPreDecode()
{
    ++lookAheadChain_;
}

void QVVideoSourceReader::clearAllCacheFrames()
{
    ++cacheEpoch_;
    cancelPreDecode();
    auto state = decodeState();
    if (!state) return;
    std::weak_ptr<QVVideoSourceReader> weak = std::static_pointer_cast<QVVideoSourceReader>(weak_from_this().lock());
    // The pictures are out of use at once (the epoch no longer matches); their memory goes back on the queue
    // that owns them.
    asyncRunDecodeVideoQueue([weak, state] {
        if (auto self = weak.lock()) self->syncCacheEpoch(*state);
    });
}

void QVVideoSourceReader::queueLookAheadStep(DecodeState& state, const std::shared_ptr<DecodeState>& shared,
                                             uint64_t chain)
{
    if (chain != lookAheadChain_.load() || state.queuedChain == chain || !decodeVideoQueue_) return;
    state.queuedChain = chain;
    preDecodingChain_ = chain;
    std::weak_ptr<QVVideoSourceReader> weak = std::static_pointer_cast<QVVideoSourceReader>(weak_from_this().lock());
    // Straight onto the queue: each step is an item of its own, so a request waits for one picture at most.
    decodeVideoQueue_->async([weak, shared, chain] {
        if (auto self = weak.lock()) self->lookAheadStep(shared, chain);
    });
}

void QVVideoSourceReader::lookAheadStep(const std::shared_ptr<DecodeState>& shared, uint64_t chain)
{
    DecodeState& state = *shared;
    if (state.queuedChain == chain) state.queuedChain = DecodeState::kNoStep;
    const auto live = [&] { return chain == lookAheadChain_.load() && !willFree() && state.decoder; };
    const auto stop = [&] {
        uint64_t running = chain;
        preDecodingChain_.compare_exchange_strong(running, DecodeState::kNoStep);
    };
    if (!live()) return stop();
    syncCacheEpoch(state);
    const qint64 next = state.cache.empty() ? 0 : pictureBytes(state.cache.back());
    const int most = exporting_.load() ? kMaxEncoderCacheFrames : kMaxCacheFrames;
    if (int(state.cache.size()) >= most || state.cacheBytes + next > kMaxCacheBytes
        || state.decoderEnd < 0 || isReverse())
        return stop();
    // The decoder ran ahead on pictures that were dropped: walking on from there would prepare pictures that
    // nobody asks for next. The next request seeks, and the look-ahead goes on from its picture.
    if (state.cache.empty() && pictureTime_.load() >= 0 && state.decoderTime > pictureTime_.load() + kTimeTolerance)
        return stop();
    const double target = state.decoderEnd + kNextPictureOffset;
    if (playTimeForVideoTime(target) > lookAheadLimit_.load() + kTimeTolerance) return stop();

    VideoDecode& d = *state.decoder;
    d.frameAtTime(target);
    decodedFrames_ = d.decodedFrameCount();
    DecodeFrame frame = d.currentFrame();
    const bool advanced = frame.width > 0 && frame.height > 0 && frame.time > state.decoderTime + kTimeTolerance;
    if (advanced) state.notePicture(frame);
    noteContentEnd(state);
    // At the end of the file, or stopped or dropped while decoding: the decoder stands where it is noted.
    if (!advanced || !live() || cacheEpoch_.load() != state.cacheEpoch) {
        d.releaseFrame(frame);
        return stop();
    }
    state.cacheBytes += pictureBytes(frame);
    state.cache.push_back(frame);
    cacheFrames_ = int(state.cache.size());
    queueLookAheadStep(state, shared, chain);
}

std::shared_ptr<QVPixelBufferFrame> QVVideoSourceReader::decodeForTime(double mediaTime)
{
    std::scoped_lock lock(generalReaderLock_);
    if (!generalReader_) {
        if (path_.isEmpty()) return nullptr;
        generalReader_ = QVVideoSourceGeneralReader::generalReaderWithFilePath(path_);
        if (!generalReader_) return nullptr;
    }
    const auto sample = generalReader_->copyNextPixelBufferForTime(mediaTime);
    if (!sample || !sample->imageBuffer()) return nullptr;
    const auto& image = sample->imageBuffer();
    auto frame = std::make_shared<QVPixelBufferFrame>();
    frame->setWidth(float(image->width()));
    frame->setHeight(float(image->height()));
    frame->setSampleBuffer(sample);
    frame->setPixelBuffer(image);
    frame->setPosition(sample->presentationTime());
    frame->setFramePosition(sample->presentationTime());
    return frame;
}
