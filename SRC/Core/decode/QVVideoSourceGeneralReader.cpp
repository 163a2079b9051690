/*
 * Serves sound and picture buffers by time from one asset reader with two cursors. Setting the
 * path or leaving the time window builds a new reader, starts it and fills both cursors; otherwise
 * a request steps its own cursor forward. Both copy methods share one positioning routine under
 * one semaphore, and a restart asked for by either stream moves the other as well. The accessors
 * report the cursors as they stand, without reading further.
 */
#include "decode/QVVideoSourceGeneralReader.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "av/AssetReader.h"
#include "av/MediaAsset.h"
#include "av/SampleBuffer.h"
#include "foundation/Dispatch.h"

Q_LOGGING_CATEGORY(lcGeneralReader, "quellix.decode.generalreader")

namespace {

// One stream's position: the current buffer and the one after it, with their presentation times.
struct Cursor {
    // Null when the file lacks this stream; read() then gives null each time.
    std::shared_ptr<AssetReaderTrackOutput> output;
    std::shared_ptr<SampleBuffer> current;
    std::shared_ptr<SampleBuffer> next;
    double currentTime = 0;
    double endTime = QVVideoSourceGeneralReader::kNoNextBufferTime;
    double readFrom = 0;               // where the reader of this cursor started
    double lastRead = std::nan("");    // time of the last buffer it delivered

    void clear()
    {
        current.reset();
        next.reset();
        update();
    }
    void update()
    {
        currentTime = current ? current->presentationTime() : 0;
        // The end is the start of the next buffer, not a stored duration. Call this after each
        // change of current or next, since the window tests use these times.
        endTime = next ? next->presentationTime() : QVVideoSourceGeneralReader::kNoNextBufferTime;
    }
    std::shared_ptr<SampleBuffer> read()
    {
        auto b = output ? output->copyNextSampleBuffer() : nullptr;
        if (b) lastRead = b->presentationTime();
        return b;
    }
    // With no buffer left (the stream ended, or the reader started past its end), a request for a time the
    // stream has before that point restarts the reader instead of finding nothing until it moves away.
    bool exhaustedBefore(double requested) const
    {
        // Without a buffer currentTime is 0, so the window rule alone would accept requests from 0
        // to 5. In a 3 second file, a request for 9 reads from 8.99 and finds nothing; a later
        // request for 2 is below 8.99 and restarts the reader.
        if (current) return false;
        return requested < (std::isfinite(lastRead) ? lastRead : readFrom);
    }
};

long long millis(double seconds)
{
    return static_cast<long long>(seconds * 1000); // truncated toward zero
}

} // namespace

struct QVVideoSourceGeneralReader::Impl {
    QString filePath;
    std::shared_ptr<const MediaAsset> asset;
    std::shared_ptr<AssetReader> reader;
    Cursor audio;
    Cursor video;
    double preTime = 0;
    bool didFinishedInit = false;
    // One permit, not recursive: the reset and step methods run while it is held and must not wait
    // on it.
    DispatchSemaphore dataAccess{1};
};

namespace {

// The cursor's current buffer after positioning it at `seconds`: a restart of the reader outside the window,
// else `step` until the next buffer lies at or after the time.
template <class Step>
std::shared_ptr<SampleBuffer> bufferForTime(QVVideoSourceGeneralReader& r, DispatchSemaphore& access,
                                            const Cursor& c, double seconds, Step step)
{
    access.wait();
    if (QVVideoSourceGeneralReader::needsReset(seconds, c.currentTime) || c.exhaustedBefore(seconds)) {
        // Starts 10 ms early but not below zero: 8 reads from 7.99 and 0.005 from 0. No stepping
        // follows, so the result is whatever the reset left as current. The reset replaces the
        // cursor in place, which keeps the reference c valid.
        r.resetReaderFromTime(std::max(seconds, 0.01) - 0.01);
    } else {
        // With pictures at 0, 0.04 and 0.08, a request for 0.05 steps once, as 40 < 50, then stops
        // at 80 and returns the picture at 0.04. For sound the end equals the buffer's own start,
        // so stepping stops at the first start not before the time.
        const long long t = millis(seconds);
        while (c.current && millis(c.endTime) < t) step();
    }
    // The reference is taken before the signal, so another thread's step cannot swap the buffer
    // first.
    auto out = c.current;
    access.signal();
    return out;
}

} // namespace

QVVideoSourceGeneralReader::QVVideoSourceGeneralReader() : d_(std::make_unique<Impl>()) {}

QVVideoSourceGeneralReader::~QVVideoSourceGeneralReader()
{
    // A client may still hold the reader through reader(), so it is cancelled, not just released.
    if (d_->reader) d_->reader->cancelReading();
}

std::unique_ptr<QVVideoSourceGeneralReader> QVVideoSourceGeneralReader::generalReaderWithFilePath(const QString& path)
{
    std::unique_ptr<QVVideoSourceGeneralReader> r(new QVVideoSourceGeneralReader);
    r->setFilePath(path);
    if (!r->didFinishedInit()) return nullptr;
    return r;
}

bool QVVideoSourceGeneralReader::needsReset(double requested, double current)
{
    // With current at 2.0, requests from 2.0 to 7.0 step forward. Truncation hides tiny
    // differences: 2.0004 against a current of 2.0009 compares 2000 with 2000 and does not
    // restart.
    const long long r = millis(requested);
    const long long p = millis(current);
    const long long e = millis(current + kForwardWindowSeconds);
    return r < p || r > e;
}

const QString& QVVideoSourceGeneralReader::filePath() const
{
    return d_->filePath;
}

void QVVideoSourceGeneralReader::setFilePath(const QString& path)
{
    d_->filePath = path;
    // The result is not returned here; didFinishedInit() tells whether the path could be opened.
    resetReaderFromTime(0);
}

bool QVVideoSourceGeneralReader::resetReaderFromTime(double seconds)
{
    Impl& d = *d_;
    // The asset is reused while the path stays the same, so a seek rebuilds only the reader. A
    // failed load leaves it null, and the next reset tries again.
    if (!d.asset || d.asset->path() != d.filePath) {
        auto loaded = MediaAsset::load(d.filePath);
        d.asset = loaded.ok() ? loaded.value() : nullptr;
    }
    if (d.reader) d.reader->cancelReading();
    d.reader.reset();
    // Cleared before anything can fail, so a failed reset leaves no buffer of the old position
    // behind.
    d.audio = Cursor{};
    d.video = Cursor{};
    d.didFinishedInit = false;
    if (!d.asset) return false;
    d.reader = AssetReader::create(d.asset);
    // A file with pictures but no sound still serves its pictures: the pixel requests need a video output.
    d.audio.output = d.reader->addAudioOutput({44100, 2, SampleFormat::Int16});
    d.video.output = d.reader->addVideoOutput({kPixelFormat32BGRA, 0, 0});
    if (!d.audio.output && !d.video.output) return false;
    // The outputs and the range are set before reading starts; the cursors remember the start for
    // the exhausted test.
    d.reader->setTimeRange(std::max(0.0, seconds));
    d.audio.readFrom = d.video.readFrom = std::max(0.0, seconds);
    if (!d.reader->startReading()) {
        qCInfo(lcGeneralReader) << "cannot read" << d.filePath << d.reader->error().localizedDescription();
        return false;
    }
    decodeNextAudioFrame();
    decodeNextFrame(); // the first picture becomes next
    decodeNextFrame(); // ... then current
    // Only a failed reader counts as failure; whether any buffer arrived is not checked.
    d.didFinishedInit = d.reader->status() != AssetReader::Status::Failed;
    return d.didFinishedInit;
}

bool QVVideoSourceGeneralReader::didFinishedInit() const
{
    return d_->didFinishedInit;
}

void QVVideoSourceGeneralReader::decodeNextFrame()
{
    Cursor& c = d_->video;
    auto fresh = c.read();
    // At the end of the stream the last picture becomes current with no next, and its end becomes
    // kNoNextBufferTime; one more step leaves current null.
    c.current = std::move(c.next);
    c.next = std::move(fresh);
    c.update();
}

void QVVideoSourceGeneralReader::decodeNextAudioFrame()
{
    Cursor& c = d_->audio;
    auto fresh = c.read();
    // Sound has no lookahead: at the end, current and next become null together.
    c.current = fresh;
    c.next = std::move(fresh);
    c.update();
}

std::shared_ptr<SampleBuffer> QVVideoSourceGeneralReader::copyNextPixelBufferForTime(double seconds)
{
    return bufferForTime(*this, d_->dataAccess, d_->video, seconds, [this] { decodeNextFrame(); });
}

std::shared_ptr<SampleBuffer> QVVideoSourceGeneralReader::copyNextAudioBufferForTime(double seconds)
{
    return bufferForTime(*this, d_->dataAccess, d_->audio, seconds, [this] { decodeNextAudioFrame(); });
}

std::shared_ptr<SampleBuffer> QVVideoSourceGeneralReader::sampleBuffer() const
{
    return d_->audio.current;
}

std::shared_ptr<SampleBuffer> QVVideoSourceGeneralReader::nextSampleBuffer() const
{
    return d_->audio.next;
}

double QVVideoSourceGeneralReader::currentTime() const
{
    // Also 0 when there is no buffer, so check sampleBuffer() to tell the cases apart.
    return d_->audio.currentTime;
}

double QVVideoSourceGeneralReader::presentEndDuration() const
{
    return d_->audio.endTime;
}

std::shared_ptr<SampleBuffer> QVVideoSourceGeneralReader::videoSampleBuffer() const
{
    return d_->video.current;
}

std::shared_ptr<SampleBuffer> QVVideoSourceGeneralReader::nextVideoSampleBuffer() const
{
    return d_->video.next;
}

double QVVideoSourceGeneralReader::videoCurrentTime() const
{
    return d_->video.currentTime;
}

double QVVideoSourceGeneralReader::videoPresentEndDuration() const
{
    return d_->video.endTime;
}

double QVVideoSourceGeneralReader::preTime() const
{
    // A value kept for the client; resets leave it unchanged.
    return d_->preTime;
}

void QVVideoSourceGeneralReader::setPreTime(double t)
{
    d_->preTime = t;
}

std::shared_ptr<const MediaAsset> QVVideoSourceGeneralReader::asset() const
{
    return d_->asset;
}

std::shared_ptr<AssetReader> QVVideoSourceGeneralReader::reader() const
{
    return d_->reader;
}
