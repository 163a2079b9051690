/*
 * Checks how clip cells look for different kinds of source and how their decorations follow the
 * clip's data. kinds() supplies source factories, Board lays out four cells per kind in different
 * states, and the first test compares borders, opacity and grabbed pixels with the expected
 * colours. The other tests set up one clip and read back colours, title, speed text and button
 * positions. Cells come from cellForSource, whose result can be null, as it is for an image source
 * of sub-type 0.
 */
#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "Core/editor/QVColorConfig.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVSourceCellBottomView.h"
#include "app/editor/timeline/QVSourceCellEffectButtonView.h"
#include "model/QVAnimation.h"
#include "model/QVAudioSource.h"
#include "model/QVFilterSource.h"
#include "model/QVImageSource.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextSource.h"
#include "model/QVVideoSource.h"

namespace {

// A label for failure traces and a factory. It is a factory and not a ready source because Board
// needs a separate clip for each of the four looks.
struct Kind {
    const char* name;
    std::function<std::shared_ptr<QVSource>()> make;
};

std::shared_ptr<QVSource> named(std::shared_ptr<QVSource> s, const QString& name) {
    s->info()->setAssetName(name);
    return s;
}

// The order matters: the colour checks at the end of LooksOfEveryKind index the board by position,
// with 0 as video, 4 as audio, 5 as filter and 6 as mosaic. Add new kinds at the end or adjust
// those indices.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"video", [] {
             auto v = QVSource::create<QVVideoSource>();
             v->setSpeed(1.5);
             v->setIsLink(true);
             return named(v, "Holiday by the sea.mp4");
         }},
        {"picture", [] {
             auto s = QVSource::create<QVImageSource>();
             // Pictures and stickers share QVImageSource and differ here by sub-type, 1 against 2.
             s->setSubType(1);
             auto filter = QVSource::create<QVFilterSource>();
             filter->setFilterType(2);
             s->renderParameter()->setFilters({filter});
             return named(s, "Beach.png");
         }},
        {"sticker", [] {
             auto s = QVSource::create<QVImageSource>();
             s->setSubType(2);
             return std::shared_ptr<QVSource>(s);
         }},
        {"text", [] {
             auto s = QVSource::create<QVTextSource>();
             s->setText(QStringLiteral("Hello timeline"));
             s->animation()->setAnimationType(2);
             s->animation()->setAnimationTypeCycleType(1);
             return std::shared_ptr<QVSource>(s);
         }},
        {"audio", [] { return named(QVSource::create<QVAudioSource>(), "Waves.m4a"); }},
        {"filter", [] {
             auto s = QVSource::create<QVFilterSource>();
             s->setFilterType(3);
             return std::shared_ptr<QVSource>(s);
         }},
        {"mosaic", [] {
             auto s = QVSource::create<QVFilterSource>();
             // Also a QVFilterSource; the sub-type is what sets this entry apart from the filter
             // above.
             s->setSubType(8);
             return std::shared_ptr<QVSource>(s);
         }},
    };
    return list;
}

// A dark document of one row per kind, each row the four looks: plain, selected, hidden, locked.
struct Board {
    QWidget document;
    std::vector<std::array<QVTrackTableViewSourceCell*, 4>> cells;
    static constexpr double kCellWidth = 230;
    static constexpr double kRow = 86;

    Board() {
        // The document must paint trackBG1 itself, because the pixel test blends dimmed cells with
        // exactly that colour.
        document.setAutoFillBackground(true);
        QPalette p = document.palette();
        p.setColor(QPalette::Window, QVColorConfig::config().trackBG1());
        document.setPalette(p);
        // Four columns of 240 plus 10 make 970 wide, and seven rows of 86 plus 10 make 612 high.
        document.resize(int(4 * (kCellWidth + 10) + 10), int(kinds().size() * kRow + 10));
        for (size_t k = 0; k < kinds().size(); ++k) {
            std::array<QVTrackTableViewSourceCell*, 4> row{};
            for (int look = 0; look < 4; ++look) {
                auto clip = kinds()[k].make();
                clip->setDuration(20);
                auto* cell = QVTrackTableViewSourceCell::cellForSource(clip, &document);
                // Frames are y-up, so the first row gets the largest y. Row 0 is at 612 − 86 =
                // 526, which puts its top 612 − 526 − 76 = 10 below the document's upper edge; row
                // 6 is at y 10.
                const double yUp = document.height() - 5 - (k + 1) * kRow + 5;
                cell->setFrame(QRectF(5 + look * (kCellWidth + 10), yUp, kCellWidth, 76));
                cell->setSelected(look == 1);
                cell->setCellVisible(look != 2);
                cell->setLock(look == 3);
                row[size_t(look)] = cell;
            }
            cells.push_back(row);
        }
    }
};

QColor pixelAt(const QImage& image, QPoint p) { return image.pixelColor(p); }

TEST(QVTrackTableViewSourceCellTest, LooksOfEveryKind) {
    Board board;
    const auto grab = QVTest::grabWidget(board.document, "editor_timeline", "clip_cells");
    ASSERT_TRUE(grab.ok());
    const QColor ground = QVColorConfig::config().trackBG1();
    for (size_t k = 0; k < board.cells.size(); ++k) {
        for (int look = 0; look < 4; ++look) {
            QVTrackTableViewSourceCell* cell = board.cells[k][size_t(look)];
            // Names the kind and look in any failure inside this pass, since the same checks run
            // for all 28 cells.
            SCOPED_TRACE(std::string(kinds()[k].name) + " look " + std::to_string(look));
            EXPECT_EQ(cell->borderWidth(), look == 1 ? 3.0 : 1.0);
            // Hidden and locked cells are both dimmed, but only the locked one refuses editing.
            EXPECT_EQ(cell->alpha(), look >= 2 ? 0.5 : 1.0);
            EXPECT_EQ(cell->isCanEdit(), look != 3);
            // The cell is of its kind's own class.
            EXPECT_TRUE(QString::fromLatin1(typeid(*cell).name()).contains(QVClipCellLook::className(cell->kind())));
            // The body's middle (above the bottom bar, clear of the effect buttons) shows the kind's colour,
            // blended with the ground when dimmed.
            const QPoint probe = cell->geometry().topLeft() + QPoint(cell->width() / 2, 32);
            const QColor expected = cell->colors().background;
            const QColor seen = pixelAt(grab.at1x, probe);
            const double a = cell->alpha();
            // At alpha 0.5 a channel of 100 over a ground of 20 should read 60; at alpha 1 the
            // ground drops out. The tolerance of 2 absorbs rounding in painting.
            EXPECT_NEAR(seen.red(), expected.redF() * 255 * a + ground.red() * (1 - a), 2);
            EXPECT_NEAR(seen.green(), expected.greenF() * 255 * a + ground.green() * (1 - a), 2);
        }
    }
    // Each kind's own pair (the files "exist" by default).
    const QVColorConfig& t = QVColorConfig::config();
    EXPECT_EQ(board.cells[0][0]->colors().border, t.trackVideoLine());
    // Filter and mosaic share one background, so colour alone does not tell them apart.
    EXPECT_EQ(board.cells[5][0]->colors().background, board.cells[6][0]->colors().background);
    EXPECT_EQ(board.cells[4][0]->colors().background, t.trackAudioBG());
}

TEST(QVTrackTableViewSourceCellTest, AMissingFileTurnsGreyAtTheNextReload) {
    QWidget document;
    document.resize(300, 100);
    auto clip = QVSource::create<QVVideoSource>();
    clip->setDuration(10);
    auto* cell = QVTrackTableViewSourceCell::cellForSource(clip, &document);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->colors().background, QVColorConfig::config().trackVideoBG());
    clip->setIsFileExist(false);
    // The colours are compared after an explicit reload, which makes the cell take up the changed
    // file flag.
    cell->reloadData();
    EXPECT_EQ(cell->colors().background, QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(cell->colors().border, QColor(0x66, 0x66, 0x66));
    auto image = QVSource::create<QVImageSource>();  // sub-type 0: no cell
    image->setSubType(0);
    // Callers have to allow for null here; not every source gets a cell.
    EXPECT_EQ(QVTrackTableViewSourceCell::cellForSource(image, &document), nullptr);
}

TEST(QVTrackTableViewSourceCellTest, DecorationsFollowTheClip) {
    QWidget document;
    document.resize(400, 100);
    auto clip = QVSource::create<QVVideoSource>();
    clip->setDuration(10);
    // Everything on the clip is set before the cell is created, as this test never calls
    // reloadData.
    clip->setSpeed(0.25);
    clip->info()->setAssetName(QString(51, QLatin1Char('x')));
    clip->animation()->setAnimationType(1);
    clip->animation()->setOutAnimationTypeBaseType(2);
    auto filter = QVSource::create<QVFilterSource>();
    filter->setFilterType(4);
    clip->renderParameter()->setFilters({filter});
    auto* cell = QVTrackTableViewSourceCell::cellForSource(clip, &document);
    cell->setFrame(QRectF(0, 0, 310, 76));
    QVSourceCellBottomView* bar = cell->bottomView();
    // The 51-character name is shortened to a title of 47.
    EXPECT_EQ(bar->title().size(), 47);
    EXPECT_EQ(bar->speedText(), QStringLiteral("0.25x"));
    EXPECT_TRUE(bar->isSpeedShown());
    EXPECT_EQ(bar->offsets().title, 66);

    QVSourceCellEffectButtonView* effects = cell->effectButtonView();
    // Asserted, not just expected, because the lines below index both buttons. The exit
    // animation's button comes first and the filter's second.
    ASSERT_EQ(effects->dataArray().size(), 2);
    // The content view is 300 wide: the exit button against its right edge, the filter button at x 8.
    EXPECT_EQ(effects->dataArray()[0]->geometry(), QRect(268, 0, 24, 18));
    // Both buttons keep the same 8 pt margin: this one starts at 8, and the other ends at 268 + 24
    // = 292 of 300.
    EXPECT_EQ(effects->dataArray()[1]->geometry(), QRect(8, 0, 24, 18));
    // Starts at 0, so a click that never reaches the callback fails the check for tag 1.
    int reportedTag = 0;
    effects->didSelected = [&](QVBaseButton&, const std::shared_ptr<QVSource>& s, int tag) {
        EXPECT_EQ(s, clip);
        reportedTag = tag;
    };
    document.show();
    // show() can return before the window is on screen, so the test waits for that before it
    // clicks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&document));
    QVTest::clickLikeUser(effects->dataArray()[1]);
    EXPECT_EQ(reportedTag, 1);
    EXPECT_TRUE(effects->dataArray()[1]->isSelected());
}

}  // namespace
