#include "app/editor/timeline/QVThumbView.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/timeline/QVThumbDiskIndex.h"
#include "Core/editor/timeline/QVThumbStripCache.h"
#include "Core/editor/timeline/QVThumbStripRules.h"
#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "app/editor/timeline/QVImageView.h"
#include "app/editor/timeline/QVTrackVideoSourceCell.h"
#include "decode/QVImageCache.h"
#include "model/QVSourceInfo.h"
#include "model/QVVideoSource.h"

namespace {

std::shared_ptr<QVVideoSource> clipOf(const QString& path, double duration, QSizeF size = QSizeF(320, 240)) {
    auto clip = QVSource::create<QVVideoSource>();
    clip->setFilePath(path);
    clip->setDuration(duration);
    clip->setOriginalSize(size);
    clip->info()->setOriginalDuration(float(duration));
    clip->info()->setAssetName(QFileInfo(path).fileName());
    return clip;
}

// Every slot inside the clip shows its picture (the spare slot past the clip's end has none to show).
bool allSlotsFilled(const QVThumbView& strip) {
    if (strip.thumbViews().isEmpty()) return false;
    for (qsizetype i = 0; i < strip.thumbViews().size(); ++i) {
        if (QVThumbStripRules::stripTimeFromText(strip.imageTimeArray()[i]) >= strip.source()->duration()) continue;
        const QVImageView* v = strip.thumbViews()[i];
        if (v->time() < 0 || v->image().isNull()) return false;
    }
    return true;
}

class QVThumbViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from an empty disk cache and index.
        QDir(QVImageCache::imagePathWithAppendName(QStringLiteral("/Thumbs"))).removeRecursively();
        QVThumbDiskIndex::reset();
    }
};

TEST_F(QVThumbViewTest, AVideoCellFillsItsSlotsAndASecondStripReadsThemFromDisk) {
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    QWidget document;
    document.resize(400, 200);
    document.setAutoFillBackground(true);
    QPalette dark = document.palette();
    dark.setColor(QPalette::Window, QVColorConfig::config().trackBG2());
    document.setPalette(dark);
    auto* cell = new QVTrackVideoSourceCell(&document);
    cell->setWidthOfSeconds(40);
    cell->setSource(clipOf(path, 4));
    cell->setFrame(QRectF(10, 100, 4 * 40 + 10, 76));
    document.show();
    QVThumbView* strip = cell->thumbView();
    cell->updateThumbWithState(3);
    ASSERT_TRUE(QVTest::waitUntil([&] { return allSlotsFilled(*strip) && !strip->isLoading(); }, 30000));
    EXPECT_FALSE(strip->cache()->isProgress.load());

    // Every slot's picture is on disk under its media time.
    const QString folder = QVImageCache::imagePathWithAppendName(QStringLiteral("/Thumbs/") + strip->fileMD5String());
    EXPECT_TRUE(folder.startsWith(QVImageCache::tempDirectory()));
    QStringList expected;
    for (const QString& t : strip->imageTimeArray())
        if (QVThumbStripRules::stripTimeFromText(t) < 4) expected << folder + "/" + t + ".jpg";
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_TRUE(QVTest::waitUntil([&] {
        for (const QString& f : expected)
            if (!QFileInfo::exists(f)) return false;
        return true;
    }));
    // Three more cells of the file, selected, hidden and locked, show the pictures from the disk.
    QList<QVTrackVideoSourceCell*> looks{cell};
    for (int look = 1; look < 4; ++look) {
        auto* other = new QVTrackVideoSourceCell(&document);
        other->setWidthOfSeconds(40);
        other->setSource(clipOf(path, 4));
        other->setFrame(QRectF(10 + (look % 2) * 190, look < 2 ? 100 : 12, 4 * 40 + 10, 76));
        other->setSelected(look == 1);
        other->setCellVisible(look != 2);
        other->setLock(look == 3);
        other->show();
        looks << other;
    }
    document.resize(400, 200);
    // As the table's layout pass does once the cells are shown.
    for (QVTrackVideoSourceCell* c : looks) c->updateThumbWithState(3);
    ASSERT_TRUE(QVTest::waitUntil([&] {
        for (QVTrackVideoSourceCell* c : looks)
            if (!allSlotsFilled(*c->thumbView())) return false;
        return true;
    }));
    for (int look = 1; look < 4; ++look) EXPECT_FALSE(looks[look]->thumbView()->cache()->isProgress.load());
    QVTest::grabWidget(document, "editor_timeline", "video_cell_thumbnails");

    // A second strip of the file knows every time from the disk and asks its reader for none.
    const int walks = QVThumbDiskIndex::walkCount();
    QVThumbView second;
    second.resize(4 * 40, strip->height());
    second.setVisibleRectForTesting(QRectF(0, 0, 4 * 40, strip->height()));
    second.setWidthOfSeconds(40);
    second.setSource(clipOf(path, 4));
    second.updateImageWithState(3);
    EXPECT_FALSE(second.cache()->isProgress.load());
    EXPECT_TRUE(allSlotsFilled(second));
    EXPECT_EQ(QVThumbDiskIndex::walkCount(), walks);
}

// A cell laid out before its window is shown (as the table lays out cells when it gets a project) fills its slots
// once shown, with nobody asking it to; hidden for reuse and shown again with another piece of the file, it fills
// again.
TEST_F(QVThumbViewTest, ACellLaidOutBeforeItIsShownFillsOnceShownAndAfterAReload) {
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    QWidget document;
    document.resize(400, 200);
    auto* cell = new QVTrackVideoSourceCell(&document);
    cell->setWidthOfSeconds(40);
    cell->setSource(clipOf(path, 4));
    cell->setFrame(QRectF(10, 100, 4 * 40 + 10, 76));
    document.show();
    QVThumbView* strip = cell->thumbView();
    ASSERT_TRUE(QVTest::waitUntil([&] { return allSlotsFilled(*strip); }, 30000));

    cell->hide();
    auto later = clipOf(path, 2);
    later->setTrimLocation(2);
    cell->setSource(later);
    cell->setFrame(QRectF(10, 100, 2 * 40 + 10, 76));
    cell->reloadData();
    cell->show();
    // The slots show the later piece: its first picture is the file's at 2 s (an earlier one may stand in first).
    ASSERT_TRUE(QVTest::waitUntil(
        [&] { return allSlotsFilled(*strip) && std::abs(strip->thumbViews().first()->time() - 2.0) < 1e-9; }, 30000));
}

TEST_F(QVThumbViewTest, SlotsOfTheVisiblePartAndTheEarlierFallback) {
    QVThumbView strip;
    strip.resize(1000, 30);
    strip.setVisibleRectForTesting(QRectF(100, 0, 300, 30));
    strip.setWidthOfSeconds(10);
    strip.setSource(clipOf(QStringLiteral("/no/such/clip.mp4"), 60));
    EXPECT_EQ(strip.thumbSize(), QSizeF(40, 30));
    strip.updateImageWithState(1);
    ASSERT_EQ(strip.thumbViews().size(), 9);
    EXPECT_EQ(strip.beginCount(), 2);
    EXPECT_EQ(strip.imageTimeArray().first(), QStringLiteral("8.0"));
    EXPECT_EQ(strip.imageTimeArray().last(), QStringLiteral("40.0"));
    EXPECT_EQ(strip.thumbViews()[0]->geometry(), QRect(80, 0, 40, 30));
    EXPECT_EQ(strip.thumbViews()[8]->geometry(), QRect(400, 0, 40, 30));
    for (const QVImageView* v : strip.thumbViews()) EXPECT_EQ(v->time(), -1);

    // Only a picture 0.3 s before 12.0 is known: the second slot shows it.
    QImage earlier(60, 45, QImage::Format_RGB32);
    earlier.fill(Qt::green);
    strip.cache()->saveImageInCached(earlier, QStringLiteral("11.7"));
    strip.cache()->setThumbInfo(QStringLiteral("12.0"), QStringLiteral("/Thumbs/x/12.0.jpg"));
    strip.updateImageViewData();
    EXPECT_NEAR(strip.thumbViews()[1]->time(), 11.7, 1e-9);
    EXPECT_FALSE(strip.thumbViews()[1]->image().isNull());
    // ... and 12.0 is asked for again at the next request.
    EXPECT_FALSE(strip.cache()->hasThumbInfo(QStringLiteral("12.0")));
    EXPECT_TRUE(strip.thumbViews()[0]->image().isNull());

    // A strip of height 0 has slots 0 wide: no slots, no request.
    QVThumbView flat;
    flat.resize(300, 0);
    flat.setVisibleRectForTesting(QRectF(0, 0, 300, 0));
    flat.setWidthOfSeconds(10);
    flat.setSource(clipOf(QStringLiteral("/no/such/flat.mp4"), 60));
    flat.updateImageWithState(3);
    EXPECT_TRUE(flat.thumbViews().isEmpty());
    EXPECT_FALSE(flat.cache()->isProgress.load());
}

TEST_F(QVThumbViewTest, AnUnreadableFileFillsNoSlots) {
    const QString dir = QVTest::makeTempDir(QStringLiteral("thumbs"));
    const QString path = dir + "/broken.mp4";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QVThumbView strip;
    strip.resize(300, 30);
    strip.setVisibleRectForTesting(QRectF(0, 0, 300, 30));
    strip.setWidthOfSeconds(10);
    strip.setSource(clipOf(path, 10));
    ASSERT_FALSE(strip.thumbViews().isEmpty());
    QVTest::pumpFor(300);
    for (const QVImageView* v : strip.thumbViews()) EXPECT_TRUE(v->image().isNull());
    EXPECT_EQ(strip.cache()->cachedCount(), 0);
}

}  // namespace

namespace {

TEST_F(QVThumbViewTest, AVideoCellAtScaleZeroAsksForNothing) {
    QWidget document;
    document.resize(400, 100);
    auto* cell = new QVTrackVideoSourceCell(&document);
    cell->setSource(clipOf(QStringLiteral("/no/such/clip.mp4"), 4));
    cell->setFrame(QRectF(0, 0, 170, 76));
    document.show();
    cell->updateThumbWithState(3);
    EXPECT_TRUE(cell->thumbView()->thumbViews().isEmpty());
    EXPECT_FALSE(cell->thumbView()->cache()->isProgress.load());
}

}  // namespace
