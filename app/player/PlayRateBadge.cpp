/*
 * Measures how fast pictures really advance and corrects a rate label that promises more. start()
 * arms a repeating timer; each tick adds a pair of wall time and picture time, and the slope
 * between the oldest and newest pair decides the label's text. stop() drops the pairs but leaves
 * the label as it is.
 */
#include "app/player/PlayRateBadge.h"

#include <cmath>

#include <QLabel>

#include "av/MediaPlayer.h"

PlayRateBadge::PlayRateBadge(QObject* parent, std::function<double()> pictureTime, std::function<bool()> playing)
    : QObject(parent), pictureTime_(std::move(pictureTime)), playing_(std::move(playing))
{
    timer_.setInterval(kSampleMs);
    connect(&timer_, &QTimer::timeout, this, [this] { sample(); });
}

void PlayRateBadge::start(float askedRate, QLabel* label, const QString& askedText, QTimer* hideTimer, int hideMs)
{
    stop();
    if (askedRate == 0 || askedRate == 1 || !label)
        return;
    asked_ = askedRate;
    label_ = label;
    askedText_ = askedText;
    hideTimer_ = hideTimer;
    hideMs_ = hideMs;
    timer_.start();
}

void PlayRateBadge::stop()
{
    timer_.stop();
    samples_.clear();
    holding_ = false;
}

std::optional<double> PlayRateBadge::keptRate() const
{
    if (samples_.size() < 2)
        return std::nullopt;
    const auto& [wall0, time0] = samples_.front();
    const auto& [wall1, time1] = samples_.back();
    // The one per cent of slack accepts 1.485 s, so a tick that comes slightly early still
    // completes the span.
    if (wall1 - wall0 < kSpanSeconds * 0.99)
        return std::nullopt;
    return (time1 - time0) / (wall1 - wall0);
}

QString PlayRateBadge::text(float askedRate, double keptRate, const QString& askedText)
{
    const double asked = std::fabs(double(askedRate));
    // A rate kept the other way round (a seek) counts as none.
    const double kept = (keptRate < 0) == (askedRate < 0) ? std::fabs(keptRate) : 0.0;
    // An asked -4 has its limit at 3.8: kept at -3.9 the asked text stays, kept at -1.9 gives
    // "1.9x".
    if (kept >= asked * kShortfall)
        return askedText;
    return QString::asprintf("%.1fx", kept);
}

void PlayRateBadge::sample()
{
    if (!label_ || !pictureTime_) {
        stop();
        return;
    }
    if (playing_ && !playing_()) {
        samples_.clear();
        return;
    }
    const double now = MediaPlayer::hostTimeNow();
    samples_.emplace_back(now, pictureTime_());
    // Drops the oldest pair while the next one alone covers the span, so the front stays just old
    // enough.
    while (samples_.size() > 2 && now - samples_[1].first >= kSpanSeconds)
        samples_.pop_front();
    const std::optional<double> kept = keptRate();
    if (!kept)
        return;
    const QString shown = text(asked_, *kept, askedText_);
    const bool short_ = shown != askedText_;
    if (short_) {
        if (hideTimer_)
            hideTimer_->stop();
        label_->setText(shown);
        label_->show();
        holding_ = true;
    } else if (holding_) {
        holding_ = false;
        label_->setText(askedText_);
        if (hideTimer_)
            hideTimer_->start(hideMs_);
    }
}
