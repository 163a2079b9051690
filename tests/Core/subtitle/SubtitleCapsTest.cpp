// The size and cue caps of every subtitle reader, and the peak memory of reading a file at the size cap.
#include <functional>

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringList>

#include "SubtitleTestSupport.h"
#include "subtitle/IVSubtitleASS.h"
#include "subtitle/IVSubtitleLyric.h"
#include "subtitle/IVSubtitleSRT.h"
#include "subtitle/IVSubtitleTextDetail.h"
#include "subtitle/QVSubtitles.h"

using namespace subtitle_detail;

namespace {

// The warnings of the subtitle category logged while the object lives.
class SubtitleWarnings {
public:
    SubtitleWarnings()
    {
        messages().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("quellix.subtitle.warning=true"));
        previous_ = qInstallMessageHandler(&collect);
    }
    ~SubtitleWarnings() { qInstallMessageHandler(previous_); }
    SubtitleWarnings(const SubtitleWarnings&) = delete;
    SubtitleWarnings& operator=(const SubtitleWarnings&) = delete;

    static QStringList& messages()
    {
        static QStringList all;
        return all;
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("quellix.subtitle"))
            messages().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

// What a reader made of a file: the cues (or lines) read, or that it gave its unreadable result.
struct Outcome {
    qsizetype cues = 0;
    bool unreadable = false;
};

struct Reader {
    const char* name;
    const char* extension;
    std::function<Outcome(const QString&)> read;
    // One line or block that makes exactly one cue, and what goes before the cues.
    QByteArray cue;
    QByteArray head;
};

Outcome lines(const QList<QVariantMap>& list)
{
    return {list.size(), list.isEmpty()};
}

const Reader kReaders[] = {
    {"srt", "srt",
     [](const QString& p) {
         const auto doc = IVSubtitleSRT::subtitleInfoWithSRTFilePath(p);
         return Outcome{doc->items()->size(), doc->items()->isEmpty()};
     },
     "1\n0:1 --> 0:2\nx\n\n", ""},
    {"lrc", "lrc",
     [](const QString& p) {
         const auto doc = IVSubtitleLyric::subtitleInfoWithLRCFilePath(p);
         return Outcome{doc->items()->size(), doc->items()->isEmpty() && !doc->titleInfo()->encoding};
     },
     "[0:1]x\n", "utf8\n"},
    {"ass", "ass",
     [](const QString& p) {
         const auto doc = IVSubtitleASS::subtitleInfoWithASSFilePath(p);
         const qsizetype n = doc->items() ? doc->items()->size() : 0;
         return Outcome{n, !doc->items() && !doc->keys()};
     },
     "Dialogue: 0:1,x\n", "[Events]\nFormat: Start, Text\n"},
    {"srtLines", "srt", [](const QString& p) { return lines(QVSubtitles::lyricInfoForSRTFile(p)); },
     "1\n0:1 --> 0:2\nx\n\n", ""},
    {"lrcLines", "lrc", [](const QString& p) { return lines(QVSubtitles::lyricInfoForLyricFile(p)); }, "[0:1]x\n",
     "utf8\n"},
    {"assLines", "ass", [](const QString& p) { return lines(QVSubtitles::lyricInfoForASSFile(p)); },
     "Dialogue: 0,0:1,0:2,,,,,,,x\n", ""},
};

QString fileOf(const Reader& reader, const QByteArray& bytes)
{
    return SubtitleTest::writeFile(QStringLiteral("caps.") + QLatin1String(reader.extension), bytes);
}

QByteArray withCues(const Reader& reader, qsizetype count)
{
    QByteArray out = reader.head;
    out.reserve(reader.head.size() + reader.cue.size() * count);
    for (qsizetype i = 0; i < count; ++i) out += reader.cue;
    return out;
}

bool anyContains(const QStringList& messages, QLatin1String text)
{
    for (const QString& m : messages)
        if (m.contains(text)) return true;
    return false;
}

} // namespace

TEST(SubtitleCaps, aFileOverTheSizeCapIsUnreadableAndNotRead)
{
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        // Good cues followed by a hole up to one byte past the cap: only the size is looked at.
        const QString path = fileOf(reader, withCues(reader, 3));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(kMaxSubtitleFileSize + 1));
        }
        SubtitleWarnings warnings;
        const Outcome outcome = reader.read(path);
        EXPECT_TRUE(outcome.unreadable);
        EXPECT_EQ(outcome.cues, 0);
        EXPECT_TRUE(anyContains(warnings.messages(), QLatin1String("over the cap"))) << warnings.messages().join(u'\n').toStdString();

        // The same file cut back to the cap is read.
        QFile(path).resize(kMaxSubtitleFileSize);
        EXPECT_EQ(reader.read(path).cues, 3);
    }
}

TEST(SubtitleCaps, bytesOverTheSizeCapAreUnreadable)
{
    const QByteArray cues = withCues(kReaders[0], 3);
    QByteArray big = cues;
    big.resize(kMaxSubtitleFileSize + 1, '\n');
    IVSubtitleSRT srt;
    srt.decodeSRTData(big);
    EXPECT_TRUE(srt.items()->isEmpty());
    IVSubtitleLyric lyric;
    lyric.decodeLRCData(big);
    EXPECT_FALSE(lyric.titleInfo()->encoding.has_value());
    EXPECT_TRUE(QVSubtitles::lyricInfoForSRTData(big).isEmpty());
    big.truncate(kMaxSubtitleFileSize);
    srt.decodeSRTData(big);
    EXPECT_EQ(srt.items()->size(), 3);
}

TEST(SubtitleCaps, aFileWithMoreCuesThanTheCapIsUnreadable)
{
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const QByteArray atCap = withCues(reader, kMaxSubtitleCues);
        const Outcome read = reader.read(fileOf(reader, atCap));
        EXPECT_EQ(read.cues, kMaxSubtitleCues);
        EXPECT_FALSE(read.unreadable);

        SubtitleWarnings warnings;
        const Outcome over = reader.read(fileOf(reader, atCap + reader.cue));
        EXPECT_TRUE(over.unreadable);
        EXPECT_EQ(over.cues, 0);
        EXPECT_TRUE(anyContains(warnings.messages(), QLatin1String("cues, read as unreadable")));
    }
}

TEST(SubtitleCaps, anASSFileOverTheCueCapLeavesTheDocumentAsAnUnreadableFileDoes)
{
    const Reader& ass = kReaders[2];
    const QByteArray text = "[Script Info]\nTitle: Big\n\n" + withCues(ass, kMaxSubtitleCues + 1);
    IVSubtitleASS doc;
    doc.decodeAssData(text);
    EXPECT_EQ(doc.scriptInfo(), nullptr);
    EXPECT_EQ(doc.title(), QString());
    EXPECT_FALSE(doc.keys().has_value());
    EXPECT_EQ(doc.items(), nullptr);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUELLIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUELLIX_SANITIZED 1
#endif
#endif

// Files of exactly the size cap in the shapes that cost the most per byte: line ends alone, an ordinary SRT
// (which passes the cue cap), and each format's cues packed up to the cue cap.
TEST(SubtitleCaps, peakMemoryOfAFileAtTheSizeCapIsASmallMultipleOfItsSize)
{
#ifdef QUELLIX_SANITIZED
    GTEST_SKIP() << "a sanitizer's allocator makes resident memory say nothing about the readers";
#else
    constexpr qsizetype kSize = kMaxSubtitleFileSize;
    // While decoding, the bytes (1) and their UTF-16 text (2); while reading cues, the text (2), the cues'
    // own copies of their texts (up to 2) and up to kMaxSubtitleCues cue records (a line dictionary, the
    // largest, about 500 bytes: some 3.5 times the file).
    constexpr double kMultiple = 8;
    // The head, then the unit as often as it fits (at most `count` times), then line feeds up to the cap.
    const auto filled = [&](const QByteArray& head, const QByteArray& unit, qsizetype count = kMaxSubtitleFileSize) {
        QByteArray out = head;
        out.reserve(kSize);
        for (qsizetype n = 0; n < count && out.size() + unit.size() <= kSize; ++n) out += unit;
        out.append(kSize - out.size(), '\n');
        return out;
    };
    // kMaxSubtitleCues cues, their text as long as the cap allows.
    const auto packed = [&](const QByteArray& head, const QByteArray& prefix, const QByteArray& end = "\n") {
        const qsizetype length = (kSize - head.size()) / kMaxSubtitleCues;
        return filled(head, prefix + QByteArray(length - prefix.size() - end.size(), 'w') + end, kMaxSubtitleCues);
    };
    QByteArray srt;
    for (int n = 1; n < 40; ++n)
        srt += QByteArray::number(n) + "\r\n00:01:02,345 --> 00:01:04,567\r\nWhat a character says on screen,\r\n"
                                       "and the second line of it.\r\n\r\n";
    const struct {
        const char* kind;
        const char* extension;
        QByteArray bytes;
    } cases[] = {
        {"srt", "srt", filled("", "\r\n")},
        {"srt", "srt", filled("", srt)},
        {"srt", "srt", packed("", "1\n0:1 --> 0:2\n", "\n\n")},
        {"lrc", "lrc", packed("utf8\n", "[00:01.00]")},
        {"ass", "ass", packed("[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n",
                              "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}")},
        {"srt-lines", "srt", filled("", srt)},
        {"lrc-lines", "lrc", packed("utf8\n", "[00:01.00]")},
        {"ass-lines", "ass", packed("", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,")},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.bytes.size(), kSize);
        const QString path = SubtitleTest::writeFile(QStringLiteral("peak.") + QLatin1String(c.extension), c.bytes);
        QProcess helper;
        helper.start(QStringLiteral(QUELLIX_SUBTITLE_PEAK_MEMORY), {QLatin1String(c.kind), path});
        ASSERT_TRUE(helper.waitForFinished(300000));
        ASSERT_EQ(helper.exitCode(), 0);
        const QList<QByteArray> fields = helper.readAllStandardOutput().trimmed().split(' ');
        ASSERT_EQ(fields.size(), 2);
        const qint64 growth = fields[1].toLongLong();
        SCOPED_TRACE(std::string(c.kind) + " " + c.bytes.left(60).toStdString());
        std::printf("%s: %lld cues, peak %.2f x the file\n", c.kind, fields[0].toLongLong(), double(growth) / kSize);
        EXPECT_LE(double(growth), kMultiple * kSize);
        QFile::remove(path);
    }
#endif
}
