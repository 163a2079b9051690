/*
 * Checks how a text clip becomes a bitmap: when it is drawn, when it is drawn again, and at what
 * size. The fixture pairs a live clip with a reader that works from a snapshot, so a test edits
 * the clip, publishes, then sets a time or updates before looking at the result. The draw count
 * tells a real redraw from a reused bitmap, and the pixel bytes show what was drawn.
 */
#include "render/QVTextSourceReader.h"

#include <gtest/gtest.h>

#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"

namespace {

struct Fixture {
    std::shared_ptr<QVTextSource> clip = QVSource::create<QVTextSource>();
    std::shared_ptr<QVTextSourceReader> reader;

    // The clip is filled in before the reader is made from it, so the first draw needs no
    // publish().
    explicit Fixture(QRectF rect = {0, 0, 200, 50}, const QString& text = QStringLiteral("Caption"))
    {
        clip->setDuration(10);
        clip->setText(text);
        clip->setBaseFrame(rect);
        clip->textParameter()->setTextColor(Qt::white);
        clip->textParameter()->setFieldColor(QColor(0, 0, 0, 0));
        reader = std::static_pointer_cast<QVTextSourceReader>(QVSourceReader::sourceReaderForSource(clip, {640, 360}));
    }
    // The reader reads the clip's snapshot: an edit reaches it with a new one.
    void publish() { reader->setSourceSnapshot(QVClipSnapshot::take(*clip)); }
    // Premultiplied RGBA of the bitmap's top-left pixel.
    QColor corner() const
    {
        // The casts keep bytes above 127 from turning negative where char is signed. With fewer
        // than four bytes the result is an invalid QColor, whose alpha is 255, so a missing bitmap
        // can't pass for a clear corner.
        const QByteArray d = reader->data();
        if (d.size() < 4) return {};
        return QColor(uint8_t(d[0]), uint8_t(d[1]), uint8_t(d[2]), uint8_t(d[3]));
    }
};

TEST(QVTextSourceReaderTest, StaticCaptionDrawsOnce)
{
    Fixture f;
    EXPECT_TRUE(f.reader->isVisiable());
    f.reader->setCurrentTime(1);
    // A second time with unchanged content must not add a draw.
    f.reader->setCurrentTime(2);
    int calls = 0;
    f.reader->updateWithComplention([&](auto input, auto output) {
        ++calls;
        EXPECT_TRUE(input);
        EXPECT_EQ(output, nullptr);
    });
    // Read straight after the call, so the block must have run before it returned.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.reader->drawCount(), 1u);
    // The text is there: some pixels are drawn, the corner is clear.
    const QByteArray d = f.reader->data();
    EXPECT_LT(d.count('\0'), d.size());
    EXPECT_EQ(f.corner().alpha(), 0);
}

TEST(QVTextSourceReaderTest, GrowingTextRedrawsIntoTheSameBitmap)
{
    Fixture f({0, 0, 200, 50}, QStringLiteral("Hel"));
    f.reader->setCurrentTime(0.1);
    const auto texture = f.reader->localInput()->imageTexture();
    const QByteArray before = f.reader->data();
    f.clip->setText(QStringLiteral("Hell"));
    f.reader->setCurrentTime(0.15);
    EXPECT_EQ(f.reader->drawCount(), 1u); // not published yet
    f.publish();
    f.reader->setCurrentTime(0.2);
    EXPECT_EQ(f.reader->drawCount(), 2u);
    EXPECT_EQ(f.reader->localInput()->imageTexture(), texture);
    EXPECT_NE(f.reader->data(), before);
    ASSERT_TRUE(f.reader->attriString());
    EXPECT_EQ(f.reader->attriString()->text, QStringLiteral("Hell"));
}

TEST(QVTextSourceReaderTest, BackgroundChangeRedrawsWithItsFill)
{
    Fixture f;
    f.reader->update();
    f.clip->textParameter()->setFieldColor(Qt::red);
    f.publish();
    f.reader->update();
    EXPECT_EQ(f.reader->drawCount(), 2u);
    EXPECT_EQ(f.corner(), QColor(255, 0, 0, 255));
    f.clip->textParameter()->setFieldColor(QColor(0, 255, 0, 0)); // transparent: no fill
    f.publish();
    f.reader->update();
    EXPECT_EQ(f.reader->drawCount(), 3u);
    // A clear corner also shows that the red of the previous draw was erased.
    EXPECT_EQ(f.corner().alpha(), 0);
}

TEST(QVTextSourceReaderTest, BitmapSizeIsTruncated)
{
    Fixture f({0, 0, 200.7, 50.2});
    f.reader->update();
    // 200 x 50 pixels x 4 bytes; rounding the width up to 201 would give 40200.
    EXPECT_EQ(f.reader->data().size(), 40000);
    EXPECT_EQ(f.reader->textSize(), QSizeF(200.7, 50.2));
    const auto t = f.reader->localInput()->imageTexture();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 200u);
    EXPECT_EQ(t->height(), 50u);
}

TEST(QVTextSourceReaderTest, TextQueueRunnersRunInlineWhenAlreadyOnIt)
{
    Fixture f;
    bool inner = false;
    // An inner call that queued its block and waited for it would hang here, as the outer block
    // still holds the queue.
    f.reader->syncRunDecodeVideoQueue([&] { f.reader->syncRunDecodeVideoQueue([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

} // namespace
