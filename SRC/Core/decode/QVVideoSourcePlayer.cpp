/*
 * Wraps one muted MediaPlayer and puts its seeks behind a semaphore with a single slot, the seek
 * lock. The factories apply the acceptance rule or take a ready player, then fill Impl; getters
 * and transport calls go straight to the wrapped player. A seek with a completion takes the lock
 * in asyncSeek, and whichever of innerCompletion and cancelPendingSeeks clears isAsyncSeeking
 * gives it back. A seek without one holds it just for the call. The mutex covers the flag, the
 * stored completion and the serial, and is not held while waiting for the lock or running a
 * completion.
 */
#include "decode/QVVideoSourcePlayer.h"

#include <cmath>
#include <mutex>

#include <QFileInfo>
#include <QLoggingCategory>

#include "av/MediaAsset.h"
#include "foundation/Dispatch.h"

Q_LOGGING_CATEGORY(lcSourcePlayer, "quellix.decode.sourceplayer")

namespace {

// Packs four characters with the first in the top byte, so "avc1" gives 0x61766331. The array size
// of 5 counts the terminator, so a literal of another length does not compile.
constexpr uint32_t code(const char (&t)[5])
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8)
           | uint32_t(uint8_t(t[3]));
}

constexpr uint32_t kSupportedCodes[] = {
    // ProRes
    code("apch"), code("apcn"), code("apco"), code("apcs"), code("ap4h"), code("ap4x"), code("aprh"), code("aprn"),
    // H.264 and HEVC
    code("avc1"), code("hvc1"), code("dvh1"), code("dish"), code("deph"),
    // DV
    code("dvc "), code("dvcp"), code("dvpp"), code("dv5n"), code("dv5p"), code("dvh2"), code("dvh3"), code("dvh5"),
    code("dvh6"), code("dvhp"), code("dvhq"),
    // MPEG
    code("mp1v"), code("mp2v"), code("mp4v"), code("muxa"),
    // others
    code("h263"), code("jpeg"), code("dmb1"), code("cvid"), code("SVQ1"), code("SVQ3"), code("vp09"),
};

// The trailing space belongs to the code.
constexpr uint32_t kAnimationCode = code("rle ");

// The acceptance rule; the asset it read is handed back to spare a second probe.
bool accept(const QString& path, std::shared_ptr<const MediaAsset>* assetOut)
{
    if (path.isEmpty()) return false;
    static const QStringList refused = {QStringLiteral("vob"), QStringLiteral("3gp"), QStringLiteral("avi"),
                                        QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("ts")};
    // Tested on the name alone, before the file is opened; "clip.old.TS" is refused as ts.
    if (refused.contains(QFileInfo(path).suffix().toLower())) return false;
    auto asset = MediaAsset::load(path);
    if (!asset.ok()) return false;
    const double d = asset.value()->duration();
    // NaN and infinity are refused here along with zero and negative lengths.
    if (!(std::isfinite(d) && d > 0)) return false;
    if (assetOut) *assetOut = asset.value();
    return true;
}

} // namespace

struct QVVideoSourcePlayer::Impl {
    std::shared_ptr<MediaPlayer> player;
    // Set by playerWithPlayerItem; player then holds the same object with a strong reference.
    std::weak_ptr<MediaPlayer> item;
    // Null when a wrapped player's file could not be loaded; videoSize and orientation then fall
    // back to an empty size and 1.
    std::shared_ptr<const MediaAsset> asset; // the file's facts, read when the player was made
    bool appleSupport = false;
    DispatchSemaphore seekAccess{1};
    std::shared_ptr<DispatchQueue> completionQueue = DispatchQueue::createSerial(QStringLiteral("QVVideoSourcePlayer.seek"));

    mutable std::mutex mutex;
    // Guarded by mutex:
    bool isAsyncSeeking = false;
    SeekCompletion seekComplention;
    uint64_t seekSerial = 0; // which seek with completion holds the lock
};

QVVideoSourcePlayer::QVVideoSourcePlayer() : d_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
QVVideoSourcePlayer::~QVVideoSourcePlayer() = default;

bool QVVideoSourcePlayer::supportFile(const QString& path)
{
    return accept(path, nullptr);
}

bool QVVideoSourcePlayer::getAppleFormatSupportWithCode(uint32_t c)
{
    for (uint32_t s : kSupportedCodes)
        if (s == c) return true;
    return false;
}

std::shared_ptr<QVVideoSourcePlayer> QVVideoSourcePlayer::playerWithURL(const QUrl& url)
{
    // Only local files: a link would make the demuxer reach out to the network.
    if (!url.isLocalFile() && !url.scheme().isEmpty()) {
        qCInfo(lcSourcePlayer) << "not a local file:" << url.scheme();
        return nullptr;
    }
    // A URL without a scheme, such as plain /clips/a.mov, is not a local file to Qt, so its path
    // part is used, or the whole text when that part is empty.
    const QString path = url.isLocalFile() ? url.toLocalFile() : (url.path().isEmpty() ? url.toString() : url.path());
    std::shared_ptr<const MediaAsset> asset;
    if (!accept(path, &asset)) return nullptr;
    const MediaTrack* video = asset->firstTrack(MediaType::Video);
    // Without a video track the code is 0, which matches no table entry: a file with sound alone
    // is still taken, with appleSupport false.
    const uint32_t c = video ? video->codecType : 0;
    if (c == kAnimationCode) return nullptr;
    // The constructor is private, so make_shared cannot reach it. The object must be owned by a
    // shared_ptr, as asyncSeek calls shared_from_this.
    std::shared_ptr<QVVideoSourcePlayer> p(new QVVideoSourcePlayer);
    MediaPlayer::Options options;
    options.muted = true;
    options.volume = 0.0f;
    p->d_->player = MediaPlayer::create(path, options);
    p->d_->asset = std::move(asset);
    p->d_->appleSupport = getAppleFormatSupportWithCode(c);
    return p;
}

std::shared_ptr<QVVideoSourcePlayer> QVVideoSourcePlayer::playerWithPlayerItem(const std::shared_ptr<MediaPlayer>& item)
{
    if (!item) return nullptr;
    std::shared_ptr<QVVideoSourcePlayer> p(new QVVideoSourcePlayer);
    p->d_->player = item;
    p->d_->item = item;
    item->setMuted(true);
    item->setVolume(0.0f);
    auto asset = MediaAsset::load(item->path());
    // A failed load does not fail the wrapper; asset stays null.
    if (asset.ok()) p->d_->asset = asset.value();
    return p;
}

const std::shared_ptr<MediaPlayer>& QVVideoSourcePlayer::player() const
{
    return d_->player;
}

std::shared_ptr<MediaPlayer> QVVideoSourcePlayer::playerItem() const
{
    return d_->item.lock();
}

bool QVVideoSourcePlayer::isAsyncSeeking() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->isAsyncSeeking;
}

bool QVVideoSourcePlayer::isAppleSupportDecoder() const
{
    return d_->appleSupport;
}

MediaPlayer::Status QVVideoSourcePlayer::status() const
{
    return d_->player->status();
}

QVError QVVideoSourcePlayer::error() const
{
    return d_->player->error();
}

QSizeF QVVideoSourcePlayer::videoSize() const
{
    return d_->asset ? d_->asset->naturalSize() : QSizeF(0, 0);
}

int QVVideoSourcePlayer::orientation() const
{
    // The track's transform turns the picture clockwise by its rotation (0 without a video track).
    switch (d_->asset ? d_->asset->rotation() : 0) {
    case 0: return 1;
    case 90: return 3;
    case 180: return 2;
    case 270: return 4;
    default: return 0;
    }
}

float QVVideoSourcePlayer::rate() const
{
    return d_->player->rate();
}

void QVVideoSourcePlayer::setRate(float rate)
{
    d_->player->setRate(rate);
}

void QVVideoSourcePlayer::play()
{
    d_->player->play();
}

void QVVideoSourcePlayer::pause()
{
    d_->player->pause();
}

void QVVideoSourcePlayer::playImmediatelyAtRate(float rate)
{
    d_->player->playImmediatelyAtRate(rate);
}

double QVVideoSourcePlayer::currentTime() const
{
    return d_->player ? d_->player->currentTime() : 0.0;
}

void QVVideoSourcePlayer::cancelPendingPrerolls()
{
    // The player prerolls nothing beyond its bounded queues; there is nothing to cancel.
}

void QVVideoSourcePlayer::seekToTime(double time)
{
    seekToTime(time, MediaPlayer::kInfiniteTolerance, MediaPlayer::kInfiniteTolerance);
}

void QVVideoSourcePlayer::seekToTime(double time, double toleranceBefore, double toleranceAfter)
{
    // Blocks the caller while a seek with a completion is in flight, until that seek reports or is
    // cancelled.
    d_->seekAccess.wait();
    d_->player->seekToTime(time, toleranceBefore, toleranceAfter);
    d_->seekAccess.signal();
}

void QVVideoSourcePlayer::seekToTime(double time, SeekCompletion completion)
{
    seekToTime(time, MediaPlayer::kInfiniteTolerance, MediaPlayer::kInfiniteTolerance, std::move(completion));
}

void QVVideoSourcePlayer::seekToTime(double time, double toleranceBefore, double toleranceAfter,
                                     SeekCompletion completion)
{
    if (status() != MediaPlayer::Status::ReadyToPlay) {
        // Runs on the calling thread, before this method returns and without taking the seek lock.
        if (completion) completion(false);
        return;
    }
    asyncSeek(time, toleranceBefore, toleranceAfter, std::move(completion), false);
}

void QVVideoSourcePlayer::seekToDate(const QDateTime&)
{
    // Waits for a seek in flight to end, then gives the lock straight back.
    d_->seekAccess.wait();
    d_->seekAccess.signal();
}

void QVVideoSourcePlayer::seekToDate(const QDateTime&, SeekCompletion completion)
{
    // The zeros go unused, because byDate bypasses the player.
    asyncSeek(0, 0, 0, std::move(completion), true);
}

void QVVideoSourcePlayer::asyncSeek(double time, double before, double after, SeekCompletion completion, bool byDate)
{
    // Waits before taking the mutex: innerCompletion needs the mutex to release this lock, so
    // waiting with it held would deadlock.
    d_->seekAccess.wait();
    uint64_t serial = 0;
    {
        std::scoped_lock lock(d_->mutex);
        // If seek 1 is cancelled and seek 2 starts, a late report of seek 1 still carries serial
        // 1, differs from seekSerial 2, and cannot release seek 2's lock.
        serial = ++d_->seekSerial;
        d_->isAsyncSeeking = true;
        d_->seekComplention = std::move(completion);
    }
    // The inner completion keeps this player alive until it has run.
    auto self = shared_from_this();
    auto inner = [self, serial](bool finished) { self->innerCompletion(serial, finished); };
    if (byDate)
        d_->completionQueue->async([inner] { inner(false); });
    else
        d_->player->seekToTime(time, before, after, inner, d_->completionQueue);
}

void QVVideoSourcePlayer::innerCompletion(uint64_t serial, bool finished)
{
    SeekCompletion completion;
    {
        std::scoped_lock lock(d_->mutex);
        // A seek that was cancelled (or whose lock a later seek now holds) reports nothing.
        if (serial != d_->seekSerial || !d_->isAsyncSeeking) return;
        d_->isAsyncSeeking = false;
        // Moved out to run after the mutex is released, so the completion may call isAsyncSeeking
        // or start a seek.
        completion = std::move(d_->seekComplention);
        d_->seekComplention = nullptr;
    }
    // Released before the completion runs: a completion that seeks again would otherwise wait for
    // the lock its own seek still holds.
    d_->seekAccess.signal();
    if (completion) completion(finished);
}

void QVVideoSourcePlayer::cancelPendingSeeks()
{
    bool wasSeeking = false;
    {
        std::scoped_lock lock(d_->mutex);
        d_->seekComplention = nullptr;
        // Read and cleared under one hold of the mutex, so either this call or innerCompletion
        // signals for a given seek. A second signal would let two seeks in at once.
        wasSeeking = d_->isAsyncSeeking;
        d_->isAsyncSeeking = false;
    }
    // The flag is already cleared, so a report set off by this call is dropped in innerCompletion.
    // The lock is released afterwards, so a waiting seek is not issued first and then cancelled
    // here.
    d_->player->cancelPendingSeeks();
    if (wasSeeking) d_->seekAccess.signal();
}
