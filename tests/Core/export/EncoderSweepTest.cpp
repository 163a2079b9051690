// Every (format, video codec, audio codec) the catalogue offers, at a few offered sizes and frame rates, and
// every offered sample rate, channel layout and audio bit rate, written through the encoder the export picks
// and read back whole. Slow: its own label (export_sweep).
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include "EncoderTestSupport.h"
#include "export/QVConvertManager.h"
#include "model/QVStringExtensions.h"

namespace {

using encodertest::ClipRequest;

// Source of each offered format, codec, size and rate, so a new catalogue entry joins the sweep
// without a change here.
QVConvertManager& catalogue() { return QVConvertManager::deafultManager(); }

// Falls back to the first offered value, or to a null string when the list is empty, which toInt()
// then reads as 0.
QString pick(const QStringList& list, const QString& preferred)
{
    return list.contains(preferred) ? preferred : list.value(0);
}

// Both tests build requests from the catalogue and pass them to run(), which encodes, checks and
// deletes one file at a time. They collect the failure lines and assert once at the end, so a
// single bad combination does not hide the others.
class EncoderSweepTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = QVTest::makeTempDir(QStringLiteral("sweep")); }
    // Encodes and checks one request; a failure line, or empty.
    QString run(const ClipRequest& r, const QString& label)
    {
        // The counter gives each request its own file name, so a file left from an earlier request
        // cannot be taken for this one's output.
        const QString out = QDir(dir_).filePath(QStringLiteral("%1.%2").arg(++counter_).arg(r.extension));
        QString error = encodertest::encodeClip(r, out);
        if (error.isEmpty()) {
            // Except for H263, the written width is expected to be the asked width rounded up to a
            // multiple of 16: 854 becomes (854 + 15) / 16 * 16 = 864, while 1280 stays. The height
            // is expected unchanged. For sound only, 0 is passed on, which turns the size check
            // off.
            const int width = r.videoCodec == QLatin1String("H263") || r.videoCodec.isEmpty() ? r.width : (r.width + 15) / 16 * 16;
            error = encodertest::checkWritten(r, out, r.videoCodec.isEmpty() ? 0 : width, r.height);
        }
        // Removed after a failure too, so the sweep does not fill the disk with its many outputs.
        QFile::remove(out);
        return error.isEmpty() ? QString() : label + QStringLiteral(": ") + error;
    }
    QString dir_;
    int counter_ = 0;
};

TEST_F(EncoderSweepTest, EveryOfferedPairAtSeveralSizesAndRates)
{
    QStringList failures;
    for (const QString& format : catalogue().videoFormat()) {
        const QString ext = catalogue().videoExtension(format);
        for (const QString& vcodec : catalogue().videoCodecWithFormat(format)) {
            const QStringList sizes = catalogue().videoSizes(vcodec, format);
            const QStringList rates = catalogue().videoFrameRates(vcodec);
            // The first offered size is the base, with 1280 x 720 and the second size added when
            // offered. first() needs a list that is not empty, so each codec must offer at least
            // one size and one rate.
            QStringList trySizes{sizes.first()};
            if (sizes.contains(QStringLiteral("{1280, 720}"))) trySizes << QStringLiteral("{1280, 720}");
            if (sizes.size() > 1 && !trySizes.contains(sizes.at(1))) trySizes << sizes.at(1);
            QStringList tryRates{rates.first(), rates.last()};
            if (rates.contains(QStringLiteral("24"))) tryRates << QStringLiteral("24");
            for (const QString& acodec : catalogue().audioCodecWithFormat(format)) {
                for (const QString& size : trySizes)
                    for (const QString& rate : tryRates) {
                        ClipRequest r;
                        r.extension = ext;
                        r.videoCodec = vcodec;
                        r.audioCodec = acodec;
                        const QSize s = QVStringExtensions::sizeValue(size).toSize();
                        r.width = s.width();
                        r.height = s.height();
                        r.fps = rate.toFloat();
                        // The bit rate comes from the catalogue's own quality rule for this format
                        // and codec rather than from a fixed number.
                        r.videoKbps = int(catalogue().KbpsFromQuality(1, format, vcodec));
                        r.sampleRate = pick(catalogue().sampleRateWithAudioCodec(acodec, format), QStringLiteral("44100")).toInt();
                        r.channel = pick(catalogue().channels(acodec), QStringLiteral("Stereo"));
                        // Half a second gives 15 project time steps at rates up to 30 fps, and
                        // more above that.
                        r.seconds = 0.5;
                        const QString f = run(r, QStringLiteral("%1 %2/%3 %4 at %5 fps").arg(format, vcodec, acodec, size, rate));
                        if (!f.isEmpty()) failures << f;
                    }
            }
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed:\n" << qPrintable(failures.join(QLatin1Char('\n')));
}

TEST_F(EncoderSweepTest, EveryOfferedSoundSetting)
{
    QStringList failures;
    // Runs each given sample rate with every channel layout and audio bit rate. An empty video
    // codec makes the request sound only.
    auto sweep = [&](const QString& format, const QString& ext, const QString& vcodec, const QString& acodec,
                     const QStringList& rates) {
        for (const QString& rate : rates)
            for (const QString& channel : catalogue().channels(acodec))
                for (const QString& kbps : catalogue().audioBitRates()) {
                    ClipRequest r;
                    r.extension = ext;
                    r.videoCodec = vcodec;
                    r.audioCodec = acodec;
                    // A sound-only request keeps the default picture fields, which the encode and
                    // check then leave out of account for size.
                    if (!vcodec.isEmpty()) {
                        const QSize s = QVStringExtensions::sizeValue(catalogue().videoSizes(vcodec, format).first()).toSize();
                        r.width = s.width();
                        r.height = s.height();
                        r.fps = catalogue().videoFrameRates(vcodec).first().toFloat();
                        r.videoKbps = 500;
                    }
                    r.sampleRate = rate.toInt();
                    r.channel = channel;
                    r.audioKbps = kbps.toInt();
                    // At 44100 Hz this is 13230 samples per channel, which fills 13 blocks of 1024
                    // with the last one short.
                    r.seconds = 0.3;
                    const QString f = run(r, QStringLiteral("%1 %2 %3 Hz %4 %5 kbit/s").arg(format, acodec, rate, channel, kbps));
                    if (!f.isEmpty()) failures << f;
                }
    };
    // Sound settings are tried beside the first video codec of each format only; the other test
    // covers the remaining pairs.
    for (const QString& format : catalogue().videoFormat())
        for (const QString& acodec : catalogue().audioCodecWithFormat(format))
            sweep(format, catalogue().videoExtension(format), catalogue().videoCodecWithFormat(format).first(), acodec,
                  catalogue().sampleRateWithAudioCodec(acodec, format));
    // For sound-only formats the format name also serves as the audio codec name.
    for (const QString& format : catalogue().audioFormat())
        sweep(format, catalogue().audioExtension(format), QString(), format, catalogue().sampleRates(format));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed:\n" << qPrintable(failures.join(QLatin1Char('\n')));
}

} // namespace
