/*
 * Checks which paths MediaInputGuard opens: regular files holding their own media must open, while
 * other kinds of path and text formats such as playlists must be refused, each group with its own
 * error code. The inputs are fixtures, copies of them under awkward names, and small files written
 * to a temporary folder. Opened inputs are probed further with FFmpeg, so a returned context alone
 * does not pass. The last test counts packets to prove that a pattern-like name is taken
 * literally.
 */
#include "av/MediaInputGuard.h"

#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "QVTestSupport.h"

namespace {

// A failed ASSERT leaves only this helper, so the calling test records the failure but runs on.
// The file is closed when `f` goes out of scope, before the caller uses the path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Every kind of input a user may hand over, named as a movie: only a plain media file opens.
TEST(MediaInputGuardTest, OpensOnlyRegularFilesThatReadNothingElse)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QV_REQUIRE_FIXTURE(ts, "pattern.ts");
    QV_REQUIRE_FIXTURE(png, "picture.png");
    const QString dir = QVTest::makeTempDir();
    const QString concatList = dir + QStringLiteral("/concat.mp4");
    // The list names a fixture that exists, so a refusal cannot be put down to a missing target.
    writeFile(concatList, "ffconcat version 1.0\nfile '" + mp4.toUtf8() + "'\n");
    const QString playlist = dir + QStringLiteral("/playlist.mp4");
    writeFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n" + ts.toUtf8() + "\n#EXT-X-ENDLIST\n");
    const QString remoteList = dir + QStringLiteral("/remote.mp4");
    writeFile(remoteList, "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n");
    const QString metadata = dir + QStringLiteral("/meta.mp4");
    writeFile(metadata, ";FFMETADATA1\ntitle=x\n");
    const QString fifo = dir + QStringLiteral("/pipe.mp4");
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir + QStringLiteral("/folder.mp4");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A picture whose name reads as a numbered pattern, beside a file the pattern would name.
    const QString patterned = dir + QStringLiteral("/frame%d.png");
    ASSERT_TRUE(QFile::copy(png, patterned));
    // With this copy present, reading the name as a pattern could open too. The table row cannot
    // tell the two readings apart; the packet count in the next test does.
    ASSERT_TRUE(QFile::copy(png, dir + QStringLiteral("/frame1.png")));
    // A name with a colon is a file, not a protocol.
    const QString colon = dir + QStringLiteral("/concat:clip.mp4");
    ASSERT_TRUE(QFile::copy(mp4, colon));

    struct Case {
        const char* name;
        QString path;
        qint64 code; // 0: opens
    };
    // Addresses and protocol strings are judged as paths, and no regular file has such a name,
    // hence kNotRegularFile. kRefusedReference is for regular files refused for their content.
    const Case cases[] = {
        {"plain mp4", mp4, 0},
        {"transport stream", ts, 0},
        {"picture", png, 0},
        {"picture with a pattern name", patterned, 0},
        {"name with a colon", colon, 0},
        {"concat list named .mp4", concatList, MediaInputGuard::kRefusedReference},
        {"hls playlist named .mp4", playlist, MediaInputGuard::kRefusedReference},
        {"hls playlist of an address", remoteList, MediaInputGuard::kRefusedReference},
        {"ffmetadata", metadata, MediaInputGuard::kRefusedReference},
        {"http address", QStringLiteral("http://127.0.0.1:9/clip.mp4"), MediaInputGuard::kNotRegularFile},
        {"concat protocol", QStringLiteral("concat:") + mp4 + QStringLiteral("|") + mp4,
         MediaInputGuard::kNotRegularFile},
        {"fifo named .mp4", fifo, MediaInputGuard::kNotRegularFile},
        {"folder named .mp4", folder, MediaInputGuard::kNotRegularFile},
        {"missing file", dir + QStringLiteral("/none.mp4"), MediaInputGuard::kNotRegularFile},
        {"device", QStringLiteral("/dev/zero"), MediaInputGuard::kNotRegularFile},
    };
    for (const Case& c : cases) {
        auto opened = MediaInputGuard::open(c.path);
        if (c.code == 0) {
            ASSERT_TRUE(opened.ok()) << c.name << ": " << qPrintable(opened.error().localizedDescription());
            ASSERT_NE(opened.value(), nullptr) << c.name;
            // Opening may read no more than a header; this call reads on into the data to find the
            // streams and returns a negative value on failure.
            EXPECT_GE(avformat_find_stream_info(opened.value().get(), nullptr), 0) << c.name;
            EXPECT_GE(opened.value()->nb_streams, 1u) << c.name;
        } else {
            ASSERT_FALSE(opened.ok()) << c.name;
            EXPECT_EQ(opened.error().domain, MediaInputGuard::kErrorDomain) << c.name;
            EXPECT_EQ(opened.error().code, c.code) << c.name;
            // The reason reaches the user.
            EXPECT_FALSE(opened.error().localizedDescription().isEmpty()) << c.name;
        }
    }
}

// A picture named as a pattern is read as itself: one picture, not the numbered files beside it.
TEST(MediaInputGuardTest, PatternNamedPictureIsOnePicture)
{
    QV_REQUIRE_FIXTURE(png, "picture.png");
    const QString dir = QVTest::makeTempDir();
    const QString patterned = dir + QStringLiteral("/shot%d.png");
    ASSERT_TRUE(QFile::copy(png, patterned));
    // Taken as a pattern, the name would match shot1.png to shot3.png and give three packets
    // instead of one.
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(QFile::copy(png, dir + QStringLiteral("/shot%1.png").arg(i)));
    auto opened = MediaInputGuard::open(patterned);
    ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().localizedDescription());
    // Borrowed pointer: `opened` keeps ownership and must outlive its use.
    AVFormatContext* fc = opened.value().get();
    ASSERT_GE(avformat_find_stream_info(fc, nullptr), 0);
    ff::PacketPtr packet = ff::makePacket();
    int packets = 0;
    while (av_read_frame(fc, packet.get()) >= 0) {
        ++packets;
        // Each successful read hands over a reference, which must be released before the packet is
        // reused.
        av_packet_unref(packet.get());
        // Bounds the loop if the input keeps yielding packets; it then stops at 11, and the check
        // below still fails.
        if (packets > 10) break;
    }
    EXPECT_EQ(packets, 1);
}
