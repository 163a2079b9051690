/*
 * Checks how a timeline cell looks for a given clip: its kind, its colours, and its border,
 * opacity and content area. The kind follows from the clip's type and sub type, and the colours
 * from the kind together with the clip, including whether its file exists. Expected colours are
 * read from the shared colour table, so these tests cover which role is used and not its value.
 */
#include "Core/editor/timeline/QVClipCellLook.h"

#include <gtest/gtest.h>

#include "Core/editor/QVColorConfig.h"
#include "model/QVAudioSource.h"
#include "model/QVFilterSource.h"
#include "model/QVImageSource.h"
#include "model/QVTextSource.h"
#include "model/QVVideoSource.h"

namespace {

// The type number selects the model class, and an unknown number gives a plain QVSource, which
// serves as the clip without a kind.
std::shared_ptr<QVSource> makeClip(qint32 type, qint32 subType) {
    std::shared_ptr<QVSource> s;
    switch (type) {
    case 1: s = QVSource::create<QVVideoSource>(); break;
    case 2: s = QVSource::create<QVImageSource>(); break;
    case 3: s = QVSource::create<QVAudioSource>(); break;
    case 4: s = QVSource::create<QVTextSource>(); break;
    case 5: s = QVSource::create<QVFilterSource>(); break;
    default: s = QVSource::create(); break;
    }
    s->setSubType(subType);
    return s;
}

TEST(QVClipCellLookTest, KindsAndColoursByClip) {
    const QVColorConfig& t = QVColorConfig::config();
    struct Case {
        qint32 type, subType;
        QVClipCellKind kind;
        QColor background, border;
        bool greyWithoutFile;
    };
    // Type 2 splits into image and sticker by sub type, and type 5 into filter and mosaic, which
    // share one pair of colours.
    const Case cases[] = {
        {1, 0, QVClipCellKind::Video, t.trackVideoBG(), t.trackVideoLine(), true},
        {2, 1, QVClipCellKind::Image, t.trackPictureBG(), t.trackPictureLine(), true},
        {2, 2, QVClipCellKind::Sticker, t.trackStickerBG(), t.trackStickerLine(), true},
        {4, 0, QVClipCellKind::Text, t.trackTextBG(), t.trackTextLine(), false},
        {3, 0, QVClipCellKind::Audio, t.trackAudioBG(), t.trackAudioLine(), true},
        {5, 3, QVClipCellKind::Filter, t.trackFilterBG(), t.trackFilterLine(), false},
        {5, 8, QVClipCellKind::Mosaic, t.trackFilterBG(), t.trackFilterLine(), false},
    };
    for (const Case& c : cases) {
        auto clip = makeClip(c.type, c.subType);
        const auto kind = QVClipCellLook::kindForSource(*clip);
        // The kind is optional, so the test has to stop here before it is dereferenced below.
        ASSERT_TRUE(kind) << c.type << "/" << c.subType;
        EXPECT_EQ(*kind, c.kind);
        auto colors = QVClipCellLook::colorsForSource(*kind, *clip);
        EXPECT_EQ(colors.background, c.background) << QVClipCellLook::className(c.kind);
        EXPECT_EQ(colors.border, c.border) << QVClipCellLook::className(c.kind);

        clip->setIsFileExist(false);
        colors = QVClipCellLook::colorsForSource(*kind, *clip);
        // Comparing the two truth values checks both directions: text, filter and mosaic cells
        // must not turn grey when the file is missing.
        EXPECT_EQ(colors.background == QColor(0x40, 0x40, 0x40), c.greyWithoutFile) << QVClipCellLook::className(c.kind);
        if (c.greyWithoutFile) {
            EXPECT_EQ(colors.border, QColor(0x66, 0x66, 0x66));
        }
    }
    // Sub type 0 of an image clip has no kind, although 1 and 2 do.
    EXPECT_FALSE(QVClipCellLook::kindForSource(*makeClip(2, 0)));
    EXPECT_FALSE(QVClipCellLook::kindForSource(*makeClip(0, 0)));
    // A video cell given an audio clip keeps the grey pair.
    EXPECT_EQ(QVClipCellLook::colorsForSource(QVClipCellKind::Video, *makeClip(3, 0)).background, QColor(0x40, 0x40, 0x40));
}

TEST(QVClipCellLookTest, BorderAlphaAndContentFrame) {
    EXPECT_EQ(QVClipCellLook::borderWidth(true), 3.0);
    EXPECT_EQ(QVClipCellLook::borderWidth(false), 1.0);
    // Full opacity needs the first flag set and the second clear; otherwise it is 0.5, as the next
    // two lines show.
    EXPECT_EQ(QVClipCellLook::alpha(true, false), 1.0);
    EXPECT_EQ(QVClipCellLook::alpha(false, false), 0.5);
    EXPECT_EQ(QVClipCellLook::alpha(true, true), 0.5);
    EXPECT_EQ(QVClipCellLook::contentViewFrame(QRectF(0, 0, 110, 76), QMarginsF(5, 0, 5, 0)), QRectF(5, 0, 100, 76));
    // Top 2 and bottom 6: the content starts 6 above the lower edge.
    EXPECT_EQ(QVClipCellLook::contentViewFrame(QRectF(0, 0, 110, 76), QMarginsF(0, 2, 0, 6)), QRectF(0, 6, 110, 68));
}

}  // namespace
