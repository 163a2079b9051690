/*
 * Builds a video description from three dictionary shapes and writes the saved one back. The
 * general and the saved reader share readCommonKeys and differ in how they read streams, while
 * videoInfoWithYoutubeInfo fills just a title and one stream per format. The video and audio lists
 * are filtered from the streams on each call, and the select methods index into those filtered
 * lists. Adding, removing or reordering streams can therefore change what videoIndex and
 * audioIndex point to.
 */
#include "download/VPVideoInfo.h"

#include <QFileInfo>
#include <QVariantList>

#include "download/detail/DownloadValues.h"

using namespace download_detail;

namespace {

// Compared with case and without a dot. This list and audioExts share no entry, so a stream is
// never in both views, and one whose first clip is, say, "webm" is in neither.
const QStringList& videoExts()
{
    static const QStringList exts = {QStringLiteral("f4v"), QStringLiteral("mp4"), QStringLiteral("ts"),
                                     QStringLiteral("flv")};
    return exts;
}

const QStringList& audioExts()
{
    static const QStringList exts = {QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("caf"),
                                     QStringLiteral("wmv")};
    return exts;
}

// Keeps the order of the input and hands out the same shared streams, not copies, so a change made
// through the result shows in the video too. Only the first clip's extension counts.
QList<std::shared_ptr<VPStreamInfo>> streamsWithFirstExt(const QList<std::shared_ptr<VPStreamInfo>>& streams,
                                                         const QStringList& exts)
{
    QList<std::shared_ptr<VPStreamInfo>> out;
    for (const auto& s : streams) {
        if (!s->clips.isEmpty() && exts.contains(s->firstExt())) out.append(s);
    }
    return out;
}

// A keyed object's values (in its key order) or a list's elements.
QVariantList elementsOf(const QVariant& v)
{
    if (isNone(v)) return {};
    // The map is ordered by key as text, so streams keyed "137" and "22" come out with "137"
    // first.
    if (v.metaType().id() == QMetaType::QVariantMap) return v.toMap().values();
    return v.toList();
}

quint64 indexValue(const QVariant& v)
{
    // Clamped before the cast, because a negative number made unsigned would become a huge index:
    // -1 gives 0.
    return static_cast<quint64>(std::max<qint32>(0, int32Value(v)));
}

void readCommonKeys(VPVideoInfo& video, const QVariantMap& info)
{
    video.site = textFor(info, "site");
    video.title = textFor(info, "title");
    // Takes out each bar without putting anything in its place: "a|b" becomes "ab".
    if (!video.title.isNull()) video.title.remove(QLatin1Char('|'));
    video.type = textFor(info, "type");
    video.platform = textFor(info, "platform");
    video.url = textFor(info, "url");
    // info() writes the key with this same spelling; changing it in one place would stop saved
    // totals from being read.
    video.totalSize = static_cast<float>(doubleValue(info.value(QStringLiteral("tatalSize"))));
    video.downloadSize = static_cast<float>(doubleValue(info.value(QStringLiteral("downloadSize"))));
    video.videoIndex = indexValue(info.value(QStringLiteral("videoIndex")));
    video.audioIndex = indexValue(info.value(QStringLiteral("audioIndex")));
}

} // namespace

std::shared_ptr<VPVideoInfo> VPVideoInfo::videoInfoWithInfo(const QVariantMap& info, bool fromNet)
{
    Q_UNUSED(fromNet);
    auto video = std::make_shared<VPVideoInfo>();
    readCommonKeys(*video, info);
    for (const QVariant& element : elementsOf(info.value(QStringLiteral("streams")))) {
        const QVariantMap m = element.toMap();
        auto stream = VPStreamInfo::streamInfoWithInfo(m);
        if (m.contains(QStringLiteral("id"))) stream->streamIDKey = textFor(m, "id");
        if (stream->quality.contains(QLatin1String("tiny"))) {
            // A tiny stream stands once for each of its audio parts.
            for (const auto& clip : stream->clips) {
                // The same pointer is appended once per m4a part: two such parts give two entries
                // that share one stream, and no such part leaves the stream out.
                if (clip->ext == QLatin1String("m4a")) video->streams.append(stream);
            }
        } else {
            video->streams.append(stream);
        }
    }
    // These come after the main streams and so take later places in the filtered lists. Neither
    // the id nor the tiny rule applies to them.
    for (const char* key : {"audioStream", "videoStream"}) {
        for (const QVariant& element : elementsOf(info.value(QLatin1String(key))))
            video->streams.append(VPStreamInfo::streamInfoWithInfo(element.toMap()));
    }
    return video;
}

std::shared_ptr<VPVideoInfo> VPVideoInfo::videoInfoWithYoutubeInfo(const QVariantMap& info, bool fromNet)
{
    Q_UNUSED(fromNet);
    auto video = std::make_shared<VPVideoInfo>();
    video->title = info.contains(QStringLiteral("title")) ? textFor(info, "title") : QStringLiteral("--");
    if (video->title.isNull()) video->title = QStringLiteral("--");
    // A file name replaces the title read above. Only the text from the last dot on is cut:
    // "Clip.v2.mp4" gives "Clip.v2".
    if (info.contains(QStringLiteral("_filename"))) {
        const QString name = textFor(info, "_filename");
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        video->title = dot >= 0 ? name.left(dot) : name;
    }
    for (const QVariant& element : elementsOf(info.value(QStringLiteral("formats")))) {
        const QVariantMap m = element.toMap();
        auto format = std::make_shared<YoutubeFormat>();
        format->formatID = textFor(m, "format_id");
        format->formatType = textFor(m, "ext");
        const QString size = textFor(m, "filesize");
        format->fileSizeString = size.isNull() ? QStringLiteral("0") : size;
        const QVariant w = m.value(QStringLiteral("width"));
        const QVariant h = m.value(QStringLiteral("height"));
        // Both sides are needed, as in 1920x1080; with one missing the text is "--" and not half a
        // size.
        format->resolution = isNone(w) || isNone(h) ? QStringLiteral("--")
                                                    : textValue(w) + QLatin1Char('x') + textValue(h);
        format->videoCodec = textFor(m, "vcodec");
        format->audioCodec = textFor(m, "acodec");
        // These streams carry a format but no clips, so videoStreams and audioStreams skip them,
        // and enableVideo and enableAudio stay false.
        auto stream = std::make_shared<VPStreamInfo>();
        stream->youtubeInfo = format;
        video->streams.append(stream);
    }
    return video;
}

std::shared_ptr<VPVideoInfo> VPVideoInfo::videoInfoWithSavedInfo(const QVariantMap& info)
{
    auto video = std::make_shared<VPVideoInfo>();
    readCommonKeys(*video, info);
    for (const QVariant& element : info.value(QStringLiteral("streams")).toList())
        video->streams.append(VPStreamInfo::streamInfoWithSavedInfo(element.toMap()));
    video->videoFilePath = textFor(info, "videoFilePath");
    video->audioFilePath = textFor(info, "audioFilePath");
    video->tmpFilePath = textFor(info, "tmpFilePath");
    video->downloader = textFor(info, "downloader");
    // A negative saved number becomes 0, the value for a link of one video.
    video->playlistItem = std::max<qint64>(0, int64Value(info.value(QStringLiteral("playlistItem"))));
    return video;
}

QList<std::shared_ptr<VPStreamInfo>> VPVideoInfo::videoStreams() const
{
    return streamsWithFirstExt(streams, videoExts());
}

QList<std::shared_ptr<VPStreamInfo>> VPVideoInfo::audioStreams() const
{
    return streamsWithFirstExt(streams, audioExts());
}

std::shared_ptr<VPStreamInfo> VPVideoInfo::selectVideoStream() const
{
    const auto list = videoStreams();
    // An index past the end gives null. An empty list does too, since 0 < 0 is false, so callers
    // must test the result.
    return videoIndex < static_cast<quint64>(list.size()) ? list.at(static_cast<qsizetype>(videoIndex)) : nullptr;
}

std::shared_ptr<VPStreamInfo> VPVideoInfo::selectAudioStream() const
{
    const auto list = audioStreams();
    return audioIndex < static_cast<quint64>(list.size()) ? list.at(static_cast<qsizetype>(audioIndex)) : nullptr;
}

// The filter has already dropped streams without clips, so this is true exactly when videoIndex
// lies within the video list.
bool VPVideoInfo::enableVideo() const
{
    const auto s = selectVideoStream();
    return s && !s->clips.isEmpty();
}

bool VPVideoInfo::enableAudio() const
{
    const auto s = selectAudioStream();
    return s && !s->clips.isEmpty();
}

QVariantMap VPVideoInfo::info() const
{
    QVariantMap m;
    // Tells null from empty: a null text leaves its key out, an empty one is written.
    auto putText = [&m](const char* key, const QString& value) {
        if (!value.isNull()) m.insert(QLatin1String(key), value);
    };
    auto streamList = [](const QList<std::shared_ptr<VPStreamInfo>>& list) {
        QVariantList out;
        for (const auto& s : list) out.append(s->info());
        return out;
    };
    putText("title", title);
    putText("type", type);
    putText("platform", platform);
    m.insert(QStringLiteral("videoIndex"), videoIndex);
    m.insert(QStringLiteral("audioIndex"), audioIndex);
    m.insert(QStringLiteral("streams"), streamList(streams));
    m.insert(QStringLiteral("audioStream"), streamList(audioStreams()));
    m.insert(QStringLiteral("videoStream"), streamList(videoStreams()));
    putText("url", url);
    putText("videoFilePath", videoFilePath);
    putText("audioFilePath", audioFilePath);
    putText("tmpFilePath", tmpFilePath);
    // Here an empty text is left out as well, unlike the other texts.
    if (!downloader.isEmpty()) putText("downloader", downloader);
    if (playlistItem > 0) m.insert(QStringLiteral("playlistItem"), playlistItem);
    m.insert(QStringLiteral("tatalSize"), static_cast<double>(totalSize));
    m.insert(QStringLiteral("downloadSize"), static_cast<double>(downloadSize));
    return m;
}
