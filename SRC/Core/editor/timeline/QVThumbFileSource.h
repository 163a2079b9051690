#pragma once

#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class QVThumbStripCache;
class QVVideoSource;
class QVVideoSourceReader;

// The thumbnails of one media file, shared by every strip that shows a clip of it: one cache (memory and the
// "Thumbs/<key>" files on disk) and one frame reader of the whole file (no trim, speed 1, so a picture is named by
// its media time whichever clip asked). Strips add the media times they miss; the times of all strips of the file
// wait in one list and are made by one job at a time. All files together run at most kMaxJobs jobs and keep at
// most kMaxOpenReaders readers open, each decoding with kDecodeThreads threads; a reader that made nothing for
// kIdleSeconds is closed, and a file whose strips are all gone keeps nothing. Each arrival is announced to the
// file's listeners on the main queue (coalesced to one call per turn of the loop).
// Made and driven on the main thread; the reader's handler touches only the cache (thread-safe) and plain values.
class QVThumbFileSource : public std::enable_shared_from_this<QVThumbFileSource> {
public:
    static constexpr int kDecodeThreads = 1;
    static constexpr int kMaxJobs = 2;
    static constexpr int kMaxOpenReaders = 3;
    static constexpr double kIdleSeconds = 5;
    static constexpr qsizetype kMaxPending = 240;  // the oldest waiting times go first past this
    static constexpr double kRetrySeconds = 10;    // a file that failed is asked again after this

    // The file's source while any strip holds it, else a new one.
    static std::shared_ptr<QVThumbFileSource> forClip(const std::shared_ptr<QVVideoSource>& clip);
    // Readers open for all files together, and jobs running (diagnostics).
    static int openReaderCount();
    static int runningJobCount();

    ~QVThumbFileSource();
    QVThumbFileSource(const QVThumbFileSource&) = delete;
    QVThumbFileSource& operator=(const QVThumbFileSource&) = delete;

    QString filePath() const { return path_; }
    QString folderKey() const { return folderKey_; }
    double mediaDuration() const { return mediaDuration_; }
    std::shared_ptr<QVThumbStripCache> cache() const { return cache_; }
    bool hasOpenReader() const { return reader_ != nullptr; }
    // Times waiting or being made.
    bool isBusy() const { return running_ || !pending_.isEmpty(); }

    // Adds the media times (seconds) that are neither known nor waiting, to be made at `renderSize` (the last
    // size asked for wins).
    void request(const QList<double>& mediaTimes, QSizeF renderSize);
    // Called on the main queue after pictures arrived, while the token lives.
    using Listener = std::function<void()>;
    void addListener(const std::shared_ptr<Listener>& listener);

private:
    struct Pool;
    explicit QVThumbFileSource(const std::shared_ptr<QVVideoSource>& clip);
    static Pool& pool();
    // Starts this file's job when its turn has come; true when it started.
    bool startJob();
    void jobEnded(int token);
    void announce();
    void closeReader();
    void scheduleIdleCheck();

    QString path_;
    QString folderKey_;
    double mediaDuration_ = 0;
    std::shared_ptr<const struct QVClipSnapshot> clip_;
    std::shared_ptr<QVThumbStripCache> cache_;
    std::shared_ptr<QVVideoSourceReader> reader_;
    QSizeF readerSize_;
    QSizeF wantedSize_;
    QList<double> pending_;
    QList<double> inJob_;    // the running job's times
    QSet<QString> refused_;  // time texts the reader had no picture for
    double failedAt_ = 0;
    bool running_ = false;
    int jobToken_ = 0;
    double lastUse_ = 0;
    bool announcePosted_ = false;
    QList<std::weak_ptr<Listener>> listeners_;
};
