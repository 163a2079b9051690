/*
 * Checks how an image reader turns a still picture, a GIF, a missing file or an undecodable one
 * into an input node. Each test builds a clip, gets its reader through the general source reader
 * factory, sets a time and inspects the node. Comparing textures by identity shows whether a
 * picture was loaded again, while pixel values show which GIF frame is up.
 */
#include "render/QVImageSourceReader.h"

#include <QFile>
#include <gtest/gtest.h>

#include "../decode/DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVImageSource.h"
#include "model/QVProjectSnapshot.h"

namespace {

// The cast is unchecked and relies on the factory choosing the image reader for an image clip.
std::shared_ptr<QVImageSourceReader> readerFor(const std::shared_ptr<QVImageSource>& clip, QSizeF size = {64, 32})
{
    return std::static_pointer_cast<QVImageSourceReader>(QVSourceReader::sourceReaderForSource(clip, size));
}

std::shared_ptr<QVImageSource> imageClip(const QString& path, double duration = 10)
{
    auto clip = QVSource::create<QVImageSource>();
    clip->setFilePath(path);
    clip->setDuration(duration);
    return clip;
}

// The red channel of the input's picture at its centre.
int centreValue(const QVMetalImageInput& input)
{
    // The result -1 means no texture or a failed read; real channel values are 0 to 255.
    const auto t = input.imageTexture();
    if (!t) return -1;
    uint8_t px[4] = {};
    if (!t->getBytes(px, 4, gpu::Region::make2D(t->width() / 2, t->height() / 2, 1, 1), 0)) return -1;
    return px[0];
}

TEST(QVImageSourceReaderTest, StillPictureUploadsOncePerFile)
{
    QV_REQUIRE_FIXTURE(path, "picture.png");
    // Same pixels under another path, so a new texture later comes from the changed path, not from
    // changed content.
    const QString other = DecodeTest::copyToTemp(path, QStringLiteral("other.png"));
    auto clip = imageClip(path);
    auto reader = readerFor(clip);
    EXPECT_FALSE(reader->isVisiable());
    // Setting the time is enough to load the picture; before it the reader is not visible.
    reader->setCurrentTime(1);
    auto input = reader->localInput();
    ASSERT_TRUE(input);
    EXPECT_TRUE(reader->isVisiable());
    EXPECT_EQ(reader->localOutput(), nullptr);
    const auto first = input->imageTexture();
    reader->update();
    reader->updateSource();
    reader->setCurrentTime(2);
    EXPECT_EQ(input->imageTexture(), first);

    clip->setFilePath(other);
    reader->update();
    EXPECT_EQ(input->imageTexture(), first); // the reader reads its snapshot, not the live clip
    reader->setSourceSnapshot(QVClipSnapshot::take(*clip));
    reader->update();
    const auto second = input->imageTexture();
    EXPECT_NE(second, first);
    EXPECT_EQ(reader->localInput(), input); // the node is kept
    // Unlike updateSource above, this loads again even though the path is unchanged.
    reader->resetSource();
    EXPECT_NE(input->imageTexture(), second);

    int calls = 0;
    reader->updateWithComplention([&](auto in, auto out) {
        ++calls;
        EXPECT_EQ(in, input);
        EXPECT_EQ(out, nullptr);
    });
    // Read straight after the call, so the callback must have run before updateWithComplention
    // returned.
    EXPECT_EQ(calls, 1);
}

TEST(QVImageSourceReaderTest, GifShowsTheFrameForTheTime)
{
    QV_REQUIRE_FIXTURE(path, "grey5.gif"); // five frames of 0.1 s, frame k grey 50 k
    auto clip = imageClip(path);
    ASSERT_TRUE(clip->isGif());
    ASSERT_EQ(clip->gifcount(), 5);
    auto reader = readerFor(clip);
    struct Case {
        double time;
        int frame;
    };
    // Times wrap at the 0.5 s total: 0.73 becomes 0.23, frame 2, and 0.5 is frame 0 again. One
    // reader serves all cases, so time also runs backwards, as from 0.73 to 0.49.
    const Case cases[] = {{0, 0}, {0.05, 0}, {0.25, 2}, {0.73, 2}, {0.49, 4}, {0.5, 0}, {1.31, 3}};
    for (const Case& c : cases) {
        reader->setCurrentTime(c.time);
        reader->update();
        ASSERT_TRUE(reader->localInput());
        EXPECT_EQ(reader->gifIndex(), c.frame) << c.time;
        // Neighbouring frames differ by 50, so a tolerance of 6 cannot confuse them.
        EXPECT_NEAR(centreValue(*reader->localInput()), 50 * c.frame, 6) << c.time;
    }
    // A second update at the same time loads nothing.
    const auto texture = reader->localInput()->imageTexture();
    reader->update();
    EXPECT_EQ(reader->localInput()->imageTexture(), texture);
}

TEST(QVImageSourceReaderTest, MissingFileShowsTransparentPictureOfTheRenderSize)
{
    auto clip = imageClip(QStringLiteral("/nonexistent/picture.png"));
    auto reader = readerFor(clip, QSizeF(64.9, 32.2));
    reader->setCurrentTime(0);
    auto input = reader->localInput();
    ASSERT_TRUE(input);
    EXPECT_TRUE(reader->isVisiable());
    // The size is cut, not rounded: 64.9 gives 64, where rounding would give 65.
    EXPECT_EQ(input->outputSize(), QSizeF(64, 32));
    const QByteArray pixels = input->data();
    EXPECT_EQ(pixels.size(), 64 * 32 * 4);
    EXPECT_EQ(pixels.count('\0'), pixels.size());

    // Deleted after it was shown: the picture stays.
    QV_REQUIRE_FIXTURE(path, "picture.png");
    // Works on a copy because the file is deleted below.
    const QString copy = DecodeTest::copyToTemp(path);
    auto shown = imageClip(copy);
    auto r = readerFor(shown);
    r->setCurrentTime(0);
    ASSERT_TRUE(QFile::remove(copy));
    r->resetSource();
    EXPECT_TRUE(r->isVisiable());
    ASSERT_TRUE(r->localInput()->imageTexture());
}

// The file exists but holds 64 bytes of 'x'. Unlike a missing file, which yields a visible
// transparent picture, it leaves the reader invisible, yet the callback still runs once.
TEST(QVImageSourceReaderTest, UnreadableImageIsNotVisible)
{
    const QString junk = DecodeTest::writeTemp(QStringLiteral("junk.png"), QByteArray(64, 'x'));
    auto reader = readerFor(imageClip(junk));
    reader->setCurrentTime(0);
    EXPECT_FALSE(reader->isVisiable());
    int calls = 0;
    reader->updateWithComplention([&](auto, auto) { ++calls; });
    EXPECT_EQ(calls, 1);
}

} // namespace
