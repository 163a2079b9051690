#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;

// Holds a player window's rate badge to the rate its pictures keep. While an asked rate other than 1 plays,
// the time of the picture on show is read every kSampleMs; once it has moved for kSpanSeconds, a rate that
// falls short of the asked one by more than kShortfall ("1.9x" for -4x kept at -1.9x; "0.2x" even where the
// asked rate has no badge, as -1x) replaces the badge's text and shows the badge (again, when it had gone),
// with the window's hide timer stopped; when the rate comes back the asked text returns and the hide timer
// runs again. The window stops it when the rate changes or play stops. Owned by its window (Qt parent); main
// thread.
class PlayRateBadge : public QObject {
public:
    static constexpr int kSampleMs = 250;
    static constexpr double kSpanSeconds = 1.5;
    // A kept rate under this share of the asked one is shown instead.
    static constexpr double kShortfall = 0.95;

    // `pictureTime`: the item time of the picture on show; `playing`: the asked rate is in force (samples
    // taken before are dropped).
    PlayRateBadge(QObject* parent, std::function<double()> pictureTime, std::function<bool()> playing);

    // The window shows `label` for `askedRate` with `askedText` (possibly empty) and hides it with `hideTimer`
    // after `hideMs`: measures from now on.
    void start(float askedRate, QLabel* label, const QString& askedText, QTimer* hideTimer, int hideMs);
    void stop();
    // Seconds of the item per wall second over the last span (negative backwards); none before a span.
    std::optional<double> keptRate() const;
    // The badge holds a kept rate that falls short of the asked one.
    bool holding() const { return holding_; }

    // The badge text for a kept rate: `askedText` while it keeps at least kShortfall of the asked rate, else
    // its magnitude with one decimal and "x".
    static QString text(float askedRate, double keptRate, const QString& askedText);

private:
    void sample();

    std::function<double()> pictureTime_;
    std::function<bool()> playing_;
    QTimer timer_;
    float asked_ = 0;
    QPointer<QLabel> label_;
    QString askedText_;
    QPointer<QTimer> hideTimer_;
    int hideMs_ = 0;
    bool holding_ = false;
    std::deque<std::pair<double, double>> samples_; // (wall seconds, item time)
};
