/*
 * Drives the transition filter with a warm and a cool picture and checks its output at chosen
 * types and progress values. The fixture writes its own mask images to a temporary resource folder
 * and points an environment variable at it, so the masks are known exactly. Most tests go through
 * makeFilter, which sizes and places the filter and attaches the two sources, and then frame,
 * which sets type and progress, sends the sources and returns the pixels. Others call the filter's
 * render method by hand to control which input arrives when, or put nodes around it to see whether
 * it rendered.
 */
#include "filters/QVMetalImageTransitionFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include <QDir>
#include <QImage>

#include "FilterTestSupport.h"
#include "QVTestSupport.h"
#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/Fence.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalShared.h"

namespace {

using filtertest::Picture;

// Both sides are even, so the masks split exactly at column 24 or row 16.
constexpr int kTrW = 48, kTrH = 32;

// Masks of the masked types, drawn here: 47 dark on the left, 48 dark at the top, 49 dark at the bottom.
QImage halfMask(bool vertical, bool darkFirst)
{
    // A pixel is black when its half is the one meant to be dark. With vertical and darkFirst both
    // false, the top rows have first true, which differs from darkFirst, so they are white and the
    // bottom is black.
    QImage m(kTrW, kTrH, QImage::Format_RGB32);
    for (int y = 0; y < kTrH; ++y)
        for (int x = 0; x < kTrW; ++x) {
            const bool first = vertical ? x < kTrW / 2 : y < kTrH / 2;
            m.setPixel(x, y, first == darkFirst ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    return m;
}

// Owns the two sources that frame() sends and the resource folder the masks are read from. Each
// makeFilter call replaces the sources, so frame() must be given the filter made last.
class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = QVTest::makeTempDir(QStringLiteral("masks"));
        bundle_ = root_ + QStringLiteral("/ZuravODADoziri.bundle");
        QDir().mkpath(bundle_);
        // The file names and the bundle name are what the filter looks up: this one serves type
        // 47, the ripple file type 48 and the sift file type 49.
        ASSERT_TRUE(halfMask(true, true).save(bundle_ + "/Evaporate_Painted Lines_mask.png"));
        ASSERT_TRUE(halfMask(false, true).save(bundle_ + "/Evaporate_Ripple_2_mask.png"));
        ASSERT_TRUE(halfMask(false, false).save(bundle_ + "/Sift_2_mask.png"));
        // The old value is read before it is overwritten, so that TearDown can put it back for
        // tests that run later in the same process.
        previous_ = qgetenv("QUELLIX_RESOURCES");
        qputenv("QUELLIX_RESOURCES", root_.toUtf8());
    }
    void TearDown() override
    {
        // An empty saved value counts as not set, and the variable is then removed.
        if (previous_.isEmpty()) qunsetenv("QUELLIX_RESOURCES");
        else qputenv("QUELLIX_RESOURCES", previous_);
    }

    // A filter placed as the layer render places it, fed by two sources.
    std::shared_ptr<QVMetalImageTransitionFilter> makeFilter()
    {
        auto f = QVMetalImageTransitionFilter::create();
        if (!f) return f;
        // The filter does not take its size from its inputs, so the size has to be set before
        // anything is rendered.
        f->updateOutputSize(QSizeF(kTrW, kTrH));
        f->setFirstImageCenter(QPointF(0.5, 0.5));
        f->setSecondImageCenter(QPointF(0.5, 0.5));
        // Sizes are fractions of the output: 1 by 1 around the centre 0.5, 0.5 covers it entirely.
        f->setFirstImageSize(QSizeF(1, 1));
        f->setSecondImageSize(QSizeF(1, 1));
        first_ = QVMetalImageInput::inputWithTextureSize(QSizeF(kTrW, kTrH), a_.rgba);
        second_ = QVMetalImageInput::inputWithTextureSize(QSizeF(kTrW, kTrH), b_.rgba);
        // The location decides the role: 0 is the picture the transition leaves, 1 the one it goes
        // to.
        first_->addTarget(f, 0);
        second_->addTarget(f, 1);
        return f;
    }

    // One frame from both sources; the filter's output (BGRA).
    QByteArray frame(QVMetalImageTransitionFilter& f, int type, double progress, bool withSecond = true)
    {
        // Type and progress are set before the sources are sent, so the frame is rendered with
        // them. Without the second source a frame only comes if the filter's check for it was
        // disabled. A timeout gives an empty array, which callers must test before comparing
        // pixels.
        f.setTransitionType(type);
        f.setAspect(progress);
        filtertest::FrameWaiter done;
        first_->processImageWithHander(done.hander());
        if (withSecond) second_->processImageWithHander(done.hander());
        if (!done.wait()) return {};
        return f.data();
    }

    Picture a_ = Picture::warm(kTrW, kTrH), b_ = Picture::cool(kTrW, kTrH);
    std::shared_ptr<QVMetalImageInput> first_, second_;
    QString root_, bundle_;
    QByteArray previous_;
};

TEST_F(TransitionTest, EveryTypeStartsAtTheFirstPictureAndEndsAtTheSecond)
{
    auto f = makeFilter();
    ASSERT_TRUE(f);
    // One filter goes through all 61 types in turn, so state left over from one type would show up
    // in the next.
    for (int type = 0; type <= 60; ++type) {
        SCOPED_TRACE(type);
        const QByteArray start = frame(*f, type, 0), middle = frame(*f, type, 0.5), end = frame(*f, type, 1);
        ASSERT_FALSE(start.isEmpty());
        EXPECT_LE(filtertest::maxDifference(start, a_.bgra), 1) << "progress 0 is the first picture";
        if (type == 0) {
            EXPECT_LE(filtertest::maxDifference(middle, a_.bgra), 1) << "type 0 passes the first picture through";
            EXPECT_LE(filtertest::maxDifference(end, a_.bgra), 1);
            continue;
        }
        EXPECT_LE(filtertest::maxDifference(end, b_.bgra), 1) << "progress 1 is the second picture";
        // Halfway, a real transition shows neither picture alone.
        EXPECT_GT(filtertest::pixelsDiffering(middle, a_.bgra, 24), kTrW * kTrH / 10);
        // The integer division gives 1536 / 10 = 153, so more than 153 pixels must differ clearly
        // from each picture. This rules out a type that merely cuts from one to the other.
        EXPECT_GT(filtertest::pixelsDiffering(middle, b_.bgra, 24), kTrW * kTrH / 10);
    }
}

TEST_F(TransitionTest, ProgressIsClampedAndTheRecordLaidOut)
{
    auto f = makeFilter();
    ASSERT_TRUE(f);
    f->setAspect(-0.2);
    EXPECT_EQ(f->aspect(), 0);
    f->setAspect(1.7);
    EXPECT_EQ(f->aspect(), 1);
    // NaN compares false with every number, so clamping by comparison alone need not catch it; the
    // expected result is 0, the same as for a negative value.
    f->setAspect(std::nan(""));
    EXPECT_EQ(f->aspect(), 0);
    EXPECT_FALSE(f->autoSize());
    f->setAutoSize(true);
    EXPECT_FALSE(f->autoSize()) << "the owner sizes the filter";

    // Values unlike the defaults from makeFilter, so that a swapped field in the record would be
    // noticed.
    f->setFirstImageCenter(QPointF(0.25, 0.75));
    f->setSecondImageSize(QSizeF(0.5, 2));
    ASSERT_FALSE(frame(*f, 33, 0.25).isEmpty());
    auto buffer = f->buffer();
    ASSERT_TRUE(buffer);
    // The record is the type at byte 0, the progress at byte 4 and eight floats from byte 16 to
    // the end: 16 + 32 = 48. Bytes 8 to 15 are not compared.
    ASSERT_EQ(buffer->length(), 48u);
    const auto* bytes = static_cast<const uint8_t*>(buffer->contents());
    int32_t type;
    float v[10];
    std::memcpy(&type, bytes, 4);
    std::memcpy(&v[0], bytes + 4, 4);
    std::memcpy(&v[2], bytes + 16, 32);
    EXPECT_EQ(type, 33);
    EXPECT_EQ(v[0], 0.25f);
    // The order is first centre, first size, second centre, second size, each as an x and y or
    // width and height pair.
    const float expected[8] = {0.25f, 0.75f, 1, 1, 0.5f, 0.5f, 0.5f, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[2 + i], expected[i]) << i;
}

TEST_F(TransitionTest, MaskedTypesBindTheirOwnMask)
{
    auto f = makeFilter();
    ASSERT_TRUE(f);
    // Halfway, where the mask is dark the second picture shows, where it is light the first.
    auto topIsSecond = [&](const QByteArray& out) {
        // The rows from 14 up to 18 are left out, because the mask changes at row 16 and may be
        // blended there.
        return filtertest::regionDifference(out, b_.bgra, kTrW, 0, 0, kTrW, kTrH / 2 - 2) <= 1
               && filtertest::regionDifference(out, a_.bgra, kTrW, 0, kTrH / 2 + 2, kTrW, kTrH) <= 1;
    };
    auto bottomIsSecond = [&](const QByteArray& out) {
        return filtertest::regionDifference(out, a_.bgra, kTrW, 0, 0, kTrW, kTrH / 2 - 2) <= 1
               && filtertest::regionDifference(out, b_.bgra, kTrW, 0, kTrH / 2 + 2, kTrW, kTrH) <= 1;
    };
    // The mask is dark on the left, so the left part up to column 22 must be the second picture
    // and the part from column 26 the first.
    const QByteArray painted = frame(*f, 47, 0.5);
    EXPECT_LE(filtertest::regionDifference(painted, b_.bgra, kTrW, 0, 0, kTrW / 2 - 2, kTrH), 1);
    EXPECT_LE(filtertest::regionDifference(painted, a_.bgra, kTrW, kTrW / 2 + 2, 0, kTrW, kTrH), 1);
    EXPECT_TRUE(f->pTransitionMaskTexture());
    EXPECT_TRUE(bottomIsSecond(frame(*f, 49, 0.5)));
    EXPECT_TRUE(topIsSecond(frame(*f, 48, 0.5))) << "49 straight to 48 binds the ripple mask";

    // Other types bind none.
    frame(*f, 3, 0.5);
    // The mask of type 48 was bound just before, so this also shows that changing the type
    // releases it.
    EXPECT_FALSE(f->transitionMaskTexture());
    EXPECT_FALSE(f->pTransitionMaskTexture());

    // A mask is loaded once: a changed file is not read again for the same type.
    const auto ripple = [&] {
        f->setTransitionType(48);
        return f->transitionMaskTexture();
    }();
    // The new file has the opposite half dark. If it were read again, the second picture would
    // appear at the bottom and the last check would fail.
    ASSERT_TRUE(halfMask(false, false).save(bundle_ + "/Evaporate_Ripple_2_mask.png"));
    f->setTransitionType(48);
    EXPECT_EQ(f->transitionMaskTexture(), ripple);
    // Going through type 0 drops the binding, so the last check shows that the loaded mask
    // outlives a switch of type.
    f->setTransitionType(0);
    EXPECT_TRUE(topIsSecond(frame(*f, 48, 0.5)));
}

TEST_F(TransitionTest, AMissingMaskLeavesTheTypeWithoutOne)
{
    // Removed before the filter exists, so no earlier load can have kept the mask.
    QFile::remove(bundle_ + "/Sift_2_mask.png");
    auto f = makeFilter();
    ASSERT_TRUE(f);
    const QByteArray middle = frame(*f, 49, 0.5);
    EXPECT_FALSE(f->transitionMaskTexture());
    EXPECT_FALSE(f->pTransitionMaskTexture());
    EXPECT_GT(filtertest::pixelsDiffering(middle, a_.bgra, 24), kTrW * kTrH / 10) << "it still transitions";
    EXPECT_GT(filtertest::pixelsDiffering(middle, b_.bgra, 24), kTrW * kTrH / 10);
    EXPECT_LE(filtertest::maxDifference(frame(*f, 49, 1), b_.bgra), 1);
    // Once the file is there, the next switch to the type finds it.
    ASSERT_TRUE(halfMask(false, false).save(bundle_ + "/Sift_2_mask.png"));
    // The detour through type 0 makes the next call a real change of type. A failed load must not
    // be remembered as final.
    f->setTransitionType(0);
    f->setTransitionType(49);
    EXPECT_TRUE(f->transitionMaskTexture());
}

TEST_F(TransitionTest, FirstSlotAloneWhenTheSecondCheckIsDisabled)
{
    auto f = makeFilter();
    ASSERT_TRUE(f);
    // All three steps are needed to leave slot 1 empty: the filter must not wait for a second
    // picture, the source must not deliver one, and a texture already there must go.
    f->disableSecondFrameCheck();
    second_->removeTarget(f);
    f->clearTextureAtIndex(1);
    EXPECT_LE(filtertest::maxDifference(frame(*f, 0, 0, false), a_.bgra), 1);
    // Halfway through a fade with no second picture, the first is half gone.
    const QByteArray half = frame(*f, 3, 0.5, false);
    ASSERT_FALSE(half.isEmpty());
    // Alpha fades along with the colours: 255 becomes 127.5, and the tolerance of 1 accepts
    // rounding either way.
    for (int i = 0; i < kTrW * kTrH * 4; ++i) ASSERT_NEAR(uint8_t(half[i]), uint8_t(a_.bgra[i]) / 2.0, 1.0) << i;
}

TEST_F(TransitionTest, SlotsFillInOrderAndTheThirdInputIsDrawnBeneath)
{
    auto f = QVMetalImageTransitionFilter::create();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->nextAvailableTextureIndex(), 0);
    // The first 64 bytes are enough for a 4 by 4 picture of four bytes per pixel.
    auto picture = QVMetalImageInput::inputWithTextureSize(QSizeF(4, 4), a_.rgba.left(64))->imageTexture();
    f->setInputTexture(picture, 0, nullptr);
    EXPECT_EQ(f->nextAvailableTextureIndex(), 1);

    // Outside transitions the background at location 2 fills what the clip leaves uncovered.
    auto g = makeFilter();
    ASSERT_TRUE(g);
    // Half the width around the centre 0.5 reaches from 0.25 to 0.75, that is columns 12 to 35.
    g->setFirstImageSize(QSizeF(0.5, 1)); // the clip covers the middle half
    auto background = QVMetalImageInput::inputWithTextureSize(QSizeF(kTrW, kTrH), b_.rgba);
    background->addTarget(g, 2);
    g->disableSecondFrameCheck();
    second_->removeTarget(g);
    g->setTransitionType(0);
    filtertest::FrameWaiter done;
    // Sent before the first picture, so that the background is in place when that picture triggers
    // the frame. It gets no callback, so the waiter reports only the frame that is examined.
    background->processImageWithHander(nullptr);
    first_->processImageWithHander(done.hander());
    ASSERT_TRUE(done.wait());
    const QByteArray out = g->data();
    EXPECT_LE(filtertest::regionDifference(out, b_.bgra, kTrW, 0, 0, kTrW / 4 - 1, kTrH), 1) << "background at the sides";
    // The clip covers 24 * 32 = 768 pixels, and more than 1536 / 3 = 512 must differ from the
    // background.
    EXPECT_GT(filtertest::pixelsDiffering(out, b_.bgra, 24), kTrW * kTrH / 3) << "the clip in the middle";
}

TEST_F(TransitionTest, FencesOfTheFirstArrivalAreKeptForTheFrame)
{
    auto f = makeFilter();
    ASSERT_TRUE(f);
    auto device = QVMetalShared::sharedDevice();
    auto early = filtertest::signalledFence();
    auto other = filtertest::signalledFence();
    f->setTransitionType(3);
    f->setAspect(0.5);
    f->setInputTexture(first_->imageTexture(), 0, nullptr);
    filtertest::FrameWaiter done;
    // Only input 0 has arrived, so no pass is pushed and no fence comes back; the fences are kept
    // until the second input completes the frame.
    EXPECT_TRUE(f->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{early, early}, 0, done.hander()).empty());
    EXPECT_TRUE(f->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{other, early}, 0, done.hander()).empty())
        << "still waiting for the second input";
    // Adding to the kept list would have given early, other. The expected order is that of the
    // latest call, with early listed once although it was passed three times.
    EXPECT_EQ(f->inputFences(), (QVFenceList{other, early})) << "no fence twice";
    f->setInputTexture(second_->imageTexture(), 1, nullptr);
    const QVFenceList out = f->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 1, done.hander());
    // Completing the frame returns one fence, that of the new pass, and empties the kept list so
    // that nothing carries over into the next frame.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(f->inputFences().empty());
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(out[0]->isSignalled());

    // A frame that fails its checks drops the kept fences and pushes nothing.
    filtertest::LogCapture log;
    f->setInputTexture(first_->imageTexture(), 0, nullptr);
    EXPECT_TRUE(f->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{early}, 0, done.hander()).empty());
    // The second input arrives without a texture, which makes the frame fail although both inputs
    // have reported.
    f->clearTextureAtIndex(1);
    f->setInputTexture(nullptr, 1, nullptr);
    EXPECT_TRUE(f->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 1, done.hander()).empty());
    EXPECT_TRUE(f->inputFences().empty());
    EXPECT_EQ(log.count(QStringLiteral("QVMetalImageTransitionFilter 渲染失败")), 1);
    // Leaves time for a late callback before the count is read. The 1 is the successful frame from
    // above.
    QVTest::pumpFor(30);
    EXPECT_EQ(done.count(), 1) << "the failed frame calls nothing back";
}

} // namespace

// Outside a transition (type 0) and at its start (progress 0), with the first picture in the output's format
// at a unit placement and nothing beneath it, no kernel runs: the frame hands the first picture's texture on, and the node below
// shows it unchanged. A frame inside a transition renders as usual.
TEST_F(TransitionTest, AFrameThatIsTheFirstPictureReusesItsTexture)
{
    auto f = makeFilter();
    auto bgra = QVMetalImageOutput::create(); // the first picture in the output format, as a clip's chain ends
    auto sink = QVMetalImageOutput::create();
    ASSERT_TRUE(f && bgra && sink);
    // The first source now goes through an output node, as its own texture is not in the output
    // format and could not be handed on. The second source stays attached to location 1.
    first_->removeAllTargets();
    first_->addTarget(bgra);
    bgra->addTarget(f, 0);
    f->addTarget(sink);
    struct Step {
        int type;
        double progress;
        QPointF firstCentre;
        bool passes;
    };
    // Type 0 passes at any progress, so 0.4 changes nothing, and type 3 passes only at progress 0.
    // In the last step the centre moves left by a quarter of the width, 12 pixels, which forces a
    // render even for type 0.
    const Step steps[] = {{0, 0.4, {0.5, 0.5}, true},
                          {3, 0.5, {0.5, 0.5}, false},
                          {3, 0.0, {0.5, 0.5}, true},
                          {0, 0.0, {0.25, 0.5}, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.type << " at " << s.progress);
        f->setFirstImageCenter(s.firstCentre);
        const auto before = f->outputTexture();
        ASSERT_FALSE(frame(*f, s.type, s.progress).isEmpty());
        // Read from the node below, because a frame handed on leaves the filter's own output
        // texture unwritten.
        const QByteArray shown = sink->data();
        if (s.passes) {
            EXPECT_EQ(f->outputTexture(), before) << "no pass ran";
            // No tolerance here: the same texture is shown, so the bytes must be equal, while
            // rendered frames elsewhere may be off by 1.
            EXPECT_EQ(filtertest::maxDifference(shown, a_.bgra), 0) << "the first picture, as it is";
        } else {
            EXPECT_NE(f->outputTexture(), before) << "the kernel rendered";
        }
    }
}
