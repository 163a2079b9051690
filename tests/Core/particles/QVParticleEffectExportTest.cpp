/*
 * Checks the particle effect exporter from the outside: its pure helpers for type, length, frame
 * count and size, then whole exports to disk. An Export object starts a job and polls an atomic
 * counter until the handler has reported. A successful file is then handed to ffprobe, whose JSON
 * supplies codec, size, rate and frame count. Refused requests must still reach the handler, with
 * a false result and no file left behind.
 */
#include "particles/QVParticleEffectExport.h"

#include <atomic>
#include <mutex>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "foundation/Dispatch.h"

namespace {

// What ffprobe reports of the file's streams.
QJsonObject probe(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                        QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                                        QStringLiteral("-of"), QStringLiteral("json"), path});
    // A timeout gives an empty object, so the caller's check for one stream fails instead of
    // reading partial JSON.
    if (!p.waitForFinished(60000 * QVTest::timeScale())) return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Runs one export and waits (bounded) for its handler.
struct Export {
    // The count is never reset, so each export needs a fresh object: a second run on the same one
    // would return at once.
    std::atomic<int> calls{0};
    std::atomic<bool> result{false};
    // Starts as true so that a handler that never runs cannot pass the check for a background
    // queue.
    std::atomic<bool> onMain{true};
    bool run(int32_t type, float duration, QSizeF size, const QString& path)
    {
        QVParticleEffectExport::generateParticelEffectVideoWithEffectType(type, duration, size, path, [this](bool ok) {
            onMain = DispatchQueue::isMainThread();
            result = ok;
            // Raised last, because the waiting thread polls this counter and reads the other two
            // fields as soon as it is above zero.
            ++calls;
        });
        return QVTest::waitUntil([this] { return calls > 0; }, 120000);
    }
};

} // namespace

TEST(QVParticleEffectExport, TypesAndTimes)
{
    for (int32_t type : {1, 8}) EXPECT_TRUE(QVParticleEffectExport::isParticleEffectWithType(type));
    for (int32_t type : {0, 9, -1}) EXPECT_FALSE(QVParticleEffectExport::isParticleEffectWithType(type));
    const auto length = QVParticleEffectExport::effectLength(2.5f);
    // This is 2.5 × 2^31 while the timescale is 2^31 − 1, so the stored length is a hair over 2.5
    // seconds. At 25 frames a second that is 62.5 frames, counted as 63.
    EXPECT_EQ(length.value, 5368709120);
    EXPECT_EQ(length.timescale, 2147483647);
    EXPECT_EQ(QVParticleEffectExport::frameCount(length), 63) << "62.5 frames: the last one partial";
    // Exactly 2 × 25: a whole number of frames must not gain a partial one.
    EXPECT_EQ(QVParticleEffectExport::frameCount(QVParticleEffectExport::effectLength(2.0f)), 50);
    EXPECT_EQ(QVParticleEffectExport::effectLength(0).value, 0);
    EXPECT_EQ(QVParticleEffectExport::effectLength(-1).value, 0);
    EXPECT_EQ(QVParticleEffectExport::effectLength(std::nanf("")).value, 0);
    // An odd width drops to the even number below it, so 321 becomes 320 and a width of 1 becomes
    // 0.
    EXPECT_EQ(QVParticleEffectExport::encodedSize(QSizeF(321, 240)), QSizeF(320, 240));
    EXPECT_EQ(QVParticleEffectExport::encodedSize(QSizeF(1, 240)).width(), 0);
}

TEST(QVParticleEffectExport, WritesAnH264Mp4OfTheRequestedSizeRateAndLength)
{
    const QString path = QVTest::makeTempDir() + QStringLiteral("/snow.mp4");
    {
        // Leaves junk at the target path, which the export has to replace. The inner scope closes
        // the file before the export starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a video");
    }
    Export e;
    ASSERT_TRUE(e.run(1, 2.0f, QSizeF(320, 240), path));
    // Leaves time for an unwanted second call to show up in the count.
    QVTest::pumpFor(20);
    EXPECT_EQ(e.calls, 1) << "the handler is called once";
    EXPECT_TRUE(e.result);
    EXPECT_FALSE(e.onMain) << "the handler runs on the export's queue";
    const QJsonObject info = probe(path);
    const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
    ASSERT_EQ(streams.size(), 1) << "video only, no sound";
    const QJsonObject v = streams[0].toObject();
    EXPECT_EQ(v.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(v.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(v.value(QStringLiteral("height")).toInt(), 240);
    EXPECT_EQ(v.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("25/1"));
    // The 2 seconds at 25 frames each, counted by decoding. ffprobe writes this number and the
    // duration as JSON strings, hence the conversions.
    EXPECT_EQ(v.value(QStringLiteral("nb_read_frames")).toString(), QStringLiteral("50"));
    EXPECT_NEAR(info.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(),
                2.0, 0.05);
    EXPECT_TRUE(info.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString().contains(
        QStringLiteral("mp4")));
}

TEST(QVParticleEffectExport, RefusedRequestsEndWithNoAndNoFile)
{
    const QString dir = QVTest::makeTempDir();
    struct Case {
        int32_t type;
        float duration;
        QSizeF size;
    };
    // Each case breaks one condition only: type 9 is outside 1 to 8, then a zero duration, then a
    // zero width.
    for (const Case& c : {Case{9, 1, {64, 64}}, Case{2, 0, {64, 64}}, Case{2, 1, {0, 64}}}) {
        const QString path = dir + QStringLiteral("/refused.mp4");
        Export e;
        ASSERT_TRUE(e.run(c.type, c.duration, c.size, path));
        EXPECT_FALSE(e.result) << c.type << " " << c.duration;
        EXPECT_EQ(e.calls, 1);
        EXPECT_FALSE(QFile::exists(path));
    }
}
