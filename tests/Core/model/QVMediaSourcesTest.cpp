/*
 * Exercises picture, GIF, sound and text clips, from files to stored dictionaries and back. The
 * fixture registers the source classes and gives each test a temporary directory for the small
 * files it writes; larger media come from fixtures. Clips are made by QVSource::sourceWithFilePath
 * or rebuilt by sourceWithParameterDictionary, whose last argument decides whether the media is
 * loaded while reading. Copies are checked for sharing settings and frames with their original.
 * For GIFs, a count of decoded frames and the process's peak memory show how much work and space
 * the lazy reading takes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "QVTestSupport.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVAudioSource.h"
#include "model/QVGifFrames.h"
#include "model/QVImageSource.h"
#include "model/QVSourceClasses.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"

namespace {

// GoogleTest builds a new fixture object for each test, so dir is a new call to makeTempDir every
// time, while the class registration is repeated and has to bear that.
class QVMediaSourcesTest : public ::testing::Test {
protected:
    void SetUp() override { registerBuiltInSourceClasses(); }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir + QLatin1Char('/') + name;
        // The file is closed when f goes out of scope, so the bytes are on disk before the caller
        // uses the path. Empty content is allowed and gives an empty file.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString writePicture(const QString& name, QSize size)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // QImage picks the picture format from the suffix of the name, so the name must end in one
        // that Qt can write.
        const QString path = dir + QLatin1Char('/') + name;
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    QString dir = QVTest::makeTempDir();
};

// A 1x1 GIF of `frames` frames, each with a graphic control block of delay 0.
QByteArray zeroDelayGif(int frames)
{
    // Header, screen of 1x1 with two colours, then per frame a control block and a 1x1 image.
    QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff");
    for (int i = 0; i < frames; ++i)
        gif += QByteArray::fromHex("21f90400000000002c0000000001000100000202440100");
    gif += QByteArray::fromHex("3b");
    return gif;
}

// The process's resident size and its peak since the last reset, in bytes (Linux /proc); -1 when unknown.
qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // The field is passed with its colon, as in "VmRSS:". The number after it is in kB, hence the
    // factor: 5000 kB gives 5,120,000 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
// Resets the peak resident size to the current one.
bool resetPeakResidentSize()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

TEST_F(QVMediaSourcesTest, PicturesAreHeldAtMost2160AndGetAFittedThumbnail)
{
    const struct {
        // The held picture is scaled only when a side is over 2160: 4000 x 3000 becomes 2160 x
        // 1620, since 3000 * 2160 / 4000 = 1620. The thumbnail fits a 240 square in both
        // directions, so 2160 x 1000 gives 240 x 111 and 120 x 60 is doubled.
        QSize file, held, thumbnail;
    } cases[] = {
        {{4000, 3000}, {2160, 1620}, {240, 180}},
        {{2160, 1000}, {2160, 1000}, {240, 111}},
        {{1000, 2161}, {1000, 2160}, {111, 240}},
        {{120, 60}, {120, 60}, {240, 120}}, // small pictures are enlarged
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = writePicture(QStringLiteral("p%1.png").arg(n++), c.file);
        auto clip = std::dynamic_pointer_cast<QVImageSource>(QVSource::sourceWithFilePath(path));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->duration(), 4.0);
        EXPECT_EQ(clip->subType(), 1);
        EXPECT_FALSE(clip->isFetchData());
        EXPECT_EQ(clip->image().size(), c.held) << qPrintable(path);
        // The original size is that of the held picture, not of the file: 4000 x 3000 on disk
        // reports 2160 x 1620.
        EXPECT_EQ(clip->originalSize(), QSizeF(c.held));
        EXPECT_EQ(clip->thumbnail().size(), c.thumbnail);
    }
    // A missing file: no picture, size 0 x 0, no thumbnail; the next read tries again.
    auto missing = QVSource::create<QVImageSource>();
    // The same clip object is used before and after the file appears, which shows that a failed
    // read is not remembered.
    missing->setFilePath(dir + QStringLiteral("/later.png"));
    EXPECT_TRUE(missing->image().isNull());
    EXPECT_EQ(missing->originalSize(), QSizeF(0, 0));
    writePicture(QStringLiteral("later.png"), {10, 20});
    EXPECT_EQ(missing->image().size(), QSize(10, 20));
}

TEST_F(QVMediaSourcesTest, GifTimingUsesTheSumAndTheLastDelay)
{
    QV_REQUIRE_FIXTURE(gifPath, "three.gif");
    auto gif = std::dynamic_pointer_cast<QVImageSource>(QVSource::sourceWithFilePath(gifPath));
    ASSERT_TRUE(gif);
    EXPECT_TRUE(gif->isGif());
    EXPECT_EQ(gif->gifcount(), 3);
    EXPECT_NEAR(gif->gifDuration(), 0.6, 1e-9);
    EXPECT_NEAR(gif->gifImageDeleyTime(), 0.3, 1e-9);
    EXPECT_NEAR(gif->duration(), 0.6, 1e-9);
    EXPECT_EQ(gif->gifImageArray().size(), 3);
    EXPECT_FALSE(gif->image().isNull());
    // A GIF's thumbnail is its last frame at full size, not a picture fitted to 240 as for stills.
    EXPECT_EQ(gif->thumbnail(), gif->gifImageArray().last());
    const struct {
        double time;
        // The indexes follow from giving each frame the last delay, 0.3 s, and wrapping at three
        // frames: 0.65 / 0.3 is 2.17, so frame 2; 0.95 / 0.3 is 3.17, so frame 3, which wraps to
        // 0. Playback thus repeats after 0.9 s, although the duration is the sum, 0.6 s. Negative
        // times give frame 0.
        qint64 frame;
    } frames[] = {{0, 0}, {0.29, 0}, {0.31, 1}, {0.65, 2}, {0.95, 0}, {-1, 0}};
    for (const auto& f : frames) EXPECT_EQ(gif->gifFrameIndexAtTime(f.time), f.frame) << f.time;

    // No delays, no frames, upper-case extension: defined values, no division.
    auto still = QVSource::create<QVImageSource>();
    still->setFilePath(writeFile(QStringLiteral("zero.gif"), zeroDelayGif(2)));
    // The picture reader gives frames of delay 0 its default delay of 0.1 s.
    EXPECT_EQ(still->gifcount(), 2);
    EXPECT_NEAR(still->gifDuration(), 0.2, 1e-9);
    EXPECT_NEAR(still->gifImageDeleyTime(), 0.1, 1e-9);
    // With two frames of 0.1 s, 0.15 falls in the second one.
    EXPECT_EQ(still->gifFrameIndexAtTime(0.15), 1);
    auto empty = QVSource::create<QVImageSource>();
    empty->setFilePath(writeFile(QStringLiteral("empty.gif"), "not a picture"));
    // Being a GIF is decided by the file name alone, so text under a .gif name still counts as
    // one, with no frames. Its timing must then come out as 0 without dividing by the delay or the
    // frame count.
    EXPECT_TRUE(empty->isGif());
    EXPECT_EQ(empty->gifcount(), 0);
    EXPECT_EQ(empty->gifDuration(), 0);
    EXPECT_EQ(empty->gifFrameIndexAtTime(2.0), 0);
    auto upper = QVSource::create<QVImageSource>();
    upper->setFilePath(writeFile(QStringLiteral("UP.GIF"), zeroDelayGif(1)));
    // The suffix is matched by case, so real GIF data under the name UP.GIF is treated as a still
    // picture.
    EXPECT_FALSE(upper->isGif());
}

TEST_F(QVMediaSourcesTest, ImageReadWithoutFetchLoadsOnFirstUse)
{
    const QString path = writePicture(QStringLiteral("a.png"), {64, 32});
    auto clip = std::static_pointer_cast<QVImageSource>(QVSource::sourceWithFilePath(path));
    clip->setIsFillMode(true);
    auto d = clip->dictionaryOfParameter();
    auto read = std::dynamic_pointer_cast<QVImageSource>(QVSource::sourceWithParameterDictionary(d, dir, false));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isFillMode());
    // This check must stand before the call to image(), which loads the picture and makes the
    // thumbnail as well.
    EXPECT_TRUE(read->thumbnail().isNull()); // not loaded yet
    EXPECT_EQ(read->image().size(), QSize(64, 32));
    EXPECT_EQ(read->thumbnail().size(), QSize(240, 120));
    // The same dictionary read with true as the last argument has its thumbnail at once, without
    // anyone asking for the picture.
    auto loaded = std::dynamic_pointer_cast<QVImageSource>(QVSource::sourceWithParameterDictionary(d, dir, true));
    EXPECT_EQ(loaded->thumbnail().size(), QSize(240, 120)); // loaded while read
    EXPECT_EQ(read->originalSize(), QSizeF(64, 32));
    auto copy = std::dynamic_pointer_cast<QVImageSource>(read->copy());
    EXPECT_TRUE(copy->isFillMode());
    EXPECT_EQ(copy->sketchParameter(), read->sketchParameter());
}

TEST_F(QVMediaSourcesTest, AudioClipKeepsItsSoundAndSpeed)
{
    auto clip = QVSource::create<QVAudioSource>();
    EXPECT_EQ(clip->sourceType(), 3);
    EXPECT_EQ(clip->speed(), 1.0);
    EXPECT_FLOAT_EQ(clip->audioRenderParameter()->volume(), 1.0f);
    clip->setDuration(6);
    clip->setSpeed(3);
    clip->setAudioTailTransitionEnabled(true);
    const auto d = clip->dictionaryOfParameter();
    EXPECT_FALSE(d.contains("isRewind"));
    // Flags are stored as the text "1" and not as a boolean, so the reader has to accept texts.
    EXPECT_EQ(d.value("audioTailTransitionEnabled"), QVariant(QStringLiteral("1")));
    auto read = std::dynamic_pointer_cast<QVAudioSource>(QVSource::sourceWithParameterDictionary(d, QString()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->speed(), 3);
    // The length is divided by the speed when read: 6 s at speed 3 last 2 s.
    EXPECT_DOUBLE_EQ(read->duration(), 2);
    EXPECT_TRUE(read->soundFades().tailEnabled);
    auto copy = std::dynamic_pointer_cast<QVAudioSource>(read->copy());
    EXPECT_EQ(copy->speed(), 3);
    // A copy must not apply the speed again, which would shorten 2 s to about 0.67 s.
    EXPECT_DOUBLE_EQ(copy->duration(), 2);
    // The pointers are equal: the copy uses the same sound settings object, so a volume set
    // through one clip changes the other.
    EXPECT_EQ(copy->audioRenderParameter(), read->audioRenderParameter());
}

TEST_F(QVMediaSourcesTest, TextStyleRoundTripsAndKeepsUnknownFonts)
{
    auto style = QVTextParameter::create();
    EXPECT_EQ(style->textFontName(), QStringLiteral("Helvetica"));
    EXPECT_EQ(style->textFontSize(), 18);
    EXPECT_EQ(style->textColor(), QColor(Qt::white));
    // The family does not exist on purpose. Its name has to survive storing and reading instead of
    // being replaced by whatever font the system would substitute, or a project opened elsewhere
    // would lose it.
    style->setTextFont(QStringLiteral("No Such Font Family 9"), 33.3);
    style->setTextColor(QColor(10, 20, 30, 128));
    // An invalid colour means "none": its key is left out of the dictionary and it reads back
    // invalid. The field colour, which is never set here, reads as transparent instead.
    style->setOutlineColor(QColor());
    style->setKern(1.1);
    style->setTextAligment(2);
    style->setTextAttributed(2);
    style->setTextStrokeEnabled(true);
    const auto d = style->dictionaryOfParameter();
    EXPECT_FALSE(d.contains("outlineColor"));
    const auto read = QVTextParameter::initWithParameterDictionary(d);
    EXPECT_EQ(read->textFontName(), QStringLiteral("No Such Font Family 9"));
    // 33.3 is rounded to single precision when stored, so the expected value is the float widened
    // back to double; the kern of 1.1 goes the same way.
    EXPECT_EQ(read->textFontSize(), double(33.3f));
    EXPECT_EQ(read->textColor(), QColor(10, 20, 30, 128));
    EXPECT_FALSE(read->outlineColor().isValid());
    EXPECT_EQ(read->fieldColor(), QColor(Qt::transparent));
    EXPECT_EQ(read->kern(), double(1.1f));
    EXPECT_EQ(read->textAligment(), 2);
    EXPECT_TRUE(read->isUnderlined());
    EXPECT_TRUE(read->textStrokeEnabled());
    // Storing is stable after the first trip: a style already rounded to single precision gives an
    // equal dictionary when stored and read again.
    EXPECT_EQ(read->dictionaryOfParameter(), QVTextParameter::initWithParameterDictionary(read->dictionaryOfParameter())->dictionaryOfParameter());

    // A style without a font name has none (size 0); no dictionary gives the defaults.
    auto noFont = d;
    // A dictionary that lacks the name is not the same as no dictionary: the first gives a style
    // with no font and size 0, though a size is stored, while the second gives the Helvetica
    // default.
    noFont.remove("textFontName");
    EXPECT_FALSE(QVTextParameter::initWithParameterDictionary(noFont)->textFontName());
    EXPECT_EQ(QVTextParameter::initWithParameterDictionary(noFont)->textFontSize(), 0);
    EXPECT_EQ(QVTextParameter::initWithParameterDictionary(QVariant())->textFontName(), QStringLiteral("Helvetica"));

    auto text = QVSource::create<QVTextSource>();
    EXPECT_EQ(text->duration(), 4.0);
    text->setText(QStringLiteral("Hello"));
    text->setAnimationTextType(3);
    text->setTextParameter(read);
    const auto stored = text->dictionaryOfParameter();
    auto back = std::dynamic_pointer_cast<QVTextSource>(QVSource::sourceWithParameterDictionary(stored, QString()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), QStringLiteral("Hello"));
    EXPECT_EQ(back->animationTextType(), 3);
    EXPECT_EQ(back->textParameter()->textFontName(), QStringLiteral("No Such Font Family 9"));
    auto copy = std::dynamic_pointer_cast<QVTextSource>(back->copy());
    // The copied clip points to the same style object, so restyling one restyles both.
    EXPECT_EQ(copy->textParameter(), back->textParameter());
    // Text that is absent leaves no key behind, which keeps it distinct from an empty text.
    text->setText(std::nullopt);
    EXPECT_FALSE(text->dictionaryOfParameter().contains("text"));
}

// Files that the decoder cannot read give no clip and say why; a readable file of the same kind gives one.
TEST_F(QVMediaSourcesTest, UnreadableFilesGiveNoClipAndAnError)
{
    QV_REQUIRE_FIXTURE(good, "short.mp4");
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same noise on every run, so a failure can be repeated. Each byte of
    // the uninitialised array is overwritten before use.
    QRandomGenerator seeded(19);
    for (char& c : noise) c = char(seeded.bounded(256));
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"empty", writeFile(QStringLiteral("empty.mp4"), {})},
        {"truncated", writeFile(QStringLiteral("cut.mp4"), bytes.left(bytes.size() / 2))},
        {"random bytes", writeFile(QStringLiteral("noise.mp4"), noise)},
        {"random audio", writeFile(QStringLiteral("noise.mp3"), noise.left(4096))},
        {"not a picture", writeFile(QStringLiteral("noise.png"), noise.left(4096))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new error object for each row keeps one row's result from passing for the next one's.
        QVError error;
        EXPECT_FALSE(QVSource::sourceWithFilePath(c.path, &error));
        EXPECT_EQ(error.domain, QVSource::kSourceErrorDomain);
        EXPECT_EQ(error.code, QVSource::kSourceErrorUnreadable);
        EXPECT_EQ(error.userInfo.value(QStringLiteral("path")).toString(), c.path);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        // The error argument may be left out; the call must then fail just as quietly.
        EXPECT_FALSE(QVSource::sourceWithFilePath(c.path));
    }
    QVError none;
    const auto clip = QVSource::sourceWithFilePath(good, &none);
    ASSERT_TRUE(clip);
    EXPECT_GT(clip->duration(), 0);
    // A successful read leaves the error empty, so an empty domain can be taken to mean success.
    EXPECT_TRUE(none.domain.isEmpty());
}

// A GIF is decoded once for its timing, first and last frame; a clip read without its media data (as the
// store lists projects) decodes nothing, and copies share the decoded frames.
TEST_F(QVMediaSourcesTest, GifFramesAreDecodedOnceAndOnlyWhenUsed)
{
    QV_REQUIRE_FIXTURE(gifPath, "three.gif");
    auto gif = std::dynamic_pointer_cast<QVImageSource>(QVSource::sourceWithFilePath(gifPath));
    ASSERT_TRUE(gif && gif->gifFrames());
    // Picture, count and thumbnail are each asked for before the counter is checked: together they
    // may cost one pass of three frames, not a pass each.
    EXPECT_FALSE(gif->image().isNull());
    EXPECT_EQ(gif->gifcount(), 3);
    EXPECT_FALSE(gif->thumbnail().isNull());
    EXPECT_EQ(gif->gifFrames()->decodedFrames(), 3);
    for (qint64 i = 0; i < 3; ++i) EXPECT_EQ(gif->gifImageAtIndex(i), gif->gifImageArray()[i]) << i;
    // An index past the end gives a null image and must not start another pass, as the unchanged
    // counter shows.
    EXPECT_TRUE(gif->gifImageAtIndex(3).isNull());
    EXPECT_EQ(gif->gifFrames()->decodedFrames(), 3);
    // The copy holds the same frames object, so it neither decodes again nor takes the memory
    // twice.
    EXPECT_EQ(std::static_pointer_cast<QVImageSource>(gif->copy())->gifFrames(), gif->gifFrames());

    const auto listed = std::dynamic_pointer_cast<QVImageSource>(
        QVSource::sourceWithParameterDictionary(gif->dictionaryOfParameter(), dir, false));
    ASSERT_TRUE(listed && listed->gifFrames());
    // The frames object exists from the start but has not looked at the file; this is what keeps
    // listing many projects cheap.
    EXPECT_FALSE(listed->gifFrames()->isScanned());
    EXPECT_EQ(listed->gifFrames()->decodedFrames(), 0);
    // The render asking for a frame runs the one pass.
    EXPECT_FALSE(listed->gifImageAtIndex(1).isNull());
    // Asking for one frame costs the full pass, because timing, first and last frame are gathered
    // in the same run.
    EXPECT_EQ(listed->gifFrames()->decodedFrames(), 3);
}

// A 300-frame 640 x 360 GIF decodes to about 276 MB: the clip keeps only the frames within its budget, gives
// every other frame when asked, and the process's peak memory while the clip is made and played stays within
// the budget (plus a margin for the decoder and the allocator).
TEST_F(QVMediaSourcesTest, LongGifStaysWithinItsFrameBudget)
{
    QV_REQUIRE_FIXTURE(path, "long640.gif");
    // The peak is reset and the current size noted before the clip is made, so that memory used by
    // earlier tests in the process does not count.
    const bool peakMeasured = resetPeakResidentSize();
    const qint64 before = statusBytes("VmRSS:");

    auto gif = std::dynamic_pointer_cast<QVImageSource>(QVSource::sourceWithFilePath(path));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->gifcount(), 300);
    EXPECT_NEAR(gif->duration(), 300 * 0.04, 1e-6);
    const auto frames = gif->gifFrames();
    EXPECT_LE(frames->keptBytes(), QVGifFrames::kFrameBudgetBytes);
    // Some frames must be kept and some left out; if all 300 fitted, the lazy reading below would
    // not be tested.
    EXPECT_LT(gif->gifImageArray().size(), 300);
    EXPECT_GT(gif->gifImageArray().size(), 0);
    EXPECT_EQ(frames->decodedFrames(), 300);
    // Frames past the kept ones, in play order: the reader decodes from the start once, then one frame a step
    // (the last frame is kept from the pass).
    const qint64 firstLazy = gif->gifImageArray().size();
    for (qint64 i = firstLazy; i < 300; ++i) {
        const QImage frame = gif->gifImageAtIndex(i);
        ASSERT_EQ(frame.size(), QSize(640, 360)) << i;
    }
    // The pass decoded 300. Playing on from firstLazy makes the reader start again at frame 0 and
    // run to frame 298, which is 299 more; the last frame comes from memory. Starting over for
    // each frame would push the count far higher.
    EXPECT_EQ(frames->decodedFrames(), 300 + 299);
    // This steps back after playing to the end, so it may decode again and has to come after the
    // count check.
    EXPECT_EQ(gif->gifImageAtIndex(firstLazy), gif->gifImageAtIndex(firstLazy)); // the same frame again

    const qint64 peak = statusBytes("VmHWM:");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Skipping only here lets the checks on frames and budget run in every build; just the memory
    // comparison is dropped.
    GTEST_SKIP() << "peak memory is not measured under a sanitizer (its shadow memory counts as resident)";
#endif
    if (!peakMeasured || before < 0 || peak < 0) GTEST_SKIP() << "the peak resident size cannot be reset here";
    // 48 shifted left by 20 bits is 48 MiB, or 50,331,648 bytes.
    constexpr qint64 kMargin = qint64(48) << 20;
    // The growth since the start is compared, not the absolute peak. Holding all frames at four
    // bytes a pixel would take 640 * 360 * 4 * 300 = 276,480,000 bytes.
    EXPECT_LT(peak - before, QVGifFrames::kFrameBudgetBytes + kMargin)
        << "peak grew by " << (peak - before) / (1 << 20) << " MiB";
}
