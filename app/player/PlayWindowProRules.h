#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

// The engine player window's rules without a window: speeds, the speed badge, sizing at the picture's aspect
// and the GIF quality titles. Stateless.
class PlayWindowProRules {
public:
    // Fast-forward while playing: 1 -> 2 -> 4 -> 1 by the whole part; any backward speed gives 1. Not playing: 2.
    static float nextForwardRate(float rate, bool playing);
    // Reverse while playing: -1 -> -2 -> -4 -> -1; any forward speed gives -1. Not playing: -1.
    static float nextReverseRate(float rate, bool playing);
    // The badge beside fast-forward (rate > 0) or reverse: "" at 1 and -1, else "%dx" of the magnitude.
    static QString badgeText(float rate);

    // The window size for a wanted one: the width limited to the screen, at least 660; the height at the
    // picture's aspect (halves to even) plus the player's vertical origin, limited to the screen, at least 220.
    // A zero picture size gives the wanted size unchanged.
    static QSizeF fixSizeWithSize(QSizeF wanted, QSizeF videoSize, QSizeF screenSize, double playerOriginY);
    static QStringList itemsForVideoSize(QSizeF size);
};
