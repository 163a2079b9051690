/*
 * Gives callers the public face of a player whose work is done by a PlayerCore. Creation builds
 * the core and then starts it; destruction unhooks the video output and then shuts the core down.
 * Most calls in between are passed straight to the core, while a few answers are derived here from
 * its status, asset or clock. The link between core and output is held on both sides, and
 * setVideoOutput() keeps the two in step.
 */
#include "av/MediaPlayer.h"

#include <cmath>

#include "av/MediaAsset.h"
#include "av/PlayerVideoOutput.h"
#include "av/detail/PlayerCore.h"
#include "foundation/HostTime.h"

std::shared_ptr<MediaPlayer> MediaPlayer::create(const QString& path, const Options& options)
{
    std::shared_ptr<MediaPlayer> player(new MediaPlayer);
    player->core_ = std::make_shared<av_detail::PlayerCore>(path, options, player.get());
    // Starting is a separate step after core_ is set, so whoever reaches the player through the
    // raw pointer given to the core finds it complete.
    player->core_->start();
    return player;
}

double MediaPlayer::hostTimeNow()
{
    return hostTimeSeconds();
}

MediaPlayer::~MediaPlayer()
{
    // The output is shared and may outlive the player, so it lets go of the core before the core
    // is shut down.
    if (auto out = core_->output()) out->setCore(nullptr);
    core_->shutdown();
}

QString MediaPlayer::path() const
{
    return core_->path();
}

MediaPlayer::Status MediaPlayer::status() const
{
    return core_->status();
}

QVError MediaPlayer::error() const
{
    return core_->error();
}

std::shared_ptr<const MediaAsset> MediaPlayer::asset() const
{
    return core_->asset();
}

double MediaPlayer::duration() const
{
    return core_->duration();
}

bool MediaPlayer::isDurationKnown() const
{
    // NaN, the mark of an unknown duration, is not finite and gives false.
    return std::isfinite(core_->duration());
}

QSizeF MediaPlayer::presentationSize() const
{
    // The local shared pointer keeps the asset alive between the null test and its use.
    auto a = core_->asset();
    return a ? a->presentationSize() : QSizeF(0, 0);
}

bool MediaPlayer::canPlayFastForward() const
{
    return core_->status() == Status::ReadyToPlay;
}

bool MediaPlayer::canPlayReverse() const
{
    auto a = core_->asset();
    // Playing backwards has to jump to earlier groups of pictures, hence the demand for a seekable
    // file on top of readiness.
    return core_->status() == Status::ReadyToPlay && a && a->isSeekable();
}

float MediaPlayer::rate() const
{
    return core_->rate();
}

void MediaPlayer::setRate(float rate)
{
    core_->setRate(rate);
}

double MediaPlayer::currentTime() const
{
    return core_->itemTimeForHostTime(hostTimeNow());
}

double MediaPlayer::itemTimeForHostTime(double hostTime) const
{
    return core_->itemTimeForHostTime(hostTime);
}

void MediaPlayer::seekToTime(double time, double toleranceBefore, double toleranceAfter, SeekCompletion completion,
                             std::shared_ptr<DispatchQueue> queue)
{
    core_->seek(time, toleranceBefore, toleranceAfter, std::move(completion), std::move(queue));
}

void MediaPlayer::cancelPendingSeeks()
{
    core_->cancelPendingSeeks();
}

float MediaPlayer::volume() const
{
    return core_->volume();
}

void MediaPlayer::setVolume(float volume)
{
    core_->setVolume(volume);
}

bool MediaPlayer::isMuted() const
{
    return core_->isMuted();
}

void MediaPlayer::setMuted(bool muted)
{
    core_->setMuted(muted);
}

MediaPlayer::TimeObserverToken MediaPlayer::addPeriodicTimeObserver(double interval, std::function<void(double)> block,
                                                                    std::shared_ptr<DispatchQueue> queue)
{
    return core_->addTimeObserver(interval, std::move(block), std::move(queue));
}

void MediaPlayer::removeTimeObserver(const TimeObserverToken& token)
{
    core_->removeTimeObserver(token);
}

void MediaPlayer::setVideoOutput(std::shared_ptr<PlayerVideoOutput> output)
{
    auto old = core_->output();
    // Attaching the same output again, or null when there is none, changes nothing and causes no
    // repositioning.
    if (old == output) return;
    if (output) {
        // An output serves one player: take it from the one it served.
        auto other = output->core();
        // The former player's core must drop the output first, or two cores would go on holding
        // it.
        if (other && other != core_) other->setOutput(nullptr);
    }
    // The core switches over before the old output loses its link. The pointer is copied, not
    // moved, since it is still needed below; with null, just the old link is cleared.
    core_->setOutput(output);
    if (old) old->setCore(nullptr);
    if (output) output->setCore(core_);
}

std::shared_ptr<PlayerVideoOutput> MediaPlayer::videoOutput() const
{
    return core_->output();
}
