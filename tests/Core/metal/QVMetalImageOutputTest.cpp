/*
 * Exercises QVMetalImageOutput as a node of an image graph: building its pipeline, choosing its
 * size and output texture, wiring targets, rendering, and reading the result back. Pictures mostly
 * enter through a QVMetalImageInput, pass along the targets, and end in a callback from each leaf,
 * which Callbacks counts and records. Small subclasses replace pipeline loading to provoke a
 * missing kernel, a node held in flight, or a node with a render pipeline. Rendering may complete
 * on another thread, so tests wait for the callback before they read pixels, and shared results
 * sit behind a mutex or an atomic.
 */
#include "metal/QVMetalImageOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "MetalTestSupport.h"
#include "QVTestSupport.h"
#include "av/PixelBuffer.h"
#include "gpu/Fence.h"
#include "gpu/KernelRegistry.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"

namespace {

// Keeps the slow copy's node in flight until the test opens it.
QVTest::Gate slowCopyGate;

// A copy that waits for slowCopyGate, to keep a node in flight.
void slowCopy(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    // Blocks whichever thread runs this tile until the test opens the gate, so the node's frame
    // cannot complete before that.
    slowCopyGate.wait();
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    // Texture 0 is the output and texture 1 the input; without a matching pair nothing is written.
    if (!out || !in || out->width() != in->width() || out->height() != in->height()) return;
    // The last tile may reach past the picture, so its end is cut to the height. Whole rows are
    // copied as raw bytes, without exchanging red and blue; the test that uses this kernel checks
    // timing, not colours.
    for (uint32_t y = tile.y0; y < std::min(tile.y1, out->height()); ++y)
        std::memcpy(out->rowPointer(y), in->rowPointer(y), size_t(out->width()) * 4);
}

} // namespace

// SlowNode looks the kernel up by this exact name, so the two strings have to change together.
GPU_REGISTER_KERNEL("QVMetalImageOutputTestSlowCopy", slowCopy)

namespace {

// Asks for a kernel that nobody registers, so loading the pipeline fails and make() has to return
// no node.
class MissingKernelNode : public QVMetalImageOutput {
public:
    explicit MissingKernelNode(Token t) : QVMetalImageOutput(t) {}

protected:
    bool loadCPS() override { return loadComputePipeline("QVMetalImageOutputTestNoSuchKernel"); }
};

// A pass-through node whose frame stays in flight for as long as slowCopyGate is closed.
class SlowNode : public QVMetalImageOutput {
public:
    explicit SlowNode(Token t) : QVMetalImageOutput(t) {}

protected:
    bool loadCPS() override { return loadComputePipeline("QVMetalImageOutputTestSlowCopy"); }
};

// Claims a render pipeline without building one, and notes whether loadCPS() is called all the
// same.
class DrawingNode : public QVMetalImageOutput {
public:
    explicit DrawingNode(Token t) : QVMetalImageOutput(t) {}
    bool cpsLoaded = false;

protected:
    bool loadRPS() override { return true; }
    bool loadCPS() override
    {
        // Set before the base class is called, so the attempt is recorded even if the build fails.
        cpsLoaded = true;
        return QVMetalImageOutput::loadCPS();
    }
};

// Counts frame callbacks and remembers which nodes made them.
struct Callbacks {
    // Guards nodes, which callbacks fill from other threads; count is atomic so that waitFor() can
    // poll it without the lock.
    std::mutex mutex;
    // Plain pointers, used only to compare identities; they keep no node alive.
    std::vector<QVMetalImageOutputProtocal*> nodes;
    std::atomic<int> count{0};
    QVMetalImageHander hander()
    {
        // The returned handler captures this, so the Callbacks object has to outlive the frames it
        // was passed to.
        return [this](const QVMetalImageNode& node, const std::shared_ptr<gpu::Texture>&) {
            std::scoped_lock lock(mutex);
            nodes.push_back(node.get());
            // Raised after the node is stored, so once waitFor(n) succeeds at least n entries are
            // in nodes.
            ++count;
        };
    }
    // Accepts more than n callbacks as well. A test that wants an exact number has to check count
    // afterwards, once late ones had time to arrive.
    bool waitFor(int n) { return QVTest::waitUntil([&] { return count.load() >= n; }); }
};

std::shared_ptr<QVMetalImageInput> patternSource(int w, int h)
{
    // The RGBA pattern comes from the same helper the tests call again to know the expected
    // pixels.
    return QVMetalImageInput::inputWithTextureSize(QSizeF(w, h), metaltest::rgbaPattern(w, h));
}

} // namespace

TEST(QVMetalImageOutputTest, NodesExistOnlyWithAPipeline)
{
    // make() loads the pipeline as part of making the node, so a failure shows as a null pointer
    // and not as a node that cannot render.
    EXPECT_FALSE(QVMetalImageOutput::make<MissingKernelNode>()) << "a kernel the library lacks gives no node";
    auto plain = QVMetalImageOutput::create();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->cps());
    EXPECT_TRUE(plain->sampler());
    EXPECT_TRUE(plain->autoRender());
    EXPECT_TRUE(plain->autoSize());
    EXPECT_EQ(plain->previewRect(), QRectF(0, 0, 1, 1));
    auto drawing = QVMetalImageOutput::make<DrawingNode>();
    ASSERT_TRUE(drawing);
    // loadRPS() is tried first, and its success makes the compute pipeline unnecessary.
    EXPECT_FALSE(drawing->cpsLoaded) << "a render-pipeline node builds no compute pipeline";
    EXPECT_EQ(plain->className(), QStringLiteral("QVMetalImageOutput"));
}

TEST(QVMetalImageOutputTest, OutputSizeRounding)
{
    // Halves go to the even neighbour: 1919.5 becomes 1920, 1080.5 becomes 1080, 2.5 becomes 2 and
    // 3.5 becomes 4. A size that rounds to 0 x 0 or is not finite falls back to 1920 x 1080. With
    // only one empty side, or a side of 20000, the size is kept but there is no texture.
    struct Case {
        QSizeF in, out;
        bool texture;
    } cases[] = {
        {{0.4, 0.4}, {1920, 1080}, true},   {{1919.5, 1080.5}, {1920, 1080}, true}, {{2.5, 3.5}, {2, 4}, true},
        {{0, 720}, {0, 720}, false},        {{qQNaN(), qInf()}, {1920, 1080}, true}, {{20000, 10}, {20000, 10}, false},
    };
    for (const auto& c : cases) {
        // A new node for each case, so that a texture found below was made for this size and not
        // for the one before.
        auto node = QVMetalImageOutput::create();
        node->updateOutputSize(c.in);
        EXPECT_EQ(node->outputSize(), c.out) << c.in.width() << "x" << c.in.height();
        ASSERT_EQ(bool(node->outputTexture()), c.texture);
        if (c.texture) {
            EXPECT_EQ(node->outputTexture()->width(), uint32_t(c.out.width()));
            EXPECT_EQ(node->outputTexture()->pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
            EXPECT_EQ(node->outputTexture()->usage(), 7u);
        }
    }
    auto node = QVMetalImageOutput::create();
    node->updateOutputSize(QSizeF(64, 32));
    const auto first = node->outputTexture();
    node->updateOutputSize(QSizeF(64, 32));
    EXPECT_EQ(node->outputTexture(), first) << "the same size keeps the texture";
    // The new size is recorded although the 64 x 32 texture stays, so after this call outputSize()
    // and the texture differ.
    node->createBlankTextureWithOutputSize(QSizeF(10, 10));
    EXPECT_EQ(node->outputTexture(), first) << "a blank texture is made only when there is none";
    EXPECT_EQ(node->outputSize(), QSizeF(10, 10));
}

TEST(QVMetalImageOutputTest, PassThroughCopiesItsInput)
{
    // Odd sides, 7 x 5, would bring out mistakes in strides or tile edges that round numbers can
    // hide.
    auto source = patternSource(7, 5);
    auto node = QVMetalImageOutput::create();
    source->addTarget(node);
    EXPECT_EQ(node->outputSize(), QSizeF(7, 5)) << "an automatically sized target follows its producer";
    Callbacks cb;
    source->processImageWithHander(cb.hander());
    // The output holds the frame only once the device has finished, so the read-back has to come
    // after this wait.
    ASSERT_TRUE(cb.waitFor(1));
    const QByteArray out = node->data();
    const QByteArray in = metaltest::rgbaPattern(7, 5);
    ASSERT_EQ(out.size(), in.size());
    for (int i = 0; i < 7 * 5; ++i) { // BGRA out of RGBA in
        // Bytes 0 and 2 trade places because the source is RGBA and the node's output BGRA; green
        // and alpha keep their positions.
        ASSERT_EQ(out[i * 4 + 0], in[i * 4 + 2]) << i;
        ASSERT_EQ(out[i * 4 + 1], in[i * 4 + 1]) << i;
        ASSERT_EQ(out[i * 4 + 2], in[i * 4 + 0]) << i;
        ASSERT_EQ(out[i * 4 + 3], in[i * 4 + 3]) << i;
    }
    std::scoped_lock lock(cb.mutex);
    EXPECT_EQ(cb.nodes[0], node.get());
}

TEST(QVMetalImageOutputTest, CallbacksOncePerLeafAndFramesKeepFlowing)
{
    auto source = patternSource(32, 16);
    // Wired below as source, a, b, c in a row, so c is the only leaf.
    auto a = QVMetalImageOutput::create(), b = QVMetalImageOutput::create(), c = QVMetalImageOutput::create();
    source->addTarget(a);
    a->addTarget(b);
    b->addTarget(c);
    Callbacks chain;
    for (int frame = 1; frame <= 5; ++frame) {
        source->processImageWithHander(chain.hander());
        // A refused frame makes no callback, so the count would stay at frame - 1 and the wait
        // would run out.
        ASSERT_TRUE(chain.waitFor(frame)) << "frame " << frame << " was dropped";
    }
    // Gives surplus callbacks time to arrive; otherwise the exact count below could pass too
    // early.
    QVTest::pumpFor(50);
    EXPECT_EQ(chain.count.load(), 5);
    {
        std::scoped_lock lock(chain.mutex);
        for (auto* n : chain.nodes) EXPECT_EQ(n, c.get()) << "only the last node ends the frame";
    }

    // The next frame asked for from inside the callback is rendered, not dropped.
    struct Loop {
        // Holds everything the callback needs to start the next frame, including the handler
        // itself.
        std::shared_ptr<QVMetalImageInput> source;
        std::atomic<int> frames{0};
        QVMetalImageHander hander;
    };
    auto loop = std::make_shared<Loop>();
    loop->source = source;
    // The handler is stored inside the Loop, so a shared pointer captured here would form a cycle
    // and the Loop would never be freed.
    loop->hander = [weak = std::weak_ptr<Loop>(loop)](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
        auto l = weak.lock();
        // The count rises before the comparison: callbacks 1 to 19 each push another frame, the
        // 20th pushes none, and the total is exactly 20. This works only if a node can take a new
        // frame by the time it calls back.
        if (l && ++l->frames < 20) l->source->processImageWithHander(l->hander);
    };
    source->processImageWithHander(loop->hander);
    EXPECT_TRUE(QVTest::waitUntil([&] { return loop->frames.load() == 20; }, 10000)) << loop->frames.load();

    // Two leaves under one node: one callback each.
    auto d = QVMetalImageOutput::create();
    // Now a feeds both b and d, so the leaves are c, at the end of the longer branch, and d.
    a->addTarget(d);
    Callbacks leaves;
    source->processImageWithHander(leaves.hander());
    ASSERT_TRUE(leaves.waitFor(2));
    QVTest::pumpFor(50);
    EXPECT_EQ(leaves.count.load(), 2);
    std::scoped_lock lock(leaves.mutex);
    // The two branches may finish in either order, so the nodes are searched for and not compared
    // by position.
    EXPECT_NE(std::find(leaves.nodes.begin(), leaves.nodes.end(), c.get()), leaves.nodes.end());
    EXPECT_NE(std::find(leaves.nodes.begin(), leaves.nodes.end(), d.get()), leaves.nodes.end());
}

TEST(QVMetalImageOutputTest, TargetsThatDoNotRenderGetTheFences)
{
    auto source = patternSource(8, 8);
    auto a = QVMetalImageOutput::create(), later = QVMetalImageOutput::create();
    // With this off a push only leaves its texture and fences in the node; rendering waits until
    // someone calls the node directly.
    later->setAutoRender(false);
    source->addTarget(a);
    a->addTarget(later);
    Callbacks cb;
    source->processImageWithHander(cb.hander());
    ASSERT_TRUE(cb.waitFor(1)) << "a node whose targets do not render ends the frame itself";
    std::scoped_lock lock(cb.mutex);
    EXPECT_EQ(cb.nodes[0], a.get());
    // The single fence stands for a's work, which later has to wait for before it reads a's
    // texture.
    const QVFenceList waiting = later->waitFences();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(later->inputTexture1(), a->outputTexture());
    // The target renders later, when its owner drives it, after the fence it was handed.
    Callbacks own;
    // Starts the node itself, with no new input: it renders from the texture and fence stored by
    // the push above.
    later->processImageWithHander(own.hander());
    ASSERT_TRUE(own.waitFor(1));
    // The node's own frame is done, which it could not be before the fence it waited on was
    // signalled.
    EXPECT_TRUE(waiting[0]->isSignalled());
    // Both nodes pass their input through, and a's output is already BGRA, so the bytes match
    // without any exchange.
    EXPECT_EQ(later->data(), a->data());
}

TEST(QVMetalImageOutputTest, ARenderWhileTheFrameIsInFlightIsRefused)
{
    auto source = patternSource(16, 16);
    auto slow = QVMetalImageOutput::make<SlowNode>();
    ASSERT_TRUE(slow);
    source->addTarget(slow);
    Callbacks cb;
    // Closed before the first push, or the copy could finish before the second push and nothing
    // would be refused.
    slowCopyGate.close();
    // Called directly, not through processImageWithHander(), because the returned fences tell an
    // accepted frame (one fence) from a refused one (none).
    const QVFenceList first = source->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, uint64_t(0), cb.hander());
    EXPECT_EQ(first.size(), 1u);
    const QVFenceList second = source->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, uint64_t(0), cb.hander());
    EXPECT_TRUE(second.empty()) << "the node is still on the device";
    // Has to come before the wait, since the first frame cannot complete while its kernel is
    // blocked.
    slowCopyGate.open();
    ASSERT_TRUE(cb.waitFor(1));
    QVTest::pumpFor(30);
    // The refused frame never reports: its handler is the same as the first one's, yet the count
    // stays at 1.
    EXPECT_EQ(cb.count.load(), 1);
    EXPECT_TRUE(slow->inputTexture1()) << "the refused input waits in its slot";
    // The gate is still open, so this frame runs straight through and brings the count to 2.
    source->processImageWithHander(cb.hander());
    EXPECT_TRUE(cb.waitFor(2)) << "after completion the node renders again";
}

TEST(QVMetalImageOutputTest, TargetLocationsAndSlots)
{
    auto a = QVMetalImageOutput::create(), b = QVMetalImageOutput::create();
    // The source is a temporary; picture keeps the texture alive after it is gone.
    auto picture = QVMetalImageInput::inputWithTextureSize(QSizeF(2, 2), metaltest::rgbaPattern(2, 2))->imageTexture();
    EXPECT_EQ(a->textureLocationForTarget(b), -1);
    a->addTarget(b);
    EXPECT_EQ(a->textureLocationForTarget(b), 0);
    // Slots are filled by hand throughout this test, so that an empty one afterwards proves it was
    // cleared by the call under test.
    b->setInputTexture(picture, 0, nullptr);
    // Repeating a target at its present location must not clear the slot, or a picture already
    // delivered would be lost.
    a->addTarget(b, 0);
    EXPECT_EQ(b->inputTexture1(), picture) << "the same location changes nothing";
    a->addTarget(b, 1);
    EXPECT_FALSE(b->inputTexture1()) << "moving to another location clears the old slot";
    EXPECT_EQ(a->textureLocationForTarget(b), 1);
    EXPECT_EQ(a->targets().size(), 1u);
    b->setInputTexture(picture, 1, nullptr);
    a->removeAllTargets();
    EXPECT_EQ(b->inputTexture2(), picture) << "removeAllTargets leaves the slots";
    EXPECT_EQ(a->textureLocationForTarget(b), -1);
    a->addTarget(b, 1); // clears slot 1 as a new target
    // Filled after addTarget() and not before it, because adding the target empties the slot.
    b->setInputTexture(picture, 1, nullptr);
    a->removeTarget(b);
    EXPECT_FALSE(b->inputTexture2()) << "removeTarget clears the slot";
    a->addTarget(b, 2);
    // Index 5 lands in the third input, the same slot that location 2 stands for, which is why the
    // teardown below clears it.
    b->setInputTexture(picture, 5, nullptr);
    EXPECT_EQ(b->inputTexture3(), picture) << "slots past 1 share the third input";
    // Drops the only owner of a, so its destructor runs here and must empty the slot it fed in b.
    a.reset();
    EXPECT_FALSE(b->inputTexture3()) << "a node going away removes its targets";
}

TEST(QVMetalImageOutputTest, FrameChecksOfTwoAndThreeInputs)
{
    auto n = QVMetalImageOutput::create();
    // Each call marks its index as received and answers whether the set is now complete, so the
    // order of these calls matters.
    EXPECT_FALSE(n->canRenderTwoInputForTextureIndex(0));
    EXPECT_TRUE(n->canRenderTwoInputForTextureIndex(1)) << "the second arrival completes the pair";
    // No frame was rendered in between, so both marks are still set and another arrival is turned
    // away.
    EXPECT_FALSE(n->canRenderTwoInputForTextureIndex(0)) << "both received: refused until rendered";
    auto m = QVMetalImageOutput::create();
    m->disableSecondFrameCheck();
    EXPECT_TRUE(m->canRenderTwoInputForTextureIndex(0)) << "a disabled slot counts as received";
    auto t = QVMetalImageOutput::create();
    // Leaves two inputs to wait for. They may come in either order: 1 alone is not enough, then 0
    // completes the set.
    t->disableThirdFrameCheck();
    EXPECT_FALSE(t->canRenderThreeInputForTextureIndex(1));
    EXPECT_TRUE(t->canRenderThreeInputForTextureIndex(0));
    auto one = QVMetalImageOutput::create();
    // A node with one input ignores the index, so 7 is accepted; the second call is refused
    // because the first arrival has not been rendered yet.
    EXPECT_TRUE(one->canRenderOneInputForTextureIndex(7));
    EXPECT_FALSE(one->canRenderOneInputForTextureIndex(0));
}

TEST(QVMetalImageOutputTest, FailedFramesAreLoggedAndDropped)
{
    metaltest::LogCapture log;
    auto source = patternSource(8, 8);
    auto node = QVMetalImageOutput::create();
    // Otherwise addTarget() would give the node the source's 8 x 8 and the unusable size below
    // would be lost.
    node->setAutoSize(false);
    // With no width there is no output texture, so the render has to fail.
    node->updateOutputSize(QSizeF(0, 720));
    source->addTarget(node);
    Callbacks cb;
    const QVFenceList fences = source->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, uint64_t(0), cb.hander());
    EXPECT_TRUE(fences.empty());
    EXPECT_EQ(log.count(QStringLiteral("QVMetalImageOutput 渲染失败")), 1);
    // The node is ready for the next frame once it has a size.
    node->updateOutputSize(QSizeF(8, 8));
    // Works only if the failed frame left no mark of being in flight and did not block the next
    // input.
    source->processImageWithHander(cb.hander());
    EXPECT_TRUE(cb.waitFor(1));
    // No input at all.
    auto lonely = QVMetalImageOutput::create();
    // With no texture in its slot the node fails at once, so the second log line is there when the
    // call returns.
    lonely->processImageWithHander(cb.hander());
    EXPECT_EQ(log.count(QStringLiteral("QVMetalImageOutput 渲染失败")), 2);
}

TEST(QVMetalImageOutputTest, ReadBackSizesAndPaddedPixelBuffers)
{
    auto big = QVMetalImageOutput::create();
    big->updateOutputSize(QSizeF(1920, 1080));
    // 1920 * 1080 * 4 bytes. Nothing was rendered: having a size, and so a texture, is enough to
    // read back.
    EXPECT_EQ(big->data().size(), 8294400);

    // A row of 30 pixels takes 120 bytes, a width at which the pixel buffer pads its rows.
    auto source = patternSource(30, 3);
    auto node = QVMetalImageOutput::create();
    source->addTarget(node);
    Callbacks cb;
    source->processImageWithHander(cb.hander());
    ASSERT_TRUE(cb.waitFor(1));
    const QByteArray bytes = node->data();
    auto buffer = node->pixbuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->pixelFormat(), kPixelFormat32BGRA);
    // The comparison below proves something about padding only if the stride really exceeds 120,
    // so the test stops here if it does not.
    ASSERT_GT(buffer->bytesPerRowOfPlane(0), 30 * 4) << "rows of this width are padded";
    // data() is packed at 120 bytes a row while the buffer steps by its own stride, so the two are
    // compared row by row and the padding is left out.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(buffer->baseAddressOfPlane(0) + y * buffer->bytesPerRowOfPlane(0), bytes.constData() + y * 120, 120), 0);
    const QImage image = node->image();
    ASSERT_EQ(image.size(), QSize(30, 3));
    // Checks the last row, which starts at 2 * 120 = 240 and would be the furthest off if a stride
    // were wrong.
    EXPECT_EQ(std::memcmp(image.constScanLine(2), bytes.constData() + 240, 120), 0);
    EXPECT_TRUE(QVMetalImageOutput::create()->data().isEmpty()) << "no output texture, no bytes";
}

TEST(QVMetalImageOutputTest, WarmUpReportsEveryName)
{
    std::vector<std::tuple<int32_t, int64_t, QString>> reports;
    int completions = 0;
    size_t reportsAtCompletion = 0;
    // Both callbacks run before the call returns, as the checks below rely on: they read plain
    // variables with no wait and no lock.
    QVMetalImageOutput::metalLibLoadingProgress(
        [&](int32_t done, int64_t total, const QString& name) { reports.emplace_back(done, total, name); },
        [&](bool ok) {
            EXPECT_TRUE(ok);
            ++completions;
            // Noted at this moment to show that completion comes after the last report and not
            // merely at some point during the run.
            reportsAtCompletion = reports.size();
        });
    ASSERT_EQ(reports.size(), 63u);
    // The progress number counts from 1, so the first report says 1 and the last says 63 of 63.
    EXPECT_EQ(std::get<0>(reports.front()), 1);
    EXPECT_EQ(std::get<2>(reports.front()), QStringLiteral("MetalImageYUV2RGBFilter"));
    EXPECT_EQ(reports.back(), std::make_tuple(63, int64_t(63), QStringLiteral("QVMetalImageVerticleOpeningFilter")));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(reportsAtCompletion, 63u);
    QVMetalImageOutput::initialize1(); // builds in the background; nothing to wait for
}

TEST(QVMetalImageOutputTest, AFrameCallbackNeverSeesTheNextFrame)
{
    // Frame A's callback pushes frame B through the same node and then reads its own texture back: it
    // must still hold A's pixels, whatever the device has done with B meanwhile.
    const int w = 37, h = 21;
    const QByteArray patternA = metaltest::rgbaPattern(w, h);
    QByteArray patternB = patternA;
    // Inverting every byte makes the frames differ in each channel of each pixel, so even one
    // overwritten pixel is found.
    for (char& c : patternB) c = char(~c);
    auto sourceA = patternSource(w, h);
    auto sourceB = QVMetalImageInput::inputWithTextureSize(QSizeF(w, h), patternB);
    auto node = QVMetalImageOutput::create();
    ASSERT_TRUE(sourceA && sourceB && node);
    // Both sources feed slot 0 of one node, so each push replaces the input left by the other.
    sourceA->addTarget(node, 0);
    sourceB->addTarget(node, 0);

    std::atomic<int> frames{0};
    std::atomic<bool> pushedB{false}, sawA{false};
    const QVMetalImageHander handerB = [&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++frames; };
    const QVMetalImageHander handerA = [&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>& texture) {
        // B is pushed before A is read, which gives the device the chance to write B into A's
        // texture if the node used it again too early.
        sourceB->processImageWithHander(handerB);
        pushedB = true;
        std::vector<uint8_t> back(size_t(w) * h * 4);
        // A failed ASSERT leaves only this callback. The count is then not raised for A, so the
        // wait below fails as well.
        ASSERT_TRUE(texture->getBytes(back.data(), size_t(w) * 4, gpu::Region::make2D(0, 0, w, h), 0));
        bool same = true;
        for (int i = 0; i < w * h && same; ++i) {
            const auto* rgba = reinterpret_cast<const uint8_t*>(patternA.constData()) + 4 * i;
            const uint8_t* bgra = back.data() + 4 * i;
            // Compares BGRA read back with the RGBA pattern, so bytes 0 and 2 are crossed; the
            // loop ends at the first pixel that differs.
            same = bgra[0] == rgba[2] && bgra[1] == rgba[1] && bgra[2] == rgba[0] && bgra[3] == rgba[3];
        }
        sawA = same;
        ++frames;
    };
    sourceA->processImageWithHander(handerA);
    // Waits for both callbacks, A's and B's, since each refers to locals of this test.
    ASSERT_TRUE(QVTest::waitUntil([&] { return frames.load() >= 2; }));
    EXPECT_TRUE(pushedB.load());
    EXPECT_TRUE(sawA.load()) << "frame A's texture was overwritten by frame B";
}

TEST(QVMetalImageOutputTest, FramesCycleThroughPooledTexturesAndKeepTheirOwnPixels)
{
    // Frames one after another (each waited for) take their output textures from the pool: the node
    // alternates between two, the placeholder made by the size among them, and each frame's callback
    // reads its own frame's pixels.
    const int w = 41, h = 19; // a size no other test of this process uses
    // Textures of this size left in the pool by another test could be handed out here and upset
    // the count of two.
    const QByteArray patternA = metaltest::rgbaPattern(w, h);
    QByteArray patternB = patternA;
    for (char& c : patternB) c = char(~c);
    auto sourceA = QVMetalImageInput::inputWithTextureSize(QSizeF(w, h), patternA);
    auto sourceB = QVMetalImageInput::inputWithTextureSize(QSizeF(w, h), patternB);
    auto node = QVMetalImageOutput::create();
    ASSERT_TRUE(sourceA && sourceB && node);
    sourceA->addTarget(node, 0);
    sourceB->addTarget(node, 0);
    // Read after addTarget(), which gave the node its 41 x 19 size and with it this first texture.
    const auto placeholder = node->outputTexture();
    ASSERT_TRUE(placeholder);

    std::mutex mutex;
    // Identities are noted instead of shared pointers, so the list keeps no frame texture alive.
    std::vector<uint64_t> textures;
    int wrongPixels = 0;
    std::atomic<int> frames{0};
    for (int frame = 0; frame < 8; ++frame) {
        // Even frames show A and odd ones B, so a texture still holding the previous frame would
        // fail in every pixel.
        const QByteArray& expected = frame % 2 ? patternB : patternA;
        // The frame number is captured by value because the loop changes it; the rest is shared by
        // reference with the waiting test.
        const QVMetalImageHander hander = [&, frame](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>& t) {
            std::vector<uint8_t> back(size_t(w) * h * 4);
            const bool read = t->getBytes(back.data(), size_t(w) * 4, gpu::Region::make2D(0, 0, w, h), 0);
            const auto* rgba = reinterpret_cast<const uint8_t*>(expected.constData());
            bool same = read;
            for (int i = 0; i < w * h && same; ++i)
                same = back[4 * i] == rgba[4 * i + 2] && back[4 * i + 1] == rgba[4 * i + 1]
                    && back[4 * i + 2] == rgba[4 * i] && back[4 * i + 3] == rgba[4 * i + 3];
            std::scoped_lock lock(mutex);
            textures.push_back(t->identity());
            if (!same) ++wrongPixels;
            // Raised last, so when the test sees the new count this frame's texture and pixel
            // result are already stored.
            ++frames;
        };
        (frame % 2 ? sourceB : sourceA)->processImageWithHander(hander);
        // The next frame starts only after this one has called back, so no more than one is in
        // flight and two textures are enough.
        ASSERT_TRUE(QVTest::waitUntil([&] { return frames.load() == frame + 1; })) << "frame " << frame;
    }
    std::scoped_lock lock(mutex);
    EXPECT_EQ(wrongPixels, 0);
    // Works on a copy, because sorting loses the frame order that the last check needs.
    std::vector<uint64_t> distinct = textures;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), 2u) << "a frame's texture is taken again once the frame after it went out";
    EXPECT_NE(std::find(distinct.begin(), distinct.end(), placeholder->identity()), distinct.end())
        << "the placeholder texture serves as a frame texture";
    // Two textures in all and no two neighbours alike together mean strict alternation: frames 0,
    // 2, 4 and 6 share one, the odd frames the other.
    for (size_t i = 1; i < textures.size(); ++i) EXPECT_NE(textures[i], textures[i - 1]) << "frame " << i;
}
