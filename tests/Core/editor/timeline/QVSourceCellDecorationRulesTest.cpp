/*
 * Checks what is drawn on top of a clip's cell: title and icon, speed badge, the positions of
 * these parts, and the buttons for animations and filters. The rules take a clip and return plain
 * values, so the tests build model objects and need no view. Positions depend on each other, since
 * a badge or link mark pushes the parts after it to the right.
 */
#include "Core/editor/timeline/QVSourceCellDecorationRules.h"

#include <gtest/gtest.h>

#include "model/QVAnimation.h"
#include "model/QVFilterSource.h"
#include "model/QVImageSource.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextSource.h"
#include "model/QVVideoSource.h"

namespace {

using Rules = QVSourceCellDecorationRules;

TEST(QVSourceCellDecorationRulesTest, Titles) {
    auto video = QVSource::create<QVVideoSource>();
    video->info()->setAssetName(QString(50, QLatin1Char('a')));
    EXPECT_EQ(Rules::title(*video).size(), 50);
    const QString long51 = QString(22, QLatin1Char('b')) + QStringLiteral("1234567") + QString(22, QLatin1Char('e'));
    ASSERT_EQ(long51.size(), 51);
    video->info()->setAssetName(long51);
    // Up to 50 characters stay whole. At 51 the first and last 22 are kept around three dots, so
    // the seven digits in the middle vanish.
    EXPECT_EQ(Rules::title(*video), QString(22, QLatin1Char('b')) + "..." + QString(22, QLatin1Char('e')));
    // A tag name takes the place of the asset name.
    video->info()->setTempTagName(QStringLiteral("Tagged"));
    EXPECT_EQ(Rules::title(*video), QStringLiteral("Tagged"));

    auto mosaic = QVSource::create<QVFilterSource>();
    mosaic->setSubType(8);
    EXPECT_EQ(Rules::title(*mosaic), QStringLiteral("Mosaic"));
    mosaic->setSubType(0);
    EXPECT_EQ(Rules::title(*mosaic), QStringLiteral("Filter"));

    auto text = QVSource::create<QVTextSource>();
    text->setText(QStringLiteral("Hello"));
    EXPECT_EQ(Rules::title(*text), QStringLiteral("Hello"));
    // With sub type 7 the title comes from the in animation instead of the text, so type 14 gives
    // an empty title and not "Hello".
    text->setSubType(7);
    text->animation()->setInAnimationTypeBaseType(15);
    EXPECT_EQ(Rules::title(*text), QStringLiteral("Typewriter"));
    text->animation()->setInAnimationTypeBaseType(14);
    EXPECT_EQ(Rules::title(*text), QString());

    auto image = QVSource::create<QVImageSource>();
    image->setSubType(2);
    EXPECT_EQ(Rules::title(*image), QStringLiteral("Stickers"));
    EXPECT_EQ(Rules::iconName(*image), QStringLiteral("ic_axis_stickers"));
    image->setSubType(0);
    EXPECT_EQ(Rules::title(*image), QString());
    EXPECT_EQ(Rules::iconName(*image), QString());
}

// Speeds show at least one decimal and a second one only when needed. In the table the badge moves
// the link mark from 8 to 66, and a link adds 16 to what follows. The text clip's title starts 20
// after its icon, while the video's title takes no room for an icon: 66 + 16 = 82.
TEST(QVSourceCellDecorationRulesTest, SpeedTextsAndOffsets) {
    EXPECT_EQ(Rules::speedText(0.25), QStringLiteral("0.25x"));
    EXPECT_EQ(Rules::speedText(0.3), QStringLiteral("0.3x"));
    EXPECT_EQ(Rules::speedText(1.5), QStringLiteral("1.5x"));
    EXPECT_EQ(Rules::speedText(2), QStringLiteral("2.0x"));

    struct Case {
        bool video;
        double speed;
        bool link;
        double linkX, iconX, titleX;
        bool badge;
    };
    const Case cases[] = {
        {true, 1.0, true, 8, 24, 24, false},
        {true, 1.5, true, 66, 24, 82, true},
        {true, 1.5, false, 66, 8, 66, true},
        {false, 1.0, true, 8, 24, 44, false},
        {false, 1.0, false, 8, 8, 28, false},
    };
    for (const Case& c : cases) {
        std::shared_ptr<QVSource> clip;
        if (c.video) {
            auto v = QVSource::create<QVVideoSource>();
            v->setSpeed(c.speed);
            clip = v;
        } else {
            // A text clip stands for the clips without a speed badge.
            clip = QVSource::create<QVTextSource>();
        }
        clip->setIsLink(c.link);
        const auto o = Rules::offsets(*clip);
        EXPECT_EQ(o.link, c.linkX);
        EXPECT_EQ(o.icon, c.iconX);
        EXPECT_EQ(o.title, c.titleX);
        EXPECT_EQ(Rules::speedBadgeShown(*clip), c.badge);
    }
}

std::shared_ptr<QVFilterSource> filterOfType(qint32 type) {
    auto f = QVSource::create<QVFilterSource>();
    f->setFilterType(type);
    return f;
}

// The out animation's button comes first in the list but sits at the right end: 300 − 24 − 8 =
// 268. Filter buttons run from 8 in steps of 32, and the filter of type 0 gets none, so type 5
// lands at 40 without a gap.
TEST(QVSourceCellDecorationRulesTest, EffectButtonsAndTheirPlaces) {
    auto clip = QVSource::create<QVVideoSource>();
    clip->animation()->setAnimationType(1);
    clip->animation()->setOutAnimationTypeBaseType(3);
    clip->renderParameter()->setFilters({filterOfType(2), filterOfType(0), filterOfType(5)});
    auto buttons = Rules::effectButtons(*clip, 300);
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0].tag, 4);
    EXPECT_EQ(buttons[0].frame, QRectF(268, 0, 24, 18));
    EXPECT_EQ(buttons[1].tag, 1);
    EXPECT_EQ(buttons[1].frame, QRectF(8, 0, 24, 18));
    EXPECT_EQ(buttons[2].frame, QRectF(40, 0, 24, 18));
    EXPECT_EQ(buttons[2].selectedImage, QStringLiteral("ic_axis_track_filter_sel"));

    // A cycle animation has its button on the left at 8, so the first filter moves on to 40.
    auto cycle = QVSource::create<QVVideoSource>();
    cycle->animation()->setAnimationType(2);
    cycle->animation()->setAnimationTypeCycleType(1);
    cycle->renderParameter()->setFilters({filterOfType(4)});
    buttons = Rules::effectButtons(*cycle, 300);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0].tag, 5);
    EXPECT_EQ(buttons[0].frame.x(), 8);
    EXPECT_EQ(buttons[0].normalImage, QStringLiteral("ic_effect"));
    EXPECT_EQ(buttons[1].frame.x(), 40);
}

}  // namespace
