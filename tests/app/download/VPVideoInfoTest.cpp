/*
 * Builds VPVideoInfo objects from JSON files and small literals, then checks the streams, the
 * video and audio views, the chosen indexes and the saved form that come out. jsonFile() reads its
 * input through the same VideoDownloadTool parser that has a table of cases further down, so a
 * fault in that parser also shows in the tests that load files. Stream order is part of what is
 * checked, because a choice is stored as an index.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

#include "download/VPVideoInfo.h"
#include "download/VideoDownloadTool.h"
#include "QVTestSupport.h"

namespace {

// Uses EXPECT because ASSERT needs a function returning void. After a failure an empty map is
// returned, so the calling test goes on and reports its own mismatches too.
QVariantMap jsonFile(const QString& name)
{
    QFile f(QVTest::testDataPath(QStringLiteral("app/download/data/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const auto parsed = VideoDownloadTool::dictionaryWithJsonString(QString::fromUtf8(f.readAll()));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(QVariantMap{});
}

// Keeps order and repeats, so comparing the result also catches streams that are swapped or
// doubled.
QStringList qualities(const QList<std::shared_ptr<VPStreamInfo>>& streams)
{
    QStringList out;
    for (const auto& s : streams) out << s->quality;
    return out;
}

TEST(VPVideoInfoTest, SecondProgramDescriptionBuildsStreamsAndViews)
{
    const auto video = VPVideoInfo::videoInfoWithInfo(jsonFile(QStringLiteral("annie-streams.json")), false);
    EXPECT_EQ(video->title, QStringLiteral("ab"));
    EXPECT_EQ(video->site, QStringLiteral("Example"));
    EXPECT_EQ(video->url, QStringLiteral("https://example.com/watch/1"));
    // Keyed streams in key order; the tiny stream once per m4a part, the tiny one without m4a dropped;
    // "audioStream" and "videoStream" behind them.
    EXPECT_EQ(qualities(video->streams), (QStringList{QStringLiteral("1080p"), QStringLiteral("360p"),
                                                      QStringLiteral("tiny audio"), QStringLiteral("tiny audio"),
                                                      QStringLiteral("web"), QStringLiteral("audio"),
                                                      QStringLiteral("extra")}));
    // The key a stream was listed under is kept as its streamIDKey.
    EXPECT_EQ(video->streams.at(0)->streamIDKey, QStringLiteral("hd"));
    EXPECT_EQ(video->streams.at(1)->size, 120); // a size given as text
    EXPECT_EQ(video->streams.at(0)->clips.at(0)->api_url, QStringLiteral("a1"));
    // Together the two views hold six of the seven streams: "web" is in neither, and the two "tiny
    // audio" entries count as audio alone.
    EXPECT_EQ(qualities(video->videoStreams()), (QStringList{QStringLiteral("1080p"), QStringLiteral("360p"),
                                                             QStringLiteral("extra")}));
    EXPECT_EQ(qualities(video->audioStreams()), (QStringList{QStringLiteral("tiny audio"), QStringLiteral("tiny audio"),
                                                             QStringLiteral("audio")}));
    // Local paths never come from a program's output.
    EXPECT_TRUE(video->videoFilePath.isEmpty());
    EXPECT_TRUE(video->tmpFilePath.isEmpty());
}

TEST(VPVideoInfoTest, FirstProgramDescriptionTakesTheFileNameAndFormats)
{
    const auto video = VPVideoInfo::videoInfoWithYoutubeInfo(jsonFile(QStringLiteral("youtube-formats.json")), false);
    // The inner dot has to survive, so cutting the file name at its first dot would fail here.
    EXPECT_EQ(video->title, QStringLiteral("clip.part1"));
    // Stops the test on a wrong count, since the loop below reads three entries by position.
    ASSERT_EQ(video->streams.size(), 3);
    // Expected values in stream order. A resolution of "--" marks one that is not known, and the
    // size is compared as text, "0" in the second row.
    struct Row {
        const char* id;
        const char* type;
        const char* size;
        const char* resolution;
    } rows[] = {{"137", "mp4", "5000", "1920x1080"}, {"hls-720p", "mp4", "0", "--"}, {"140", "m4a", "1234", "--"}};
    for (int i = 0; i < 3; ++i) {
        const auto& f = video->streams.at(i)->youtubeInfo;
        ASSERT_TRUE(f);
        EXPECT_EQ(f->formatID, QLatin1String(rows[i].id));
        EXPECT_EQ(f->formatType, QLatin1String(rows[i].type));
        EXPECT_EQ(f->fileSizeString, QLatin1String(rows[i].size));
        EXPECT_EQ(f->resolution, QLatin1String(rows[i].resolution));
    }
    // Such streams have no parts: in neither view.
    EXPECT_TRUE(video->videoStreams().isEmpty());
    EXPECT_TRUE(video->audioStreams().isEmpty());
    // With neither a file name nor a title, the title becomes "--"; the next check shows a plain
    // "title" being used when it is there.
    EXPECT_EQ(VPVideoInfo::videoInfoWithYoutubeInfo({}, false)->title, QStringLiteral("--"));
    EXPECT_EQ(VPVideoInfo::videoInfoWithYoutubeInfo({{QStringLiteral("title"), QStringLiteral("T")}}, true)->title,
              QStringLiteral("T"));
}

TEST(VPVideoInfoTest, ChosenStreamsOutOfRangeOrWithoutPartsAreNotEnabled)
{
    auto video = std::make_shared<VPVideoInfo>();
    // Makes a stream with one clip of the given extension, or with no clips when passed null.
    auto stream = [](const char* ext) {
        auto s = std::make_shared<VPStreamInfo>();
        if (ext) {
            auto c = std::make_shared<VPClipInfo>();
            c->ext = QLatin1String(ext);
            s->clips.append(c);
        }
        return s;
    };
    // Positions 0 and 1 hold video parts, 2 an audio part, and 3 has no parts.
    video->streams = {stream("mp4"), stream("ts"), stream("m4a"), stream(nullptr)};
    video->videoIndex = 1;
    // Compares pointers, so the selection has to be the same object and not an equal copy.
    EXPECT_EQ(video->selectVideoStream(), video->streams.at(1));
    EXPECT_TRUE(video->enableVideo());
    video->videoIndex = 3;
    // Position 3 exists in streams but has no parts, and it lies past the two streams with video
    // parts; the selection is null, not a fallback to another stream.
    EXPECT_EQ(video->selectVideoStream(), nullptr);
    EXPECT_FALSE(video->enableVideo());
    video->audioIndex = 0;
    // Index 0 is enabled although the first stream is an mp4, and index 1 is not: this fits
    // counting among the audio streams, of which there is one.
    EXPECT_TRUE(video->enableAudio());
    video->audioIndex = 1;
    EXPECT_FALSE(video->enableAudio());
}

TEST(VPVideoInfoTest, SavedFormOfAnEmptyDescriptionAndARoundTrip)
{
    const QVariantMap empty = VPVideoInfo::videoInfoWithInfo({}, false)->info();
    // QVariantMap sorts its keys, so the expected list is alphabetical. It has no entry for the
    // title or the file paths, which are empty here. The spelling "tatalSize" belongs to the saved
    // form and has to match wherever it is read.
    EXPECT_EQ(empty.keys(), (QStringList{QStringLiteral("audioIndex"), QStringLiteral("audioStream"),
                                         QStringLiteral("downloadSize"), QStringLiteral("streams"),
                                         QStringLiteral("tatalSize"), QStringLiteral("videoIndex"),
                                         QStringLiteral("videoStream")}));
    // A missing key would read as 0 as well; the key list above has already shown that this one is
    // present.
    EXPECT_EQ(empty.value(QStringLiteral("videoIndex")).toULongLong(), 0u);
    EXPECT_TRUE(empty.value(QStringLiteral("streams")).toList().isEmpty());
    EXPECT_EQ(empty.value(QStringLiteral("tatalSize")).toDouble(), 0.0);

    auto video = VPVideoInfo::videoInfoWithInfo(jsonFile(QStringLiteral("annie-streams.json")), false);
    video->videoIndex = 2;
    video->videoFilePath = QStringLiteral("/v/out.mp4");
    video->tmpFilePath = QStringLiteral("/v/Download/t/temp/x");
    video->totalSize = 300;
    // Request headers may carry a login, so the value is given a text that can be searched for in
    // the saved form.
    video->requestHeaders.insert(QStringLiteral("Cookie"), QStringLiteral("secret=1"));
    const QVariantMap saved = video->info();
    // The site was read as "Example" from this same file, so its absence here means that it is
    // left out of the saved form.
    EXPECT_FALSE(saved.contains(QStringLiteral("site")));
    // Searching the whole JSON text finds the cookie at whatever depth it might have been saved.
    EXPECT_FALSE(QJsonDocument::fromVariant(saved).toJson().contains("secret"));
    const QVariantMap firstStream = saved.value(QStringLiteral("streams")).toList().first().toMap();
    EXPECT_EQ(firstStream.value(QStringLiteral("urls")).toList().size(), 1);
    // An unnamed stream saves empty texts.
    const QVariantMap sd = saved.value(QStringLiteral("streams")).toList().at(1).toMap();
    EXPECT_EQ(sd.value(QStringLiteral("name")).toString(), QString());
    // toString() also gives an empty text for a missing key, so presence needs a check of its own.
    EXPECT_TRUE(sd.contains(QStringLiteral("name")));

    const auto restored = VPVideoInfo::videoInfoWithSavedInfo(saved);
    // The saved map lists streams under "streams" and again under "videoStream" and "audioStream".
    // Restoring has to give the original seven, not the views added on top.
    EXPECT_EQ(qualities(restored->streams), qualities(video->streams)); // no repeats from the two views
    EXPECT_EQ(restored->streams.at(0)->clips.size(), 1);
    EXPECT_EQ(restored->videoIndex, 2u);
    EXPECT_EQ(restored->videoFilePath, QStringLiteral("/v/out.mp4"));
    EXPECT_EQ(restored->tmpFilePath, QStringLiteral("/v/Download/t/temp/x"));
    EXPECT_EQ(restored->totalSize, 300.0f);
    // Saving the restored object gives the same map, which also covers saved fields not compared
    // one by one above.
    EXPECT_EQ(restored->info(), saved);
}

TEST(VPVideoInfoTest, DictionaryWithJsonString)
{
    // An array gives its first object, so titles "a" and "b" yield "a", while an empty array or
    // one of numbers gives nothing. Text that is not JSON is accepted if it has a "format code"
    // heading: the lines before it, the heading and the blank line are dropped, leaving the single
    // "137 mp4" line under "formats".
    struct Case {
        const char* text; // null: no text
        bool some;
        const char* title; // expected "title", or the first "formats" line
    } cases[] = {
        {nullptr, false, nullptr},
        {"", false, nullptr},
        {"[]", false, nullptr},
        {"[1, 2]", false, nullptr},
        {"[{\"title\": \"a\"}, {\"title\": \"b\"}]", true, "a"},
        {"{\"title\": \"obj\"}", true, "obj"},
        {"{\"title\": \"trunc", false, nullptr},
        {"\"text\"", false, nullptr},
        {"[youtube] abc: Downloading\nformat code  extension  resolution note\n\n137 mp4 1920x1080 DASH 5.00MiB\n",
         true, "137 mp4 1920x1080 DASH 5.00MiB"},
        {"[youtube] abc: no table here", false, nullptr},
        {"not json at all", false, nullptr},
    };
    for (const Case& c : cases) {
        const QString text = c.text ? QString::fromUtf8(c.text) : QString();
        const auto result = VideoDownloadTool::dictionaryWithJsonString(text);
        // Stops on a mismatch because the result is dereferenced below. The message swaps in
        // "(none)" because a null char pointer must not be streamed.
        ASSERT_EQ(result.has_value(), c.some) << (c.text ? c.text : "(none)");
        if (!c.some) continue;
        // Table text is returned under "formats" and parsed JSON keeps its own keys, so the key
        // present decides what the expected text is compared with.
        if (result->contains(QStringLiteral("formats"))) {
            const QVariantList lines = result->value(QStringLiteral("formats")).toList();
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines.first().toString(), QLatin1String(c.title));
        } else {
            EXPECT_EQ(result->value(QStringLiteral("title")).toString(), QLatin1String(c.title));
        }
    }
}

TEST(VPVideoInfoTest, FormatTableLine)
{
    // The columns are parted by runs of one to three spaces, so splitting at single spaces without
    // dropping the empty pieces would shift the later fields. The fourth column, "DASH", is not
    // checked.
    const auto full = YoutubeFormat::initWithString(QStringLiteral("137  mp4 1920x1080   DASH 5.00MiB"));
    EXPECT_EQ(full->formatID, QStringLiteral("137"));
    EXPECT_EQ(full->formatType, QStringLiteral("mp4"));
    EXPECT_EQ(full->resolution, QStringLiteral("1920x1080"));
    EXPECT_EQ(full->fileSizeString, QStringLiteral("5.00MiB"));
    const auto shortLine = YoutubeFormat::initWithString(QStringLiteral("137 mp4 1920x1080 DASH"));
    // Four columns instead of five leave even the ID empty, although "137" is there to read: a
    // short line is not filled in part.
    EXPECT_TRUE(shortLine->formatID.isEmpty());
    EXPECT_TRUE(shortLine->fileSizeString.isEmpty());
}

} // namespace
