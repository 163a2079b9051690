#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "download/VideoDownloadTool.h"
#include "foundation/QVError.h"

class VPVideoInfo;

// What one run of a downloader program is told and what it leaves: its arguments, the folder it writes to,
// the file it ends with (empty when the folder's parts are merged instead) and the bytes the look-up's answer
// expects (0 when the answer gives no size).
struct DownloadPlan {
    QStringList arguments;
    QString folder;
    QString expectedFile;
    qint64 expectedTotal = 0;
};

// One progress line of a program: bytes so far, the total it expects (0 unknown), its speed in bytes per
// second and its estimate of the seconds left (negative when it gives none).
struct DownloadProgressLine {
    qint64 downloaded = 0;
    qint64 total = 0;
    double speed = 0;
    double secondsLeft = -1;
};

// The adapter of one downloader program: how it is asked for a description of a link, how its answer reads,
// which file a download writes, and what its output lines report (progress, the finished file, errors).
// Stateless; one shared instance per program; any thread.
class DownloaderProgram {
public:
    using Program = VideoDownloadTool::Program;
    static const DownloaderProgram& forProgram(Program program);

    virtual ~DownloaderProgram() = default;
    virtual Program program() const = 0;
    QString name() const { return VideoDownloadTool::programName(program()); }

    // The look-up's arguments; the link always comes after the end of the options.
    virtual QStringList lookUpArguments(const QString& link) const = 0;
    // The description of the look-up's answer for `link`; it remembers this program.
    virtual std::shared_ptr<VPVideoInfo> readAnswer(const QVariantMap& answer, const QString& link) const = 0;
    // The run that downloads the stream at `selectIndex` of the description's streams. `preferredFile`, when
    // set, is the file an earlier run of this download was writing (a resume keeps it). `cookieFile` is a
    // private file of the link's cookies, or empty. Fails when the description has no such stream.
    virtual QVResult<DownloadPlan> planDownload(const VPVideoInfo& info, qint64 selectIndex, const QString& link,
                                                const QString& preferredFile, const QString& cookieFile) const = 0;

    // Whether the program's lines carry its progress; otherwise the size on disk is measured.
    virtual bool reportsProgress() const = 0;
    // One line of the download's output (standard error joined to standard output), without its line end.
    virtual std::optional<DownloadProgressLine> readProgressLine(const QString& line) const = 0;
    // The file the program reports it has written, from such a line.
    virtual std::optional<QString> readFileLine(const QString& line) const = 0;
    // The reason of a failure, from such a line, cut to what a user can read.
    virtual std::optional<QString> readErrorLine(const QString& line) const = 0;

protected:
    // A download that cannot be planned, in the download error domain.
    static QVError planError(qint64 code, const QString& message)
    {
        return QVError::make(QString::fromLatin1(kDownloadErrorDomain), code, message);
    }
};
