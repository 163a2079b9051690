/*
 * Runs one node of a GPU image chain: input textures go into slots, a compute pass draws the first
 * one into a pooled output texture, and the result goes on to the target nodes and to a callback.
 * A render call first marks its slot as arrived, then moves the inputs, targets and flags into the
 * p-prefixed snapshot, so new inputs can be set while that frame is in flight. The snapshot's
 * received flags refuse further frames until the completion handler, a failure or a pass-through
 * clears them. One lock per node guards this state; methods ending in Locked expect it held, and
 * the plain ones take it themselves. init() and an output size have to come before the first
 * render, and each setInputTexture before the render call for its slot.
 */
#include "metal/QVMetalImageOutput.h"

#include <atomic>
#include <cmath>
#include <cxxabi.h>
#include <limits>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include "gpu/BlitCommandEncoder.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"
#include "metal/QVMetalTextureCache.h"
#include "metal/QVTargetRender.h"

namespace {

int32_t roundSide(double v)
{
    // NaN and infinity count as no size, so they give 0 like a value beyond the int32_t range.
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v); // ties to even under the default rounding mode
    // Checked before the cast, because converting an out-of-range double to an integer is
    // undefined behaviour. With ties to even, 2.5 gives 2 and 3.5 gives 4.
    if (r > double(std::numeric_limits<int32_t>::max()) || r < double(std::numeric_limits<int32_t>::min())) return 0;
    return int32_t(r);
}

std::shared_ptr<QVMetalTextureCache> pool()
{
    return QVMetalShared::textureCache();
}

// The output size a request gives: whole pixels, 1920 x 1080 for 0 x 0.
QSizeF requestedOutputSize(QSizeF size)
{
    const QSizeF rounded = QVRoundedOutputSize(size);
    // Both sides have to round to 0 for the default: 0.4 x 0.4 becomes 1920 x 1080, while 0 x 720
    // stays as it is and newOutputTexture then returns null for it.
    return rounded.width() == 0 && rounded.height() == 0 ? QSizeF(1920, 1080) : rounded;
}

// A zero-filled BGRA output texture, locked once in the pool (the node's frames then cycle through the pool
// from it, so no texture is made for the placeholder alone); null for a side under 1 or beyond the device's.
std::shared_ptr<gpu::Texture> newOutputTexture(QSizeF size)
{
    if (size.width() <= 0 || size.height() <= 0) return nullptr;
    // The kernel writes the texture and the next node samples it, so it needs both shader uses,
    // and takeFrameOutputTexture copies this usage for every later frame.
    const uint32_t usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
    auto texture = pool()->fetchTextureForSize(size, gpu::PixelFormat::BGRA8Unorm, gpu::StorageMode::Managed, usage, 1,
                                               false);
    if (!texture) return nullptr;
    // A texture the pool hands back holds an earlier frame: cleared, as a new one comes.
    const std::vector<uint8_t> zeros(size_t(texture->width()) * 4, 0);
    // One row of zeros serves for the whole texture, with its length as the row stride: 1920
    // pixels of 4 bytes make 7680 bytes instead of a buffer of about 8 MB.
    for (uint32_t y = 0; y < texture->height(); ++y)
        texture->replaceRegion(gpu::Region::make2D(0, y, texture->width(), 1), 0, zeros.data(), zeros.size());
    return texture;
}

} // namespace

// Rounds each side on its own, so one bad side becomes 0 without touching the other. Negative
// sides stay negative; newOutputTexture and isVisiable turn them away.
QSizeF QVRoundedOutputSize(QSizeF size)
{
    return QSizeF(roundSide(size.width()), roundSide(size.height()));
}

// ---- the node's lock

// A plain mutex and the thread that holds it (for the held-lock assertions), with the callbacks that wait
// for the lock to be let go. Taking it twice on one thread is a programming error: it deadlocks.
class QVMetalImageOutput::NodeLock {
public:
    void lock()
    {
        Q_ASSERT_X(!heldByThisThread(), "QVMetalImageOutput", "node lock taken twice by one thread");
        mutex_.lock();
        // Stored only once the mutex is held, so the id belongs to the real holder.
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock()
    {
        // The list is taken out while the mutex is still held, since another thread may add to
        // afterUnlock_ as soon as it is released. The calls then run without the lock and may use
        // the node's locking methods.
        std::vector<std::function<void()>> calls;
        calls.swap(afterUnlock_);
        // Cleared before the mutex is released; done afterwards, it could wipe the id that the
        // next holder has just stored.
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
        for (const auto& call : calls) call();
    }
    // Relaxed order is enough: a thread only compares against its own id, which no other thread
    // ever stores.
    bool heldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // Guarded by mutex_.
    std::vector<std::function<void()>> afterUnlock_;

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

QVMetalImageOutput::NodeGuard::NodeGuard(NodeLock& lock) : lock_(lock)
{
    lock_.lock();
}

QVMetalImageOutput::NodeGuard::~NodeGuard()
{
    lock_.unlock();
}

void QVMetalImageOutput::assertLocked() const
{
    Q_ASSERT_X(lock_->heldByThisThread(), "QVMetalImageOutput", "the node's lock must be held");
}

// Queues a call for the moment the current holder lets the lock go. It runs on that same thread,
// in the order queued, before unlock() returns.
void QVMetalImageOutput::afterUnlock(std::function<void()> call)
{
    assertLocked();
    lock_->afterUnlock_.push_back(std::move(call));
}

// Only the lock exists after construction; the queue, library, sampler and pipeline come from
// init().
QVMetalImageOutput::QVMetalImageOutput(Token) : lock_(std::make_unique<NodeLock>()) {}

QVMetalImageOutput::~QVMetalImageOutput()
{
    // removeTarget erases from targets_, so looping over the member itself would use invalid
    // iterators. The lock must not be held here, as removeTarget takes it on every turn.
    const auto copy = targets_;
    for (const auto& t : copy) removeTarget(t);
}

// Returns true when either pipeline loads. The compute one is tried only if loadRPS() returns
// false.
bool QVMetalImageOutput::init()
{
    {
        // The guard ends with this block because loadComputePipeline takes the lock again, which
        // would deadlock on the same thread.
        auto guard = lockNode();
        commandQueue_ = QVMetalShared::sharedDevice()->newCommandQueue();
        defaultLibrary_ = QVMetalShared::sharedLibrary();
        gpu::SamplerDescriptor d;
        d.normalizedCoordinates = true;
        d.sAddressMode = d.tAddressMode = d.rAddressMode = gpu::SamplerAddressMode::ClampToEdge;
        d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
        d.mipFilter = gpu::SamplerMipFilter::NotMipmapped;
        sampler_ = QVMetalShared::sharedDevice()->newSamplerState(d);
    }
    if (loadRPS()) return true;
    return loadCPS();
}

// Replaces cps_ even when loading fails. It is then null, which the render method checks before it
// dispatches, so such a node reports a failed render instead of running without a pipeline.
bool QVMetalImageOutput::loadComputePipeline(const char* kernelName)
{
    auto guard = lockNode();
    auto function = defaultLibrary_ ? defaultLibrary_->newFunctionWithName(QString::fromLatin1(kernelName)) : nullptr;
    QString error;
    cps_ = QVMetalShared::sharedDevice()->newComputePipelineState(function, &error);
    if (!cps_) qCWarning(lcMetal).noquote() << className() << "has no pipeline for" << kernelName << ":" << error;
    return cps_ != nullptr;
}

bool QVMetalImageOutput::loadCPS()
{
    return loadComputePipeline("MetalImageOutput");
}

QString QVMetalImageOutput::className() const
{
    // typeid on *this gives the dynamic type, so a subclass shows up in the log under its own
    // name. If demangling fails, the mangled name is used.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates its result with malloc and leaves it to the caller; free accepts
    // the null of a failed call.
    std::free(demangled);
    return name;
}

// ---- targets

void QVMetalImageOutput::addTarget(const QVMetalImageNode& target)
{
    if (!target) return;
    auto guard = lockNode();
    // A target already in the list keeps its slot. Going on would ask it for another free slot and
    // move it there.
    if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) return;
    addTargetLocked(target, target->nextAvailableTextureIndex());
}

// Adds the target at a given slot, or moves it there if it is already a target.
void QVMetalImageOutput::addTarget(const QVMetalImageNode& target, int64_t location)
{
    if (!target) return;
    auto guard = lockNode();
    addTargetLocked(target, location);
}

// targets_ and targetTextureIndices_ are parallel lists: entry i of one belongs to entry i of the
// other, so they must change together. The target's methods are called while this node's lock is
// held, so locks are taken from source to target; a chain that loops back could deadlock.
void QVMetalImageOutput::addTargetLocked(const QVMetalImageNode& target, int64_t location)
{
    assertLocked();
    const auto it = std::find(targets_.begin(), targets_.end(), target);
    if (it != targets_.end()) {
        const size_t i = size_t(it - targets_.begin());
        if (targetTextureIndices_[i] != location) {
            // On a move the old slot is emptied, or the target would keep drawing a texture this
            // node no longer updates. Going from slot 0 to 1 clears slot 0 and rewrites the entry
            // as 1.
            target->clearTextureAtIndex(uint64_t(targetTextureIndices_[i]));
            targetTextureIndices_[i] = location;
        }
    } else {
        // Drops whatever an earlier source left in that slot, along with its received mark.
        target->clearTextureAtIndex(uint64_t(location));
        targets_.push_back(target);
        targetTextureIndices_.push_back(location);
    }
    // A target that follows its source's size gets it now, without waiting for the next size
    // change.
    if (target->autoSize()) target->updateOutputSize(outputSize_);
}

// Gives -1 for a null node as well as for one that is not a target.
int64_t QVMetalImageOutput::textureLocationForTarget(const QVMetalImageNode& target) const
{
    if (!target) return -1;
    auto guard = lockNode();
    const auto it = std::find(targets_.begin(), targets_.end(), target);
    return it == targets_.end() ? -1 : targetTextureIndices_[size_t(it - targets_.begin())];
}

void QVMetalImageOutput::removeTarget(const QVMetalImageNode& target)
{
    if (!target) return;
    auto guard = lockNode();
    const auto it = std::find(targets_.begin(), targets_.end(), target);
    if (it == targets_.end()) return;
    const size_t i = size_t(it - targets_.begin());
    target->clearTextureAtIndex(uint64_t(targetTextureIndices_[i]));
    // Both entries go together to keep the lists paired. A frame already in flight still uses its
    // own copy in pTargets_.
    targets_.erase(it);
    targetTextureIndices_.erase(targetTextureIndices_.begin() + ptrdiff_t(i));
}

void QVMetalImageOutput::removeAllTargets()
{
    auto guard = lockNode();
    targets_.clear();
    targetTextureIndices_.clear();
}

std::vector<QVMetalImageNode> QVMetalImageOutput::targets() const
{
    auto guard = lockNode();
    return targets_;
}

std::vector<int64_t> QVMetalImageOutput::targetTextureIndices() const
{
    auto guard = lockNode();
    return targetTextureIndices_;
}

// ---- input slots

void QVMetalImageOutput::setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                                         const QVMetalImageOutputProtocal*)
{
    auto guard = lockNode();
    // The new texture is locked before the old one is unlocked, so setting the same texture again
    // never leaves it without a hold in between.
    pool()->lockTexture(texture);
    if (index == 0) {
        pool()->unlockTexture(inputTexture1_);
        inputTexture1_ = texture;
        hasSetFirstTexture_ = true;
        // A new texture does not count as arrived yet; the canRender check for this slot sets the
        // mark when the render call comes.
        hasReceivedFirstFrame_ = false;
    } else if (index == 1) {
        pool()->unlockTexture(inputTexture2_);
        inputTexture2_ = texture;
        hasSetSecondTexture_ = true;
        hasReceivedSecondFrame_ = false;
    } else {
        // Index 2 and anything above it share the third slot, and clearTextureAtIndexLocked
        // follows the same rule.
        pool()->unlockTexture(inputTexture3_);
        inputTexture3_ = texture;
        hasReceivedThirdFrame_ = false;
    }
}

void QVMetalImageOutput::clearTextureAtIndex(uint64_t index)
{
    auto guard = lockNode();
    clearTextureAtIndexLocked(index);
}

void QVMetalImageOutput::clearTextureAtIndexLocked(uint64_t index)
{
    assertLocked();
    if (index == 0) {
        // The unlock happens inside the condition, so it has to stay ahead of the comparison with
        // pTexture1_. With the two swapped, an input that differs from the snapshot would keep its
        // hold in the pool.
        if (inputTexture1_ && !pool()->unlockTexture(inputTexture1_) && inputTexture1_ == pTexture1_)
            qCWarning(lcMetal).noquote() << QStringLiteral("错误%1 - 4").arg(className());
        inputTexture1_.reset();
        hasSetFirstTexture_ = false;
        hasReceivedFirstFrame_ = false;
    } else if (index == 1) {
        pool()->unlockTexture(inputTexture2_);
        inputTexture2_.reset();
        hasSetSecondTexture_ = false;
        hasReceivedSecondFrame_ = false;
    } else {
        pool()->unlockTexture(inputTexture3_);
        inputTexture3_.reset();
        hasReceivedThirdFrame_ = false;
    }
}

// Empties the input side only. The snapshot textures stay, so a frame being encoded or rendered
// keeps what it reads.
void QVMetalImageOutput::clearAllTextures()
{
    auto guard = lockNode();
    for (auto* slot : {&inputTexture1_, &inputTexture2_, &inputTexture3_}) {
        pool()->unlockTexture(*slot);
        slot->reset();
    }
    hasSetFirstTexture_ = hasSetSecondTexture_ = false;
    hasReceivedFirstFrame_ = hasReceivedSecondFrame_ = hasReceivedThirdFrame_ = false;
}

// Moves the pool hold of a snapshot slot from its old texture to the new one; a null texture just
// empties the slot. The pTexture setters all come through here, so each filled slot has one hold
// of its own.
void QVMetalImageOutput::setSnapshotTextureLocked(std::shared_ptr<gpu::Texture>& slot,
                                                  const std::shared_ptr<gpu::Texture>& texture)
{
    assertLocked();
    // The slot already holds this texture, so its lock count must not change.
    if (slot == texture) return;
    pool()->lockTexture(texture);
    pool()->unlockTexture(slot);
    slot = texture;
}

void QVMetalImageOutput::setPTexture1(const std::shared_ptr<gpu::Texture>& texture)
{
    auto guard = lockNode();
    setSnapshotTextureLocked(pTexture1_, texture);
}

void QVMetalImageOutput::setPTexture1Locked(const std::shared_ptr<gpu::Texture>& texture)
{
    setSnapshotTextureLocked(pTexture1_, texture);
}

void QVMetalImageOutput::setPTexture2(const std::shared_ptr<gpu::Texture>& texture)
{
    auto guard = lockNode();
    setSnapshotTextureLocked(pTexture2_, texture);
}

void QVMetalImageOutput::setPTexture2Locked(const std::shared_ptr<gpu::Texture>& texture)
{
    setSnapshotTextureLocked(pTexture2_, texture);
}

void QVMetalImageOutput::setPTexture3(const std::shared_ptr<gpu::Texture>& texture)
{
    auto guard = lockNode();
    setSnapshotTextureLocked(pTexture3_, texture);
}

void QVMetalImageOutput::setPTexture3Locked(const std::shared_ptr<gpu::Texture>& texture)
{
    setSnapshotTextureLocked(pTexture3_, texture);
}

// ---- frame checks

void QVMetalImageOutput::disableFirstFrameCheck()
{
    auto guard = lockNode();
    firstFrameCheckDisabled_ = true;
}

void QVMetalImageOutput::enableFirstFrameCheck()
{
    auto guard = lockNode();
    firstFrameCheckDisabled_ = false;
}

void QVMetalImageOutput::disableSecondFrameCheck()
{
    auto guard = lockNode();
    secondFrameCheckDisabled_ = true;
}

void QVMetalImageOutput::enableSecondFrameCheck()
{
    auto guard = lockNode();
    secondFrameCheckDisabled_ = false;
}

void QVMetalImageOutput::disableThirdFrameCheck()
{
    auto guard = lockNode();
    thirdFrameCheckDisabled_ = true;
}

void QVMetalImageOutput::enableThirdFrameCheck()
{
    auto guard = lockNode();
    thirdFrameCheckDisabled_ = false;
}

bool QVMetalImageOutput::canRenderOneInputForTextureIndex(uint64_t index)
{
    auto guard = lockNode();
    return canRenderOneInputForTextureIndexLocked(index);
}

// Whatever the index, only the first slot counts. Testing and marking happen under one lock, so of
// two callers at the same time only one gets true.
bool QVMetalImageOutput::canRenderOneInputForTextureIndexLocked(uint64_t)
{
    assertLocked();
    // The p flag means a frame is in flight; the other means one was accepted but not yet moved
    // into the snapshot. Either way this frame is dropped, not queued.
    if (pHasReceivedFirstFrame_ || hasReceivedFirstFrame_) return false;
    hasReceivedFirstFrame_ = true;
    return true;
}

bool QVMetalImageOutput::canRenderTwoInputForTextureIndex(uint64_t index)
{
    auto guard = lockNode();
    return canRenderTwoInputForTextureIndexLocked(index);
}

// True only for the call that completes the pair. With both checks on, index 0 returns false and a
// following index 1 returns true; with the second check off, index 0 alone is enough.
bool QVMetalImageOutput::canRenderTwoInputForTextureIndexLocked(uint64_t index)
{
    assertLocked();
    if ((pHasReceivedFirstFrame_ && pHasReceivedSecondFrame_) || (hasReceivedFirstFrame_ && hasReceivedSecondFrame_))
        return false;
    if (index == 0) {
        hasReceivedFirstFrame_ = true;
        if (secondFrameCheckDisabled_) hasReceivedSecondFrame_ = true;
        if (thirdFrameCheckDisabled_) hasReceivedThirdFrame_ = true;
        return hasReceivedSecondFrame_;
    }
    if (index == 1) {
        hasReceivedSecondFrame_ = true;
        if (firstFrameCheckDisabled_) hasReceivedFirstFrame_ = true;
        if (thirdFrameCheckDisabled_) hasReceivedThirdFrame_ = true;
        return hasReceivedFirstFrame_;
    }
    // The third slot is optional here: its arrival is recorded, but the result depends on the
    // first two alone.
    hasReceivedThirdFrame_ = true;
    if (firstFrameCheckDisabled_) hasReceivedFirstFrame_ = true;
    if (secondFrameCheckDisabled_) hasReceivedSecondFrame_ = true;
    return hasReceivedFirstFrame_ && hasReceivedSecondFrame_;
}

bool QVMetalImageOutput::canRenderThreeInputForTextureIndex(uint64_t index)
{
    auto guard = lockNode();
    return canRenderThreeInputForTextureIndexLocked(index);
}

// The same rule for three slots, in any order: arrivals at 0, 2 and 1 return false, false and
// true.
bool QVMetalImageOutput::canRenderThreeInputForTextureIndexLocked(uint64_t index)
{
    assertLocked();
    if ((pHasReceivedFirstFrame_ && pHasReceivedSecondFrame_ && pHasReceivedThirdFrame_)
        || (hasReceivedFirstFrame_ && hasReceivedSecondFrame_ && hasReceivedThirdFrame_))
        return false;
    // Keeps the array index in range and matches setInputTexture, where index 5 also means the
    // third slot.
    const uint64_t slot = index > 2 ? 2 : index;
    bool* received[3] = {&hasReceivedFirstFrame_, &hasReceivedSecondFrame_, &hasReceivedThirdFrame_};
    const bool disabled[3] = {firstFrameCheckDisabled_, secondFrameCheckDisabled_, thirdFrameCheckDisabled_};
    *received[slot] = true;
    for (uint64_t other = 0; other < 3; ++other)
        if (other != slot && disabled[other]) *received[other] = true;
    // Once this is true the caller has to run updateTextureToRender under the same lock; until the
    // marks are cleared, every later call is refused.
    return hasReceivedFirstFrame_ && hasReceivedSecondFrame_ && hasReceivedThirdFrame_;
}

void QVMetalImageOutput::updateTextureToRender()
{
    assertLocked();
    // These copies are what mark the node as busy from here on.
    pHasReceivedFirstFrame_ = hasReceivedFirstFrame_;
    pHasReceivedSecondFrame_ = hasReceivedSecondFrame_;
    pHasReceivedThirdFrame_ = hasReceivedThirdFrame_;
    // The snapshot takes its holds before the loop below drops those of the inputs. The other way
    // round, a texture would have no hold for a moment and the pool could hand it out again.
    setPTexture1Locked(inputTexture1_);
    setPTexture2Locked(inputTexture2_);
    setPTexture3Locked(inputTexture3_);
    for (auto* slot : {&inputTexture1_, &inputTexture2_, &inputTexture3_}) {
        pool()->unlockTexture(*slot);
        slot->reset();
    }
    // Targets are copied too, so one added or removed during the frame counts from the next frame
    // on.
    pTargets_ = targets_;
    pTargetTextureIndices_ = targetTextureIndices_;
    pFirstFrameCheckDisabled_ = firstFrameCheckDisabled_;
    pSecondFrameCheckDisabled_ = secondFrameCheckDisabled_;
    pThirdFrameCheckDisabled_ = thirdFrameCheckDisabled_;
    // Cleared last, after being copied above, so the slots can collect the next frame while this
    // one renders.
    hasReceivedFirstFrame_ = hasReceivedSecondFrame_ = hasReceivedThirdFrame_ = false;
}

void QVMetalImageOutput::clearRenderCache()
{
    auto guard = lockNode();
    clearRenderCacheLocked();
}

void QVMetalImageOutput::clearRenderCacheLocked()
{
    setPTexture1Locked(nullptr);
    setPTexture2Locked(nullptr);
    setPTexture3Locked(nullptr);
    // Without this reset the canRender checks would go on refusing frames for one that is already
    // over.
    pHasReceivedFirstFrame_ = pHasReceivedSecondFrame_ = pHasReceivedThirdFrame_ = false;
}

// ---- rendering

void QVMetalImageOutput::processImageWithHander(const QVMetalImageHander& hander)
{
    // An invalid time stands for a render that is not tied to a point in time.
    processImageAtTime(QVMediaTime::invalid(), hander);
}

void QVMetalImageOutput::processImageAtTime(const QVMediaTime& time, const QVMetalImageHander& hander)
{
    renderToTextureAtTime(time, hander);
}

// The render itself takes the lock: these read the wait fences before it and keep its fences after it.
void QVMetalImageOutput::renderToTextureAtTime(const QVMediaTime& time, const QVMetalImageHander& hander)
{
    setWaitFences(renderToTextureAtTime(time, waitFences(), hander));
}

void QVMetalImageOutput::renderToTextureAtTime(const QVMediaTime& time, uint64_t textureIndex,
                                               const QVMetalImageHander& hander)
{
    setWaitFences(renderToTextureAtTime(time, waitFences(), textureIndex, hander));
}

QVFenceList QVMetalImageOutput::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                      const QVMetalImageHander& hander)
{
    return renderToTextureAtTime(time, fences, uint64_t(0), hander);
}

// Asks the snapshot targets, so the answer is valid for the current frame only after
// updateTextureToRender. It decides how the frame ends: with such a target, the completion handler
// is given no callback.
bool QVMetalImageOutput::anyTargetRendersAutomatically() const
{
    assertLocked();
    for (const auto& t : pTargets_)
        if (t->autoRender()) return true;
    return false;
}

void QVMetalImageOutput::renderFailed(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder)
{
    qCWarning(lcMetal).noquote() << QStringLiteral("%1 渲染失败").arg(className());
    // Metal requires an encoder to be ended before it is released, even when nothing was encoded.
    if (encoder) encoder->endEncoding();
    // Frees the inputs and the busy flags, so one bad frame does not block those that follow.
    clearRenderCacheLocked();
}

// Renders one frame and returns the fences to wait on before reading its output. The list is empty
// if the frame was refused or failed, and the targets are not told in either case. The lock is
// held throughout, so the completion handler cannot mark the node ready before this method has
// returned.
QVFenceList QVMetalImageOutput::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                      uint64_t textureIndex, const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    if (!canRenderOneInputForTextureIndexLocked(textureIndex)) return {};
    updateTextureToRender();
    // Tested after the snapshot, as both the check and the pass-through work on pTexture1_ and
    // pTargets_.
    if (inputFitsOutput() && passesInputThrough()) return passInputThrough(time, fences, hander);

    QVFenceList newFences;
    auto commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    auto encoder = commandBuffer ? commandBuffer->computeCommandEncoder() : nullptr;
    const QSizeF size = outputSize_;
    if (!commandBuffer || !encoder || !pTexture1_ || pTexture1_->width() == 0 || pTexture1_->height() == 0
        || !isVisiable(size) || !outputTexture_ || !cps_) {
        renderFailed(encoder);
        return newFences;
    }
    const bool autoTargets = anyTargetRendersAutomatically();
    // Each frame gets its own texture where possible, because targets may still be reading the
    // last one.
    outputTexture_ = takeFrameOutputTexture();
    encoder->setComputePipelineState(cps_);
    updateParams();
    updateParamsForEncoder(encoder, outputTexture_);
    // Enqueuing reserves this buffer's place in the queue, ahead of the blit buffer made below.
    commandBuffer->enqueue();
    // The pass starts after the caller's fences and after those the targets returned for the last
    // frame.
    for (const auto& f : fences) encoder->waitForFence(f);
    for (const auto& f : waitFences_) encoder->waitForFence(f);
    auto device = QVMetalShared::sharedDevice();
    auto fence = device->newFence();
    encoder->updateFence(fence);
    newFences.push_back(fence);

    const uint64_t w = cps_->threadExecutionWidth();
    // The group is as large as the pipeline allows: a width of 32 and a limit of 1024 threads give
    // 32 x 32.
    const uint64_t h = cps_->maxTotalThreadsPerThreadgroup() / w;
    const uint64_t ow = outputTexture_->width(), oh = outputTexture_->height();
    // Group counts round up to cover the edges. For 1920 x 1080 and 32 x 32 groups that is 60 x
    // 34; rounding down to 33 would leave the last 24 rows unwritten.
    encoder->dispatchThreadgroups({(ow + w - 1) / w, (oh + h - 1) / h, 1}, {w, h, 1});
    encoder->endEncoding();

    if (autoTargets) {
        // Registered before the commit, since Metal takes no completion handlers afterwards.
        appendCompletedBuffer(commandBuffer, encoder, outputTexture_, nullptr);
        commandBuffer->commit();
    } else {
        commandBuffer->commit();
        auto blitBuffer = commandQueue_->commandBuffer();
        auto blit = blitBuffer->blitCommandEncoder();
        blitBuffer->enqueue();
        for (const auto& f : newFences) blit->waitForFence(f);
        auto fresh = device->newFence();
        blit->updateFence(fresh);
        // The blit is now the last work to touch the texture, so its fence replaces that of the
        // compute pass.
        newFences = {fresh};
        // A managed texture has separate CPU and GPU copies. This brings the CPU copy up to date,
        // so the callback can read the pixels.
        blit->synchronizeTexture(outputTexture_, 0, 0);
        blit->endEncoding();
        // The compute buffer and its encoder stay alive until the frame has been handed out.
        appendCompletedBuffer(blitBuffer, blit, outputTexture_,
                              [hander, commandBuffer, encoder](const QVMetalImageNode& node,
                                                               const std::shared_ptr<gpu::Texture>& texture) {
                                  if (hander) hander(node, texture);
                              });
        blitBuffer->commit();
    }
    // Called after the commits. The fences order the targets' GPU work behind this frame, so
    // nothing here waits on the CPU.
    waitFences_ = informTargetsAboutNewFrameLocked(time, newFences, outputTexture_, hander);
    return newFences;
}

// An input of the same format and size could go on unchanged. A target that renders automatically
// is required too: the pass-through registers no completion handler, so the callback would
// otherwise miss the frame's normal ending.
bool QVMetalImageOutput::inputFitsOutput() const
{
    assertLocked();
    return pTexture1_ && outputTexture_ && isVisiable(outputSize_) && pTexture1_->pixelFormat() == outputTexture_->pixelFormat()
           && pTexture1_->width() == outputTexture_->width() && pTexture1_->height() == outputTexture_->height()
           && anyTargetRendersAutomatically();
}

// Hands the input itself to the targets without encoding anything. outputTexture_ is left alone
// and still holds an earlier frame or the blank one.
QVFenceList QVMetalImageOutput::passInputThrough(const QVMediaTime& time, const QVFenceList& fences,
                                                 const QVMetalImageHander& hander)
{
    assertLocked();
    const auto input = pTexture1_;
    // The texture is ready once its producers' fences are: the targets wait on those instead of a pass.
    QVFenceList ready = fences;
    ready.insert(ready.end(), waitFences_.begin(), waitFences_.end());
    // Nothing of this node is in flight: the next frame may come at once.
    pHasReceivedFirstFrame_ = pHasReceivedSecondFrame_ = pHasReceivedThirdFrame_ = false;
    // The targets hold the texture from here on; the node lets go of its inputs afterwards.
    waitFences_ = informTargetsAboutNewFrameLocked(time, ready, input, hander);
    setPTexture1Locked(nullptr);
    setPTexture2Locked(nullptr);
    setPTexture3Locked(nullptr);
    return ready;
}

// Gives a texture with the last one's size, format, storage and usage. The new one is fetched
// before the old hold is dropped, so the pool does not simply hand the same texture back.
std::shared_ptr<gpu::Texture> QVMetalImageOutput::takeFrameOutputTexture()
{
    assertLocked();
    if (!outputTexture_) return nullptr;
    auto textures = pool();
    auto next = textures->fetchTextureForSize(QSizeF(outputTexture_->width(), outputTexture_->height()),
                                              outputTexture_->pixelFormat(), outputTexture_->storageMode(),
                                              outputTexture_->usage(), 1, false);
    // With none to be had, the node draws over its current texture and keeps its hold on it.
    if (!next) return outputTexture_;
    textures->unlockTexture(outputTexture_); // the node's hold on the last frame; a texture not pooled stays
    return next;
}

void QVMetalImageOutput::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                const std::shared_ptr<gpu::Texture>& outputTexture)
{
    // These indices are the contract with the kernel: output at texture 0, first input at texture
    // 1, sampler at 0.
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setSamplerState(sampler_, 0);
}

// Hands the frame's textures over to the buffer's completion handler. It has to run before the
// commit and with the lock held. The busy flags stay set although the snapshot slots are emptied
// here, so no new frame starts until the handler runs.
void QVMetalImageOutput::appendCompletedBuffer(const std::shared_ptr<gpu::CommandBuffer>& buffer,
                                               const std::shared_ptr<void>& encoder,
                                               const std::shared_ptr<gpu::Texture>& outputTexture,
                                               const QVMetalImageHander& hander)
{
    assertLocked();
    auto textures = pool();
    // Two holds, matched by the two unlocks at the end of the handler; a change to one side needs
    // the same change on the other.
    textures->lockTexture(outputTexture);
    textures->lockTexture(outputTexture);
    // The inputs get holds of their own before the snapshot slots give up theirs, so they stay out
    // of the pool until the GPU has finished.
    auto held1 = textures->lockTexture(pTexture1_);
    auto held2 = textures->lockTexture(pTexture2_);
    auto held3 = textures->lockTexture(pTexture3_);
    setPTexture1Locked(nullptr);
    setPTexture2Locked(nullptr);
    setPTexture3Locked(nullptr);
    // The handler owns a reference to the node, so the node outlives its frame even if everyone
    // else drops it.
    auto self = std::static_pointer_cast<QVMetalImageOutput>(shared_from_this());
    buffer->addCompletedHandler([self, outputTexture, held1, held2, held3, encoder, hander](
                                    const std::shared_ptr<gpu::CommandBuffer>&) {
        auto textures = pool();
        for (const auto& held : {held1, held2, held3})
            if (held) textures->unlockTexture(held);
        // Ready for the next frame before the callback: a caller that asks for the next frame from the
        // callback must not find this node still in flight and lose that frame.
        {
            auto guard = self->lockNode();
            self->pHasReceivedFirstFrame_ = self->pHasReceivedSecondFrame_ = self->pHasReceivedThirdFrame_ = false;
        }
        // Runs without the lock, so the callback may call the node's accessors. The holds on the
        // output last until it returns, which keeps the pool from reusing the texture meanwhile.
        if (hander) hander(self, outputTexture);
        textures->unlockTexture(outputTexture);
        textures->unlockTexture(outputTexture);
    });
}

// Commits a buffer whose encoding has ended, in one of two ways. The synchronous one blocks until
// the GPU is done and frees the snapshot itself; the other leaves that to the completion handler
// and waits only until the buffer is scheduled.
void QVMetalImageOutput::commitWithBuffer(const std::shared_ptr<gpu::CommandBuffer>& buffer,
                                          const std::shared_ptr<void>& encoder,
                                          const std::shared_ptr<gpu::Texture>& outputTexture,
                                          const QVMetalImageHander& hander)
{
    assertLocked();
    const bool autoTargets = anyTargetRendersAutomatically();
    if (isSyncCommit_) {
        buffer->commit();
        // No completion handler is registered on this path: it would need the node's lock, which
        // this thread keeps during the wait.
        buffer->waitUntilCompleted();
        // Put off until the lock is released, because a callback that used one of the node's
        // accessors now would deadlock. The captures keep the node and the texture alive until
        // then.
        if (!autoTargets && hander)
            afterUnlock([hander, self = shared_from_this(), outputTexture] { hander(self, outputTexture); });
        clearRenderCacheLocked();
        return;
    }
    appendCompletedBuffer(buffer, encoder, outputTexture, autoTargets ? QVMetalImageHander() : hander);
    buffer->commit();
    buffer->waitUntilScheduled();
}

QVFenceList QVMetalImageOutput::informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                                 const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    return informTargetsAboutNewFrameLocked(time, fences, outputTexture_, hander);
}

QVFenceList QVMetalImageOutput::informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                                 const std::shared_ptr<gpu::Texture>& outputTexture,
                                                                 const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    return informTargetsAboutNewFrameLocked(time, fences, outputTexture, hander);
}

// Gives every snapshot target its input before any of them renders. setInputTexture takes the
// target's lock while this node's is held, the same source-to-target order as in addTargetLocked.
// Returns the fences from the targets' renders.
QVFenceList QVMetalImageOutput::informTargetsAboutNewFrameLocked(const QVMediaTime& time, const QVFenceList& fences,
                                                                 const std::shared_ptr<gpu::Texture>& outputTexture,
                                                                 const QVMetalImageHander& hander)
{
    assertLocked();
    const auto targets = pTargets_;
    const auto locations = pTargetTextureIndices_;
    for (size_t i = 0; i < targets.size() && i < locations.size(); ++i)
        targets[i]->setInputTexture(outputTexture, uint64_t(locations[i]), this);
    return qvmetal::renderTargets(targets, locations, time, fences, hander);
}

// ---- output size

void QVMetalImageOutput::updateOutputSize(QSizeF size)
{
    auto guard = lockNode();
    outputSize_ = requestedOutputSize(size);
    const int32_t w = int32_t(outputSize_.width()), h = int32_t(outputSize_.height());
    if (!outputTexture_ || int64_t(outputTexture_->width()) != w || int64_t(outputTexture_->height()) != h) {
        if (outputTexture_) pool()->unlockTexture(outputTexture_); // a frame texture goes back to the pool
        outputTexture_ = newOutputTexture(outputSize_);
    }
    const auto targets = pTargets_;
    // Targets that already have this size are skipped, so an unchanged size does not run down the
    // whole chain again.
    for (const auto& t : targets)
        if (t->autoSize() && t->outputSize() != outputSize_) t->updateOutputSize(outputSize_);
}

void QVMetalImageOutput::createBlankTextureWithOutputSize(QSizeF size)
{
    auto guard = lockNode();
    outputSize_ = requestedOutputSize(size);
    // Fills in a texture only where there is none; swapping one for another size is the work of
    // updateOutputSize.
    if (!outputTexture_) outputTexture_ = newOutputTexture(outputSize_);
}

bool QVMetalImageOutput::isVisiable(QSizeF size)
{
    // The finite check is there for infinity, which would pass the comparison; NaN fails the
    // comparison anyway.
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

// ---- accessors

std::shared_ptr<gpu::Device> QVMetalImageOutput::sharedDevice() const
{
    return QVMetalShared::sharedDevice();
}

std::shared_ptr<gpu::Texture> QVMetalImageOutput::outputTexture() const
{
    // Like the other accessors, this takes the lock and must not be called by code that already
    // holds it. The pointer returned adds no pool hold, so the texture may be reused for a later
    // frame unless the caller locks it.
    auto guard = lockNode();
    return outputTexture_;
}

QSizeF QVMetalImageOutput::outputSize() const
{
    auto guard = lockNode();
    return outputSize_;
}

std::shared_ptr<gpu::Texture> QVMetalImageOutput::inputTexture1() const
{
    auto guard = lockNode();
    return inputTexture1_;
}

std::shared_ptr<gpu::Texture> QVMetalImageOutput::inputTexture2() const
{
    auto guard = lockNode();
    return inputTexture2_;
}

std::shared_ptr<gpu::Texture> QVMetalImageOutput::inputTexture3() const
{
    auto guard = lockNode();
    return inputTexture3_;
}

std::shared_ptr<gpu::RenderPipelineState> QVMetalImageOutput::rps() const
{
    auto guard = lockNode();
    return rps_;
}

std::shared_ptr<gpu::ComputePipelineState> QVMetalImageOutput::cps() const
{
    auto guard = lockNode();
    return cps_;
}

std::shared_ptr<gpu::SamplerState> QVMetalImageOutput::sampler() const
{
    auto guard = lockNode();
    return sampler_;
}

bool QVMetalImageOutput::autoRender() const
{
    // Read by the source node through anyTargetRendersAutomatically, so changing it on a target
    // changes how the source ends its frames.
    auto guard = lockNode();
    return autoRender_;
}

void QVMetalImageOutput::setAutoRender(bool v)
{
    auto guard = lockNode();
    autoRender_ = v;
}

QVFenceList QVMetalImageOutput::waitFences() const
{
    // Returns a copy, so the caller can go on to a render that takes the lock itself.
    auto guard = lockNode();
    return waitFences_;
}

void QVMetalImageOutput::setWaitFences(const QVFenceList& fences)
{
    auto guard = lockNode();
    waitFences_ = fences;
}

bool QVMetalImageOutput::autoSize() const
{
    // Sources read this before passing their output size on, both when the target is added and
    // when their size changes.
    auto guard = lockNode();
    return autoSize_;
}

void QVMetalImageOutput::setAutoSize(bool v)
{
    auto guard = lockNode();
    autoSize_ = v;
}

QRectF QVMetalImageOutput::previewRect() const
{
    auto guard = lockNode();
    return previewRect_;
}

void QVMetalImageOutput::setPreviewRect(QRectF rect)
{
    auto guard = lockNode();
    previewRect_ = rect;
}

bool QVMetalImageOutput::isSyncCommit() const
{
    auto guard = lockNode();
    return isSyncCommit_;
}

void QVMetalImageOutput::setIsSyncCommit(bool sync)
{
    // In this code only commitWithBuffer looks at the flag; renderToTextureAtTime commits without
    // waiting whatever its value.
    auto guard = lockNode();
    isSyncCommit_ = sync;
}

int64_t QVMetalImageOutput::renderIndex() const
{
    auto guard = lockNode();
    return renderIndex_;
}

void QVMetalImageOutput::setRenderIndex(int64_t index)
{
    auto guard = lockNode();
    renderIndex_ = index;
}
