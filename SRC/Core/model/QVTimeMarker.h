#pragma once

#include <functional>
#include <memory>

#include <QString>

// Named time marks: a caller marks a name and later asks how long ago that was, to skip work done a moment
// ago. One shared instance (shareTimeMarker); thread-safe (a lock owned by the marker).
class QVTimeMarker {
public:
    static QVTimeMarker& shareTimeMarker();

    QVTimeMarker();
    ~QVTimeMarker();

    // Stores the current time (seconds since 1970) under the name, replacing an earlier mark.
    void markWithKey(const QString& name);
    // Seconds since the name's mark; kNeverMarked (the largest float) when it was never marked.
    double timeIntervalSinceLastMark(const QString& name) const;

    static constexpr double kNeverMarked = 3.4028234663852886e38;

    // Seconds since 1970; an empty clock restores the wall clock. Tests set it on the shared marker (and
    // restore it) to control process-wide marks.
    using Clock = std::function<double()>;
    void setClock(Clock clock);
    // Forgets the name's mark: it then counts as never marked.
    void removeMarkWithKey(const QString& name);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
