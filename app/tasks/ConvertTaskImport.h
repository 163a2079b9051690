#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "export/QVConvertJob.h"

class ConvertDataManager;
class ConvertTask;
struct QVError;
class QVFrameReaderProvider;
class QVProjectManager;
class VideoParams;

// Posted on the default centre when a task's thumbnail is ready. The sender is the task; the user info holds
// {"filePath": the source path}. A list row observes its own task as the sender and checks the path.
inline constexpr char kFetchTaskThumbFinishNoti[] = "FetchTaskThumbFinishNoti";
inline constexpr char kFetchTaskThumbFilePathKey[] = "filePath";
// The image a sound clip's task shows in place of a thumbnail.
inline constexpr char kConvertMusicImageName[] = "pic_convert_music";

// The import of added files into the conversion list: files wait in arrival order (no duplicates) and become
// tasks one at a time, in that order. The engine opens each file on the default global queue
// (QVConvertJob::openForTask), tells whether it can be decoded and reads its encode information there, from one
// probe that also gives the file's clip its facts; up to opensAhead() files are opened ahead of the one being
// made a task. Back on the main queue the conversion queue makes the task, the encode information fills its
// input settings, the task gets a copy of the global output settings and a project that holds the opened clip
// as its only clip (not probed again), then a thumbnail (at most thumbnailsAtOnce() made at a time, each opening its file
// on a worker): the main thread never opens a media file. The conversion window owns it and only adds the
// damage sheet (importFailedHandle) and the list refresh (convertFilesChangedHandle).
//
// Shared (create()); blocks that outlive a step hold it weakly. Main thread only; the conversion queue and
// the project store must outlive it.
class ConvertTaskImport : public std::enable_shared_from_this<ConvertTaskImport> {
public:
    // The files refused since the last report, told together once every waiting file had its turn:
    // `message` holds one line "<shown name>: <reason>" for each (a folder; a pipe, a socket or a device; a file
    // that cannot be read or no longer exists; not a media file of a supported format; a damaged file), `paths`
    // their paths. The import goes on without waiting for the window's message.
    using FailureBlock = std::function<void(const QString& message, const QStringList& paths)>;
    using ListChangeBlock = std::function<void()>;

    // `readers` makes the tasks' thumbnails (QVSourceFrameReader::provider() in the application); the shared
    // project store when `store` is null.
    static std::shared_ptr<ConvertTaskImport> create(ConvertDataManager& manager,
                                                     std::shared_ptr<const QVFrameReaderProvider> readers,
                                                     std::shared_ptr<QVProjectManager> store = nullptr);
    ~ConvertTaskImport();
    ConvertTaskImport(const ConvertTaskImport&) = delete;
    ConvertTaskImport& operator=(const ConvertTaskImport&) = delete;

    // Appends every URL that is not waiting yet, in the given order, then syncLoadFiles.
    void addTaskWithFileURLs(const QList<QUrl>& urls);
    // Opens the first waiting file when none is being opened.
    void syncLoadFiles();
    // Opens one file (the first waiting one): what is no readable regular file is refused and the next one follows.
    void createConvertTaskWithURL(const QUrl& url);

    // Files opened ahead of the next task and thumbnails made at once: as many as the CPUs the process may
    // use, each open or picture keeping one busy.
    static int opensAhead();
    static int thumbnailsAtOnce();

    const QList<QUrl>& waitingAddURLs() const { return waitingAddURLs_; }
    bool isLoadingFiles() const { return isLoadingFiles_; }

    FailureBlock importFailedHandle;
    // Opens one file for its task, on the global queue (QVConvertJob::openForTask unless replaced before files
    // are added).
    using OpenBlock = std::function<QVOpenedMedia(const QString& path, QVError* error)>;
    OpenBlock openFile;
    // A task was added to the list or finished preparing; called on a later turn of the main queue, once for
    // the changes made until then.
    ListChangeBlock convertFilesChangedHandle;

    // ---- the rules of one import, also used by the tests ----

    // The path's last component before its first "." made unique by the queue; a name without "." is kept.
    static QString outputBaseName(const ConvertDataManager& manager, const QString& path);
    // Why the file at `path` is refused before it is opened (a folder; a pipe, a socket or a device; unreadable;
    // gone); empty for a readable regular file.
    static QString refusalBeforeOpen(const QString& path);
    struct Refusal {
        QString name;   // shown name
        QString reason;
        QString path;
    };
    static QString refusalMessage(const QList<Refusal>& refused);
    // The input settings from the encode-information dictionary of the file at `path`.
    static void applyEncodeInfo(VideoParams& input, const QVariantMap& info, const QString& path);
    // 170 x 100 without a picture size; otherwise the picture size with its longer side at most 500.
    static QSizeF thumbnailSize(const QSizeF& pictureSize);
    // The application image "pic_convert_music".
    static QImage musicImage();

private:
    ConvertTaskImport(ConvertDataManager& manager, std::shared_ptr<const QVFrameReaderProvider> readers,
                      std::shared_ptr<QVProjectManager> store);
    void openFailed(const QUrl& url, const QString& path, const QString& reason);
    // The path the file of `url` is opened by: a file name that is not valid UTF-8 has an alias for the run.
    static QString pathOf(const QUrl& url);
    void refuse(const QUrl& url, const QString& reason);
    void reportRefused();
    // What opening one file found, on the global queue.
    struct Opened {
        bool done = false;
        bool failed = false;
        QString reason; // the open's own reason when it failed
        QVOpenedMedia media;
    };
    void openAhead();
    // Opens the file on the global queue; what it found comes to openArrived. opens_ and opening_ count it.
    void startOpen(const QUrl& url, const QString& path);
    void openArrived(const QUrl& url, Opened result);
    void opened(const QUrl& url, const QString& path, const Opened& result);
    void encodeInfoArrived(const QUrl& url, const QString& path, const std::shared_ptr<ConvertTask>& task,
                           const Opened& result);
    void requestThumbnail(const std::shared_ptr<ConvertTask>& task, const QString& path);
    void startThumbnails();
    void changed();

    ConvertDataManager& manager_;
    std::shared_ptr<const QVFrameReaderProvider> readers_;
    std::shared_ptr<QVProjectManager> store_;
    QList<QUrl> waitingAddURLs_;
    bool isLoadingFiles_ = false;
    // The file being made a task, and the waiting files opened or being opened.
    QUrl current_;
    QHash<QUrl, Opened> opens_;
    int opening_ = 0;
    // Thumbnails waiting for their turn, and how many are being made.
    QList<std::pair<std::weak_ptr<ConvertTask>, QString>> thumbnailsWaiting_;
    int thumbnailsMaking_ = 0;
    QList<Refusal> refused_;
    bool reportPending_ = false;
    // A report to convertFilesChangedHandle is posted and has not run yet.
    bool changePending_ = false;
};
