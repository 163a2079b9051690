#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

// The system-player window's plain rules: the rate chosen by each transport button, the speed badge, the
// pointer-following chrome, the GIF export's size items, custom size fields, frame times and size estimate,
// and the window size rule. Stateless; any thread.
class PlayWindowRules {
public:
    static constexpr double kPlayingThreshold = 0.01; // a rate this close to 0 counts as stopped
    static constexpr double kEndMargin = 0.1;          // play and fast forward this close to the end restart at 0
    static constexpr double kMinimumDuration = 1.0;    // shorter files are refused and not exported
    static constexpr double kMinWidth = 660;
    static constexpr double kMinHeight = 220;
    static constexpr double kBarHeight = 6;
    static constexpr double kBarExpandedHeight = 10;

    static bool isPlaying(float playerRate);

    // Play/pause: the new window rate (0 when playing, else 1) and whether to seek to 0 first.
    struct PlayStep {
        float rate = 0;
        bool seekToStart = false;
        bool seekToEnd = false;
    };
    static PlayStep playPressed(bool playing, double currentTime, double duration);
    // Fast forward: stopped gives 2 (1 without fast forward), from 0 near the end; playing cycles 1 -> 2 -> 4
    // -> 1 and turns any backward rate into 1.
    static PlayStep fastForwardPressed(bool playing, float rate, bool canPlayFastForward, double currentTime,
                                       double duration);
    // Reverse: stopped gives -1, from the end when under 0.1 s; playing cycles -1 -> -2 -> -4 -> -1 and turns
    // forward rates into -1; without fast forward a playing item goes back to +1.
    static PlayStep reversePressed(bool playing, float rate, bool canPlayFastForward, double currentTime,
                                   double duration);

    // The badge shown after a speed press: the forward badge for rates above 0, else the reverse one, with ""
    // at 1 or -1 and "2x"/"4x" otherwise.
    struct Badge {
        bool forward = true;
        QString text;
    };
    static Badge badgeForRate(float rate);

    // The chrome (title bar and controls) shows while the pointer is inside the window, in full screen and
    // during a GIF export.
    static bool chromeVisible(bool pointerInside, bool fullScreen, bool processingGif);
    static double barHeight(bool expanded) { return expanded ? kBarExpandedHeight : kBarHeight; }

    // The GIF size items: "Origin Size", one item per short side of 1080, 720, 640, 480, 320, 240, 160, 80
    // strictly below the video's short side, "Custom".
    static QList<QString> itemsForVideoSize(QSizeF videoSize);
    // Splits a "W×H" item; false when it does not split into two parts.
    static bool sizeFromItem(const QString& item, QSizeF* size);

    // The custom fields while typing: the edited side capped at the video's, the other following its aspect.
    static QSizeF customSizeForWidth(double typedWidth, QSizeF videoSize);
    static QSizeF customSizeForHeight(double typedHeight, QSizeF videoSize);
    // When editing ends: a 0 in either field resets both to the video size.
    static QSizeF customSizeAtEnd(double width, double height, QSizeF videoSize);
    // "%.0f" of a field value (what the fields show).
    static QString fieldText(double value);

    // Frames of a GIF of `duration` seconds at `fps`: the count (duration × fps + 1 in single precision,
    // truncated) and their times i / fps capped at `cap`.
    static int gifFrameCount(double duration, int fps);
    static QList<double> gifFrameTimes(int count, int fps, double cap);
    // The size in bytes of a GIF of `size` at `fps` over `duration` guessed from the picture size and frame
    // count alone (for footage with motion and smooth areas; where the file gives no estimate from its content,
    // GifSizeEstimate), and its text ("17MB", "37KB", "6.4GB").
    static double gifSizeEstimateBytes(QSizeF size, double duration, int fps);
    static QString gifSizeEstimate(QSizeF size, double duration, int fps);
    // "12KB", "9MB", "1.2GB" of a byte count.
    static QString gifSizeText(double bytes);

    // The window size rule: width within 660 and the visible width, height the controls under the picture
    // plus the picture at the video's aspect, within 220 and the visible height. Unchanged without video.
    static QSizeF fixSize(QSizeF proposed, QSizeF videoSize, QSizeF visibleScreen, double controlsHeight);
};
