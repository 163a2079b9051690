#pragma once

#include <memory>

#include <QImage>
#include <QTimer>
#include <QWidget>

class MediaPlayer;
class PlayerVideoOutput;

// The system-player window's picture: pulls the player's current picture from its video output about 60
// times a second and paints it upright (the file's rotation applied) and fitted, centred on black. Owned
// by its window; main thread.
class PlayView : public QWidget {
public:
    explicit PlayView(QWidget* parent = nullptr);
    ~PlayView() override;

    const std::shared_ptr<MediaPlayer>& player() const { return player_; }
    // Attaches a video output to the player (null detaches and clears the picture).
    void setPlayer(std::shared_ptr<MediaPlayer> player);
    // The last picture pulled, upright.
    const QImage& picture() const { return picture_; }
    // Pulls the picture for the player's current time now.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<MediaPlayer> player_;
    std::shared_ptr<PlayerVideoOutput> output_;
    QImage picture_;
    QTimer timer_;
    int rotation_ = 0;
};
