/*
 * Checks how readers for clips are made and how they treat time. The factory must pick a reader
 * class from the clip's type, or give none. A static rule then clamps requested times against a
 * snapshot of the clip, and a reader must drop its current time when it is handed another
 * snapshot.
 */
#include "render/QVSourceReader.h"

#include <gtest/gtest.h>

#include "model/QVAudioSource.h"
#include "model/QVImageSource.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextSource.h"
#include "model/QVVideoSource.h"
#include "render/QVImageSourceReader.h"
#include "render/QVTextSourceReader.h"
#include "render/QVVideoSourceReader.h"

namespace {

TEST(QVSourceReaderTest, FactoryPicksTheReaderByType)
{
    const QSizeF size(640, 360);
    auto video = QVSourceReader::sourceReaderForSource(QVSource::create<QVVideoSource>(), size, 1);
    auto image = QVSourceReader::sourceReaderForSource(QVSource::create<QVImageSource>(), size);
    auto text = QVSourceReader::sourceReaderForSource(QVSource::create<QVTextSource>(), size);
    // The cast is also null for a null reader, so each check proves both that a reader was made
    // and its class.
    EXPECT_TRUE(std::dynamic_pointer_cast<QVVideoSourceReader>(video));
    EXPECT_TRUE(std::dynamic_pointer_cast<QVImageSourceReader>(image));
    EXPECT_TRUE(std::dynamic_pointer_cast<QVTextSourceReader>(text));
    // The factory's third argument comes back as the status; left out, it reads 0.
    EXPECT_EQ(video->readerStatus(), 1);
    EXPECT_EQ(image->readerStatus(), 0);
    EXPECT_EQ(video->renderSize(), size);
    EXPECT_EQ(image->orientation(), 1);
    // Audio clips, a plain base source and a null pointer get no reader, so callers must test the
    // result.
    EXPECT_FALSE(QVSourceReader::sourceReaderForSource(QVSource::create<QVAudioSource>(), size));
    EXPECT_FALSE(QVSourceReader::sourceReaderForSource(QVSource::create(), size));
    EXPECT_FALSE(QVSourceReader::sourceReaderForSource(std::shared_ptr<QVSource>(), size));
}

TEST(QVSourceReaderTest, TimeRule)
{
    struct Case {
        qint32 type;
        double originalDuration, duration, speed, requested, expected;
    };
    // In the second row 10 s of media at speed 2 last 10 / 2 = 5 s, so 7 becomes 5 although the
    // clip's duration is 4.
    const Case cases[] = {
        {1, 10, 4, 1, -2, 0},    // never before the start
        {1, 10, 4, 2, 7, 5},     // the whole media at the clip's speed, not only the trimmed part
        {1, 10, 4, 0, 12, 10},   // speed 0 counts as 1
        {1, 10, 4, 1, 3, 3},
        {2, 0, 4, 1, 6, 4},      // no media length: the clip's duration
        {4, 8, 4, 2, 7, 7},      // speed only for video and audio clips
    };
    for (const Case& c : cases) {
        std::shared_ptr<QVSource> source;
        if (c.type == 1) {
            auto v = QVSource::create<QVVideoSource>();
            v->setSpeed(c.speed);
            source = v;
        } else if (c.type == 2) {
            source = QVSource::create<QVImageSource>();
        } else {
            source = QVSource::create<QVTextSource>();
        }
        source->setDuration(c.duration);
        // The lengths used here (10, 0, 8) are exact as floats, so the narrowing cannot upset the
        // comparison.
        source->info()->setOriginalDuration(float(c.originalDuration));
        // The snapshot is taken after the setters so that it holds this row's values.
        EXPECT_DOUBLE_EQ(QVSourceReader::clampedTime(QVClipSnapshot::take(*source).get(), c.requested), c.expected)
            << "type " << c.type << " speed " << c.speed << " at " << c.requested;
    }
}

TEST(QVSourceReaderTest, NewSourceResetsTheTime)
{
    auto text = QVSource::create<QVTextSource>();
    // Keeps time 4 inside the clip, so clamping cannot change it.
    text->setDuration(10);
    auto reader = QVSourceReader::sourceReaderForSource(text, QSizeF(100, 50));
    reader->setCurrentTime(4);
    EXPECT_DOUBLE_EQ(reader->currentTime(), 4);
    reader->setSource(QVClipSnapshot::take(*QVSource::create<QVTextSource>()));
    EXPECT_DOUBLE_EQ(reader->currentTime(), 0);
}

} // namespace
