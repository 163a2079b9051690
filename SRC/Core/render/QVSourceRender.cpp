/*
 * Carries one clip from its snapshot to a pushed picture: a clip-local time goes to the reader and
 * the filter chain, appendRenderPipelForInput joins their nodes, and a trigger has the reader
 * refresh its input node and sends that through the graph. Size, rate, frame rate and preview flag
 * are stored here as well as forwarded, so a reader made again later starts with them. The chain
 * has to be built before a trigger, because a push reaches only what is attached to the reader's
 * input node by then.
 */
#include "render/QVSourceRender.h"

#include <cmath>

#include "filters/QVFiltersManager.h"
#include "metal/QVMediaTime.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/QVMetalImageYUV2RGBFilter.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSource.h"
#include "render/QVRenderFrame.h"
#include "render/QVSourceReader.h"

namespace {

// Media times handed to the graph use this time scale (value = seconds x scale, truncated).
constexpr int32_t kGraphTimeScale = 2147483647;

} // namespace

std::shared_ptr<QVSourceRender> QVSourceRender::renderForSource(std::shared_ptr<const QVClipSnapshot> clip,
                                                                QSizeF renderSize)
{
    return renderForSource(std::move(clip), renderSize, false);
}

std::shared_ptr<QVSourceRender> QVSourceRender::renderForSource(std::shared_ptr<const QVClipSnapshot> clip,
                                                                QSizeF renderSize, bool preview)
{
    if (!clip) return nullptr;
    auto render = std::make_shared<QVSourceRender>();
    render->isPreview_ = preview;
    // setSource makes the reader at once from isPreview_ and renderSize_, so both must be in place
    // before the clip.
    render->setRenderSize(renderSize);
    render->setSource(std::move(clip));
    return render;
}

QVSourceRender::QVSourceRender() = default;
QVSourceRender::~QVSourceRender() = default;

// Replaces the chain builder and the reader together. The new manager gets its size and clip
// before reloadSource, which ends by having it reload its filters. input_ and output_ keep the
// earlier chain's nodes until the next appendRenderPipelForInput.
void QVSourceRender::setSource(std::shared_ptr<const QVClipSnapshot> clip)
{
    clip_ = std::move(clip);
    filters_ = QVFiltersManager::create();
    filters_->setRenderSize(renderSize_);
    filters_->setSource(clip_);
    reloadSource();
}

void QVSourceRender::setSourceSnapshot(std::shared_ptr<const QVClipSnapshot> clip)
{
    // Compares pointers, not contents: an equal snapshot held in another object still drops the
    // pictures prepared ahead.
    if (!clip || clip == clip_) return;
    clip_ = std::move(clip);
    if (filters_) filters_->setSource(clip_);
    if (reader_) {
        reader_->setSourceSnapshot(clip_);
        // A new snapshot is an edit of the project: pictures the reader prepared ahead are not shown after it.
        reader_->clearAllCacheFrames();
    }
}

void QVSourceRender::reloadSource()
{
    reader_ = QVSourceReader::sourceReaderForSource(clip_, renderSize_,
                                                    isPreview_ ? QVSourceReader::kReaderStatusPreview
                                                               : QVSourceReader::kReaderStatusDisplay);
    // The factory is given only clip, size and status, so the stored rate and fps are handed to
    // the new reader here.
    if (reader_) {
        reader_->setRate(rate_);
        reader_->setFps(fps_);
    }
    if (filters_) filters_->reloadFilters();
}

double QVSourceRender::startTime() const
{
    return clip_ ? clip_->startTime : 0;
}

double QVSourceRender::duration() const
{
    return clip_ ? clip_->duration : 0;
}

void QVSourceRender::setCurrentTime(double time)
{
    currentTime_ = QVSourceReader::clampedTime(clip_.get(), time);
    if (reader_) reader_->setCurrentTime(currentTime_);
    if (filters_) filters_->setCurrentTime(currentTime_);
}

void QVSourceRender::setRenderSize(QSizeF size)
{
    // With the default rounding mode 719.5 and 720.5 both become 720, so a change from one to the
    // other ends at the next test and disturbs neither reader nor chain.
    const QSizeF rounded(std::nearbyint(size.width()), std::nearbyint(size.height()));
    if (rounded == renderSize_) return;
    renderSize_ = rounded;
    if (reader_) reader_->setRenderSize(rounded);
    if (filters_) filters_->setRenderSize(rounded);
}

void QVSourceRender::setFps(double fps)
{
    fps_ = fps;
    if (reader_) reader_->setFps(fps);
}

void QVSourceRender::setRate(double rate)
{
    rate_ = rate;
    if (reader_) reader_->setRate(rate);
}

void QVSourceRender::setIsPreview(bool preview)
{
    isPreview_ = preview;
    if (reader_)
        reader_->setReaderStatus(preview ? QVSourceReader::kReaderStatusPreview : QVSourceReader::kReaderStatusDisplay);
}

void QVSourceRender::updateSource()
{
    if (reader_) reader_->updateSource();
    if (filters_) filters_->updateFilters();
}

void QVSourceRender::resetSource()
{
    if (reader_) reader_->resetSource();
    updateSource();
}

// The reader object stays in place. A freed video reader reports itself invisible, so the chain
// then passes its input through and triggers answer false.
void QVSourceRender::freeSource()
{
    if (reader_) reader_->freeSource();
}

bool QVSourceRender::isEffect() const
{
    return clip_ && clip_->sourceType == QVSource::kSourceTypeFilter;
}

QVMetalImageNode QVSourceRender::appendRenderPipelForInput(const QVMetalImageNode& input)
{
    input_ = input;
    // Set first so that the paths which build nothing leave the pass-through node in output_, not
    // the end of an older chain.
    output_ = input;
    if (!clip_ || !filters_) return output_;
    if (isEffect()) {
        if (input) output_ = filters_->appendRenderPipelForInput(input);
        return output_;
    }
    if (reader_ && reader_->isVisiable()) {
        // A video reader offers its colour converter here; a text reader has no output node, so
        // its chain starts at the input node.
        QVMetalImageNode start = reader_->localOutput();
        if (!start) start = reader_->localInput();
        if (start) output_ = filters_->appendRenderPipelForInput(start);
        // The converter's pass applies a leading colour adjustment in its own rows: one picture less
        // written and read.
        if (const auto converter = std::dynamic_pointer_cast<QVMetalImageYUV2RGBFilter>(reader_->localOutput());
            converter && start == reader_->localOutput())
            filters_->foldLeadingAdjustInto(*converter);
    }
    return output_;
}

bool QVSourceRender::coversOpaquely(QSizeF size) const
{
    if (!clip_ || clip_->sourceType != QVSource::kSourceTypeVideo || !reader_ || !filters_ || !output_) return false;
    const auto input = reader_->localInput();
    // Comparing the manager's output with output_ rules out a chain that was only passed through,
    // whose picture is not this clip's.
    return input && input->isYUVTexture() && filters_->output() == output_ && filters_->keepsOpacity()
           && output_->outputSize() == size;
}

QVMetalImageNode QVSourceRender::appendRenderPipelForTime(double time, const QVMetalImageNode& input)
{
    // The time goes first: a text reader draws and creates its input node inside setCurrentTime,
    // and the chain starts from that node.
    setCurrentTime(time);
    return appendRenderPipelForInput(input);
}

bool QVSourceRender::renderWithComplention(const QVMetalImageHander& hander, QVRenderFrameReport* report)
{
    return trigger(Trigger::Display, hander, report);
}

bool QVSourceRender::previewWithComplention(const QVMetalImageHander& hander, QVRenderFrameReport* report)
{
    return trigger(Trigger::Preview, hander, report);
}

bool QVSourceRender::encoderWithComplention(const QVMetalImageHander& hander, QVRenderFrameReport* report)
{
    return trigger(Trigger::Encoder, hander, report);
}

bool QVSourceRender::trigger(Trigger kind, const QVMetalImageHander& hander, QVRenderFrameReport* report)
{
    if (!clip_ || isEffect() || !reader_ || !reader_->isVisiable()) return false;
    // A display request may go on without an input node, since the reader can create it while
    // answering; the block looks again.
    if (kind != Trigger::Display && !reader_->localInput()) return false;
    // Locks only when the render is owned by a shared_ptr; otherwise the block does nothing and
    // the trigger answers false.
    std::weak_ptr<QVSourceRender> weak = weak_from_this();
    bool pushed = false;
    auto block = [weak, hander, report, &pushed](std::shared_ptr<QVMetalImageInput>, std::shared_ptr<QVMetalImageOutput>) {
        const auto self = weak.lock();
        if (!self || !self->reader_) return;
        if (self->filters_) self->filters_->setOrientation(self->reader_->orientation());
        // Marked before the push: the graph may report the picture as soon as it has it.
        if (report && self->reader_->lastRequestTimedOut()) report->markTimedOut();
        // Fetched after the reader has answered, as the request itself may have made the node.
        const auto input = self->reader_->localInput();
        if (!input) return;
        const double seconds = self->currentTime_ + self->startTime();
        // Clip time 1.5 in a clip starting at 2 gives 3.5 s, and 3.5 x 2147483647 truncates to
        // 7516192764, which is why the value needs 64 bits.
        input->processImageAtTime(QVMediaTime::make(int64_t(seconds * double(kGraphTimeScale)), kGraphTimeScale),
                                  hander);
        pushed = true;
    };
    // Every reader answers on this thread before the request returns, so `pushed` is final afterwards.
    switch (kind) {
    // A video reader serves a display request with its present status; the other two calls set
    // their own status for the request.
    case Trigger::Display: reader_->updateWithComplention(block); break;
    case Trigger::Preview: reader_->updateReviewWithComplention(block); break;
    case Trigger::Encoder: reader_->updateEncoderWithComplention(block); break;
    }
    // Playback and export go on to the next picture: the reader prepares it while this one is composed.
    // Previews jump about and prepare nothing.
    if (kind != Trigger::Preview) reader_->preDecodeNextFrame();
    return pushed;
}
