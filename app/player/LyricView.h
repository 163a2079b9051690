#pragma once

#include <QWidget>

// The lyric display of the engine player window. Nothing gives it lyrics or subtitles, so it keeps the play
// time and shows nothing. Owned by its Qt parent; main thread.
class LyricView : public QWidget {
public:
    explicit LyricView(QWidget* parent = nullptr);
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double seconds) { currentTime_ = seconds; }

private:
    double currentTime_ = 0;
};
