// The clip preview's tool bar: the options by clip kind, the exclusive tools, the zoom field's values and
// title, and its look.
#include <gtest/gtest.h>

#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/pop/QVBasePopView.h"
#include "app/editor/pop/QVPopMenu.h"
#include "app/editor/preview/QVPreviewToolBar.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "model/QVAudioSource.h"
#include "model/QVFilterSource.h"
#include "model/QVImageSource.h"
#include "model/QVTextSource.h"
#include "model/QVVideoSource.h"

namespace {

using Bar = QVPreviewToolBar;

// Makes a source of the class that matches the type. A type not listed, kSourceTypePlain included,
// gives a bare QVSource, so the bar also meets a clip with no kind of its own.
std::shared_ptr<QVSource> clip(qint32 type, qint32 subType = 0)
{
    std::shared_ptr<QVSource> s;
    switch (type) {
    case QVSource::kSourceTypeVideo: s = QVSource::create<QVVideoSource>(); break;
    case QVSource::kSourceTypeImage: s = QVSource::create<QVImageSource>(); break;
    case QVSource::kSourceTypeAudio: s = QVSource::create<QVAudioSource>(); break;
    case QVSource::kSourceTypeText: s = QVSource::create<QVTextSource>(); break;
    case QVSource::kSourceTypeFilter: s = QVSource::create<QVFilterSource>(); break;
    default: s = QVSource::create(); break;
    }
    // Written even for the default argument, so a call without a second argument gives sub-type 0
    // whatever the class starts with.
    s->setSubType(subType);
    return s;
}

// The tags of the enabled buttons, as one bit set.
qint64 enabledBits(const Bar& bar)
{
    // Each tag is a single bit, so OR joins them without loss: Transform (128) and Screenshot
    // (4096) alone give 4224. A button left out of the list below would never show in the result.
    qint64 bits = 0;
    for (qint64 tag : {Bar::kPlay, Bar::kReplay, Bar::kSlow, Bar::kQuick, Bar::kIn, Bar::kOut, Bar::kTransform, Bar::kTailor,
                       Bar::kSpeed, Bar::kVolume, Bar::kScreenshot, Bar::kFullScreen})
        if (bar.button(tag)->isEnabled()) bits |= tag;
    return bits;
}

// One bar is used throughout and is never shown, so the order of the setSource() calls matters:
// some checks rely on what the clip before left behind.
TEST(QVPreviewToolBarTest, TheOptionsFollowTheClipKind)
{
    Bar bar;
    EXPECT_EQ(bar.previewToolBarHandleOptions(), 12702);
    // Without a clip speed and audio stay off whatever the bits.
    EXPECT_EQ(enabledBits(bar), 12702 & ~(Bar::kSpeed | Bar::kVolume));
    EXPECT_EQ(bar.aspectPopView()->title(), QStringLiteral("Fit"));

    struct Case {
        qint32 type;
        qint32 subType;
        qint64 options;
    };
    // The values differ by whole bits. Video is the 12702 of a bar without a clip plus 512 and
    // 1024; 12446 is 12702 without 256; 12318 also lacks 128.
    const Case cases[] = {
        {QVSource::kSourceTypeVideo, 0, 14238}, {QVSource::kSourceTypeAudio, 0, 13854},
        {QVSource::kSourceTypeText, 0, 12446},  {QVSource::kSourceTypeImage, 1, 12702},
        {QVSource::kSourceTypeImage, 2, 12446}, {QVSource::kSourceTypeFilter, 1, 12702},
        {QVSource::kSourceTypeFilter, 2, 12446}, {QVSource::kSourceTypeFilter, 8, 12446},
        {QVSource::kSourceTypeFilter, 4, 12318}, {QVSource::kSourceTypePlain, 0, 12702},
    };
    for (const Case& c : cases) {
        bar.setSource(clip(c.type, c.subType));
        EXPECT_EQ(bar.previewToolBarHandleOptions(), c.options) << c.type << "/" << c.subType;
        // Checks the buttons themselves against the bits, both ways: a bit left by the mask needs
        // its button enabled, and no other listed button may be. Audio's 13854 lacks 128, so
        // Transform must be off there.
        EXPECT_EQ(enabledBits(bar), c.options & ~(Bar::kIn | Bar::kOut | 1 | 2048)) << c.type << "/" << c.subType;
    }

    // An image of another sub-type keeps the options in force: after a video, speed and audio stay usable.
    bar.setSource(clip(QVSource::kSourceTypeVideo));
    bar.setSource(clip(QVSource::kSourceTypeImage, 3));
    EXPECT_EQ(bar.previewToolBarHandleOptions(), 14238);
    EXPECT_TRUE(bar.button(Bar::kSpeed)->isEnabled());
    EXPECT_TRUE(bar.button(Bar::kVolume)->isEnabled());

    // A video whose sound lives in a separate clip has no audio button.
    auto separate = std::static_pointer_cast<QVVideoSource>(clip(QVSource::kSourceTypeVideo));
    // Set before the clip is handed over, so the check does not depend on the bar noticing a later
    // change.
    separate->setIsSeparateAudio(true);
    bar.setSource(separate);
    EXPECT_TRUE(bar.button(Bar::kSpeed)->isEnabled());
    EXPECT_FALSE(bar.button(Bar::kVolume)->isEnabled());
    // The in and out marks are never shown by the bar.
    bar.setPreviewToolBarHandleOptions(0x3FFF);
    EXPECT_FALSE(bar.button(Bar::kIn)->isEnabled());
    // Asked relative to the bar, because isVisible() is false for every child of a window that is
    // not shown and would prove nothing.
    EXPECT_FALSE(bar.button(Bar::kIn)->isVisibleTo(&bar));
    bar.setIsShowIn(true);
    // The mark is carried by the selected state, which changes although the button stays disabled.
    EXPECT_TRUE(bar.button(Bar::kIn)->isSelected());
    bar.setIsShowOut(false);
    EXPECT_FALSE(bar.button(Bar::kOut)->isSelected());
}

TEST(QVPreviewToolBarTest, AtMostOneOfTheFiveToolsIsSelected)
{
    Bar bar;
    bar.setSource(clip(QVSource::kSourceTypeVideo));
    std::vector<std::pair<QVBaseButton*, qint64>> actions;
    bar.setActionHandle([&](QVBaseButton* b, qint64 tag) { actions.emplace_back(b, tag); });
    bar.resize(640, Bar::kHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));

    QVTest::clickLikeUser(bar.button(Bar::kTailor));
    EXPECT_TRUE(bar.button(Bar::kTailor)->isSelected());
    QVTest::clickLikeUser(bar.button(Bar::kTransform));
    EXPECT_TRUE(bar.button(Bar::kTransform)->isSelected());
    EXPECT_FALSE(bar.button(Bar::kTailor)->isSelected());
    // A second press on the selected tool turns it off, yet it is still reported: three clicks,
    // three actions.
    QVTest::clickLikeUser(bar.button(Bar::kTransform));
    EXPECT_FALSE(bar.button(Bar::kTransform)->isSelected());
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[1].first, bar.button(Bar::kTransform));
    EXPECT_EQ(actions[1].second, 128);
    EXPECT_EQ(actions[2].second, 128);

    // Each of the five clears the others; the other buttons flip on their own.
    for (qint64 tag : {Bar::kPlay, Bar::kVolume, Bar::kSpeed, Bar::kTailor, Bar::kTransform}) {
        // Called directly, without a click. No tool is selected before the first round and each
        // round takes a different one, so each call must select, not toggle off.
        bar.buttonAction(bar.button(tag));
        int selected = 0;
        for (qint64 t : {Bar::kPlay, Bar::kVolume, Bar::kSpeed, Bar::kTailor, Bar::kTransform})
            selected += bar.button(t)->isSelected() ? 1 : 0;
        EXPECT_EQ(selected, 1) << tag;
        EXPECT_TRUE(bar.button(tag)->isSelected()) << tag;
    }
    bar.buttonAction(bar.button(Bar::kScreenshot));
    EXPECT_TRUE(bar.button(Bar::kScreenshot)->isSelected());
    EXPECT_FALSE(bar.button(Bar::kTransform)->isSelected()); // a press clears the five
    EXPECT_EQ(actions.back().second, 4096);
    EXPECT_EQ(bar.button(Bar::kPlay)->shownImage(), QStringLiteral("ic_palyer_play_nor"));
}

// Follows the zoom from the menu's rows to the reported factor, then the other way, from a zoom
// set in code to the title.
TEST(QVPreviewToolBarTest, ZoomPicksAndTitles)
{
    Bar bar;
    std::vector<double> zooms;
    bar.setAspectHandle([&](double z) { zooms.push_back(z); });
    EXPECT_EQ(Bar::zoomTitles().size(), 9);
    // The first row, "Fit", has no factor of its own and is reported as -1. An index beyond the
    // nine rows, such as 42, falls back to 1.0.
    EXPECT_EQ(Bar::zoomForIndex(0), -1.0);
    EXPECT_EQ(Bar::zoomForIndex(7), 1.75);
    EXPECT_EQ(Bar::zoomForIndex(42), 1.0);

    bar.resize(640, Bar::kHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QVBasePopView* zoom = bar.aspectPopView();
    zoom->itemAction();
    ASSERT_TRUE(zoom->popMenu()->isVisible());
    QVTest::clickLikeUser(zoom->popMenu()->itemRow(7), QPoint(5, 5));
    zoom->itemAction();
    QVTest::clickLikeUser(zoom->popMenu()->itemRow(0), QPoint(5, 5));
    // Opening the menu twice added nothing; the list holds just the two picks, as factors and not
    // as row numbers.
    EXPECT_EQ(zooms, (std::vector<double>{1.75, -1.0}));
    EXPECT_EQ(bar.fetchCurrentScale(), -1.0);

    // "Fit" stays "Fit" whatever the zoom; another choice shows the zoom itself.
    bar.setScale(0.333);
    EXPECT_EQ(zoom->title(), QStringLiteral("Fit"));
    zoom->setIndexOfSelected(4);
    // The same value again: only the selected row has changed since the last call, and the title
    // must now follow the zoom.
    bar.setScale(0.333);
    EXPECT_EQ(zoom->title(), QStringLiteral("33%"));
    // Only the title is rounded, 33.3 to "33%"; the stored scale keeps its full value.
    EXPECT_EQ(bar.scale(), 0.333);
    bar.setScale(1.25);
    EXPECT_EQ(zoom->title(), QStringLiteral("125%"));
    // Still the factor of the selected row, 4, and not the 1.25 just set; scale() is the one that
    // returns the set value.
    EXPECT_EQ(bar.fetchCurrentScale(), 1.0);
}

TEST(QVPreviewToolBarTest, Screenshot)
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: #171717;"));
    host.resize(640, Bar::kHeight);
    // The host owns the bar as its child and deletes it at the end of the test.
    auto* bar = new Bar(&host);
    bar->resize(640, Bar::kHeight);
    bar->setSource(clip(QVSource::kSourceTypeVideo));
    // Selected before the host is shown, so that the picture includes a tool in its selected look.
    bar->buttonAction(bar->button(Bar::kTransform));
    host.show();
    const QVTest::WidgetGrab grab = QVTest::grabWidget(host, QStringLiteral("editor"), QStringLiteral("preview_tool_bar"));
    EXPECT_TRUE(grab.ok());
}

} // namespace
