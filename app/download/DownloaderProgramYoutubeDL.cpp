#include "download/DownloaderProgram.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "download/DownloadTexts.h"
#include "download/VPVideoInfo.h"
#include "download/detail/DownloadValues.h"

using namespace download_detail;

namespace {

// The tags that start the lines this program is asked to print for progress and for the file it wrote.
constexpr char kProgressTag[] = "[quellix-progress] ";
constexpr char kFileTag[] = "[quellix-file] ";

// Keeps the user's configuration files and cache out of every run, and a link to a list to its one video.
QStringList baseArguments()
{
    return {QStringLiteral("--no-config"), QStringLiteral("--no-cache-dir"), QStringLiteral("--no-playlist")};
}

// The format argument: a whole number's 32-bit decimal text, any other id (and every Youku id) as it is.
QString formatArgument(const QString& formatID, const QString& link)
{
    if (link.contains(QLatin1String("youku"))) return formatID;
    bool ok = false;
    const int value = formatID.trimmed().toInt(&ok);
    return ok ? QString::number(value) : formatID;
}

// A field of a progress line: "NA" (or anything that is no number) is none.
std::optional<double> numberField(const QString& field)
{
    bool ok = false;
    const double value = field.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

// A file of the folder whose name no file of the folder starts with (the download's own files and those the
// program writes beside it): name, name_2, name_3, ...
QString freeFile(const QString& folder, const QString& name, const QString& ext)
{
    const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (int n = 1;; ++n) {
        const QString base = n == 1 ? name : QStringLiteral("%1_%2").arg(name).arg(n);
        const QString file = QDir(folder).filePath(ext.isEmpty() ? base : base + QLatin1Char('.') + ext);
        const bool taken = std::any_of(present.begin(), present.end(), [&base](const QString& entry) {
            return entry == base || entry.startsWith(base + QLatin1Char('.'));
        });
        if (!taken) return file;
    }
}

// The longest file name a system takes, in bytes.
constexpr int kMaxNameBytes = 255;

// Bytes the program and this download add to a download's name for the files beside it: "_<n>" of another
// download with that name, then ".f<format id>.<ext>.part-Frag<n>.part" (a fragment of one part of a merged
// download, the longest), ".ytdl" and ".temp.<ext>" being shorter.
int suffixRoom(const VPVideoInfo& info, const QString& ext)
{
    // A selection's parts are not known before the run: their ids get this much room.
    constexpr qsizetype kUnknownIdBytes = 32;
    qsizetype id = 8;
    qsizetype extBytes = std::max<qsizetype>(4, ext.toUtf8().size());
    for (const auto& stream : info.streams) {
        if (!stream->youtubeInfo) continue;
        const YoutubeFormat& format = *stream->youtubeInfo;
        id = std::max(id, format.isBestSelection() ? kUnknownIdBytes : format.formatID.toUtf8().size());
        extBytes = std::max(extBytes, format.formatType.toUtf8().size());
    }
    id = std::min(id, kUnknownIdBytes * 2);
    extBytes = std::min<qsizetype>(extBytes, 8);
    const qsizetype room = qsizetype(sizeof("_999") - 1) + qsizetype(sizeof(".f") - 1) + id + 1 + extBytes +
                           qsizetype(sizeof(".part-Frag") - 1) + 10 + qsizetype(sizeof(".part") - 1);
    return static_cast<int>(room);
}

// The containers the program merges a picture and a sound into.
const QStringList& mergeContainers()
{
    static const QStringList containers = {QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm"),
                                           QStringLiteral("mov"), QStringLiteral("flv"), QStringLiteral("avi")};
    return containers;
}

// The answer's own description as one format: extension, size, resolution and codecs of what its default
// selection gives.
std::shared_ptr<YoutubeFormat> answerFormat(const QVariantMap& answer)
{
    auto format = std::make_shared<YoutubeFormat>();
    format->formatType = textFor(answer, "ext");
    qint64 size = std::max(int64Value(answer.value(QStringLiteral("filesize"))),
                           int64Value(answer.value(QStringLiteral("filesize_approx"))));
    if (size <= 0) {
        // The parts' sizes, when the program knows each of them.
        qint64 sum = 0;
        bool known = true;
        for (const QVariant& part : answer.value(QStringLiteral("requested_formats")).toList()) {
            const QVariantMap m = part.toMap();
            const qint64 bytes = std::max(int64Value(m.value(QStringLiteral("filesize"))),
                                          int64Value(m.value(QStringLiteral("filesize_approx"))));
            known = known && bytes > 0;
            sum += bytes;
        }
        if (known) size = sum;
    }
    format->fileSizeString = QString::number(size);
    const QVariant w = answer.value(QStringLiteral("width"));
    const QVariant h = answer.value(QStringLiteral("height"));
    format->resolution = isNone(w) || isNone(h) ? QStringLiteral("--") : textValue(w) + QLatin1Char('x') + textValue(h);
    format->videoCodec = textFor(answer, "vcodec");
    format->audioCodec = textFor(answer, "acodec");
    return format;
}

std::shared_ptr<VPStreamInfo> streamOf(const std::shared_ptr<YoutubeFormat>& format)
{
    auto stream = std::make_shared<VPStreamInfo>();
    stream->youtubeInfo = format;
    return stream;
}

class YoutubeDLProgram final : public DownloaderProgram {
public:
    Program program() const override { return Program::YoutubeDL; }

    QStringList lookUpArguments(const QString& link) const override
    {
        return baseArguments() << QStringLiteral("--no-warnings") << QStringLiteral("-j") << QStringLiteral("--") << link;
    }

    std::shared_ptr<VPVideoInfo> readAnswer(const QVariantMap& answer, const QString& link) const override
    {
        std::shared_ptr<VPVideoInfo> video = VPVideoInfo::videoInfoWithYoutubeInfo(answer, false);
        // The program's "_filename" carries the video id after the title; its own "title" has none.
        if (const QString title = textFor(answer, "title"); !title.isEmpty()) {
            video->title = title;
        } else {
            video->title = DownloadTexts::shortenedTitle(video->title, link);
        }
        const QVariantList formats = answer.value(QStringLiteral("formats")).toList();
        for (qsizetype i = 0; i < formats.size() && i < video->streams.size(); ++i) {
            const QVariantMap m = formats.at(i).toMap();
            const std::shared_ptr<YoutubeFormat>& format = video->streams.at(i)->youtubeInfo;
            if (format && int64Value(format->fileSizeString) <= 0 && !isNone(m.value(QStringLiteral("filesize_approx"))))
                format->fileSizeString = textFor(m, "filesize_approx");
        }
        // Formats of neither picture nor sound (storyboards) are no choice.
        video->streams.removeIf([](const std::shared_ptr<VPStreamInfo>& stream) {
            return stream->youtubeInfo && stream->youtubeInfo->videoCodec == QLatin1String("none") &&
                   stream->youtubeInfo->audioCodec == QLatin1String("none");
        });
        // The program lists its formats worst first: the chooser lists them best first.
        std::reverse(video->streams.begin(), video->streams.end());
        if (video->streams.isEmpty() && !textFor(answer, "url").isEmpty()) {
            // An answer without a format list is itself the one format (a direct link to a media file).
            auto format = answerFormat(answer);
            format->formatID = textFor(answer, "format_id");
            video->streams.append(streamOf(format));
        } else if (video->streams.size() > 1) {
            // The first row is the program's own default: the best picture with the best sound, merged.
            auto best = answerFormat(answer);
            best->formatID = QString::fromLatin1(kBestFormatSelection);
            if (!mergeContainers().contains(best->formatType)) best->formatType = QStringLiteral("mp4");
            video->streams.prepend(streamOf(best));
        }
        // One entry of a link's several: its number picks it again for the download.
        video->playlistItem = std::max<qint64>(0, int64Value(answer.value(QStringLiteral("playlist_index"))));
        video->downloader = name();
        return video;
    }

    QVResult<DownloadPlan> planDownload(const VPVideoInfo& info, qint64 selectIndex, const QString& link,
                                        const QString& preferredFile, const QString& cookieFile) const override
    {
        Q_UNUSED(cookieFile);
        const bool inRange = selectIndex >= 0 && selectIndex < info.streams.size();
        const std::shared_ptr<YoutubeFormat> format =
            inRange ? info.streams.at(static_cast<qsizetype>(selectIndex))->youtubeInfo : nullptr;
        if (!format) return planError(12, QStringLiteral("No format of the video was chosen."));
        DownloadPlan plan;
        plan.folder = VideoDownloadTool::youtubeDownloadPath();
        plan.expectedTotal = std::max<qint64>(0, int64Value(format->fileSizeString));
        QString ext = format->formatType;
        ext.remove(QLatin1Char('/'));
        const bool keep = !preferredFile.isEmpty() && QFileInfo(preferredFile).absolutePath() == QDir(plan.folder).absolutePath();
        if (keep) {
            plan.expectedFile = preferredFile;
        } else {
            // Room for the longest name the program gives a file beside the download, in bytes.
            const int stemBytes = kMaxNameBytes - suffixRoom(info, ext);
            plan.expectedFile = freeFile(plan.folder, VideoDownloadTool::fitToBytes(VideoDownloadTool::cleanTitle(info.title), stemBytes), ext);
        }
        // The template names the expected file; "%" is the template's own sign.
        QString name = QFileInfo(plan.expectedFile).fileName();
        if (!ext.isEmpty() && name.endsWith(QLatin1Char('.') + ext)) name.chop(ext.size() + 1);
        name.replace(QLatin1Char('%'), QStringLiteral("%%"));
        const QString outputTemplate = QDir(plan.folder).filePath(name) + QStringLiteral(".%(ext)s");
        plan.arguments = baseArguments()
                         << QStringLiteral("--newline") << QStringLiteral("--progress") << QStringLiteral("--progress-template")
                         << QStringLiteral("download:%1%(progress.downloaded_bytes)s %(progress.total_bytes)s "
                                           "%(progress.total_bytes_estimate)s %(progress.speed)s %(progress.eta)s")
                                .arg(QLatin1String(kProgressTag))
                         << QStringLiteral("--print") << QStringLiteral("after_move:%1%(filepath)s").arg(QLatin1String(kFileTag))
                         << QStringLiteral("--continue") << QStringLiteral("-o") << outputTemplate;
        if (format->isBestSelection()) {
            plan.arguments << QStringLiteral("-f") << format->formatID << QStringLiteral("--merge-output-format") << ext;
        } else if (format->kind() == YoutubeFormat::Kind::PictureOnly) {
            // A picture without sound gets the best sound (a source without any gives the picture alone); the
            // program chooses a container that holds both.
            const QString id = formatArgument(format->formatID, link);
            plan.arguments << QStringLiteral("-f") << QStringLiteral("%1+ba/%1").arg(id);
        } else {
            plan.arguments << QStringLiteral("-f") << formatArgument(format->formatID, link);
        }
        if (info.playlistItem > 0) plan.arguments << QStringLiteral("--playlist-items") << QString::number(info.playlistItem);
        plan.arguments << QStringLiteral("--") << link;
        return plan;
    }

    bool reportsProgress() const override { return true; }

    std::optional<DownloadProgressLine> readProgressLine(const QString& line) const override
    {
        if (!line.startsWith(QLatin1String(kProgressTag))) return std::nullopt;
        const QStringList fields = line.mid(qsizetype(sizeof(kProgressTag) - 1)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        auto field = [&fields](qsizetype i) { return i < fields.size() ? numberField(fields.at(i)) : std::nullopt; };
        const std::optional<double> downloaded = field(0);
        if (!downloaded) return std::nullopt;
        DownloadProgressLine progress;
        progress.downloaded = clampToSigned(*downloaded);
        progress.total = clampToSigned(field(1).value_or(field(2).value_or(0)));
        progress.speed = field(3).value_or(0);
        progress.secondsLeft = field(4).value_or(-1);
        return progress;
    }

    std::optional<QString> readFileLine(const QString& line) const override
    {
        if (!line.startsWith(QLatin1String(kFileTag))) return std::nullopt;
        const QString path = line.mid(qsizetype(sizeof(kFileTag) - 1));
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }

    std::optional<QString> readErrorLine(const QString& line) const override
    {
        if (!line.startsWith(QLatin1String("ERROR: "))) return std::nullopt;
        QString reason = line.mid(7).trimmed();
        // The program's advice to report the fault upstream, and the exception behind it, are no reason.
        for (const char* tail : {"; please report this issue", " (caused by "}) {
            if (const qsizetype at = reason.indexOf(QLatin1String(tail)); at > 0) reason.truncate(at);
        }
        // "[extractor] id: " in front of the message.
        if (reason.startsWith(QLatin1Char('['))) {
            if (const qsizetype close = reason.indexOf(QLatin1String("] ")); close > 0) reason.remove(0, close + 2);
            if (reason.startsWith(QLatin1String("None: "))) reason.remove(0, 6);
        }
        return reason.isEmpty() ? std::nullopt : std::optional<QString>(reason);
    }
};

} // namespace

namespace download_detail {
const DownloaderProgram& youtubeDLProgram()
{
    static const YoutubeDLProgram program;
    return program;
}
} // namespace download_detail
