#pragma once

#include <memory>

#include <QHash>
#include <QString>

// Named time marks of the application's windows, kept apart from the engine's QVTimeMarker: a caller marks a
// key when it does a piece of work and later asks how long ago that was, to skip work that came too soon
// (the conversion rows throttle their hover preview under "convertItemPreviewKey"). Times are ControlClock
// seconds (wall clock: after the clock is set back an interval can be negative). One shared instance for the
// process (shareTimeMarker), or instances of one's own. Thread-safe (a lock of its own).
class TimeMarker {
public:
    // The interval of a key never marked: the largest single-precision value, so that "at least some interval
    // since the last mark" holds on first use.
    static constexpr double kNeverMarked = 3.4028234663852886e38;

    static TimeMarker& shareTimeMarker();

    TimeMarker();
    ~TimeMarker();
    TimeMarker(const TimeMarker&) = delete;
    TimeMarker& operator=(const TimeMarker&) = delete;

    // Stores the current time under the key, replacing an earlier mark; other keys keep theirs.
    void markWithKey(const QString& key);
    double timeIntervalSinceLastMark(const QString& key) const;

    QHash<QString, double> markerInfo() const;
    void setMarkerInfo(const QHash<QString, double>& info);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
