#pragma once

#include <memory>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "foundation/DispatchLifetime.h"

class MediaPlayer;
class PixelBuffer;
class PlayerVideoOutput;

// The system-player window's picture: takes the player's current picture from its video output when a new
// one is due and paints it upright (the file's rotation applied) and fitted, centred on black. It looks for
// pictures only while the player plays (the player's periodic time observer), for a short while after a seek
// or a change of rate lands (the picture of the new place is decoded after that), and never while hidden or
// minimised: a paused window costs nothing. Every new picture is drawn once, scaled. Owned by its window;
// main thread.
class PlayView : public QWidget {
public:
    // How often a playing player is looked at (more often than any frame rate it shows).
    static constexpr double kPollSeconds = 1.0 / 60.0;
    // How long the view keeps looking after a seek, a pause or the opening, for the picture of that place.
    static constexpr int kSettleMs = 1500;

    explicit PlayView(QWidget* parent = nullptr);
    ~PlayView() override;

    const std::shared_ptr<MediaPlayer>& player() const { return player_; }
    // Attaches a video output to the player (null detaches and clears the picture).
    void setPlayer(std::shared_ptr<MediaPlayer> player);
    // The last picture taken, upright.
    const QImage& picture() const { return picture_; }
    // Takes the picture for the player's current time when it is a new one.
    void refresh();
    // Pictures taken and paints done since creation (each new picture is painted once).
    int picturesTaken() const { return picturesTaken_; }
    int paints() const { return paints_; }
    // Whether the view is looking for pictures now.
    bool isPolling() const { return settle_.isActive() || playing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void observed();
    bool shown() const;

    std::shared_ptr<MediaPlayer> player_;
    std::shared_ptr<PlayerVideoOutput> output_;
    std::shared_ptr<void> observer_;
    QImage picture_;
    QTimer settle_;
    QTimer settleEnd_;
    int rotation_ = 0;
    bool playing_ = false;
    bool stale_ = false; // a new picture may be due while the view was hidden
    int picturesTaken_ = 0;
    int paints_ = 0;
    DispatchLifetime lifetime_;
};
