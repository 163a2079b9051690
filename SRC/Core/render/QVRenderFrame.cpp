/*
 * Turns the end of one frame request into a single call of its completion. Pictures come in
 * through the handler from hander() and refusals through refuse(); both meet in answer(), where an
 * atomic flag lets the first one through and drops the rest. finishAfterDevice() queues a late
 * refusal, which has no effect if a picture got there first.
 */
#include "render/QVRenderFrame.h"

#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/Device.h"
#include "metal/QVMetalImageRGB2YUVFilter.h"
#include "metal/QVMetalShared.h"

namespace {

const char* outcomeText(QVRenderOutcome outcome)
{
    switch (outcome) {
    case QVRenderOutcome::Picture: return "picture";
    case QVRenderOutcome::Throttled: return "request throttled";
    case QVRenderOutcome::Busy: return "render busy";
    case QVRenderOutcome::NoPicture: return "no source delivered a picture";
    case QVRenderOutcome::Released: return "render released";
    case QVRenderOutcome::TimedOut: return "a picture was not decoded in time";
    }
    return "unknown";
}

} // namespace

QVError QVRenderFrame::error() const
{
    if (outcome == QVRenderOutcome::Picture) return {};
    return QVError::make(QStringLiteral("QVProjectRender"), qint64(outcome), QString::fromLatin1(outcomeText(outcome)));
}

QVRenderFrameReport::QVRenderFrameReport(QVRenderComplention complention, double time)
    : complention_(std::move(complention)), time_(time)
{
}

QVMetalImageHander QVRenderFrameReport::hander()
{
    // The handler owns a reference to the report, so the report lives as long as the graph keeps
    // the handler.
    auto self = shared_from_this();
    return [self](const QVMetalImageNode& node, const std::shared_ptr<gpu::Texture>& texture) {
        self->deliver(node, texture);
    };
}

void QVRenderFrameReport::deliver(const QVMetalImageNode& node, const std::shared_ptr<gpu::Texture>& texture)
{
    // Plane outputs (the YUV mix) report their node without a colour texture.
    QVRenderFrame frame{node, texture, time_, node ? QVRenderOutcome::Picture : QVRenderOutcome::NoPicture, {}};
    // Without the null test, a null node would equal an unset planesNode_ and the planes would be
    // read through null.
    if (planesNode_ && node == planesNode_)
        frame.planes = QVRenderPlanes{planesNode_->yTexture(), planesNode_->uTexture(), planesNode_->vTexture(),
                                      planesNode_->outputEncoding(), time_, planesNode_->planeBuffer()};
    answer(frame);
}

void QVRenderFrameReport::refuse(QVRenderOutcome outcome)
{
    answer(QVRenderFrame{nullptr, nullptr, time_, outcome, {}});
}

void QVRenderFrameReport::answer(const QVRenderFrame& frame)
{
    // Test and set are one step: of two threads racing here one goes on, so complention_ needs no
    // lock below.
    if (answered_.exchange(true)) return;
    // Busy, Throttled and Released keep their own outcome even when the request was marked; the
    // copy still carries node, texture and planes.
    if (timedOut_.load() && (frame.outcome == QVRenderOutcome::Picture || frame.outcome == QVRenderOutcome::NoPicture)) {
        QVRenderFrame stale = frame;
        stale.outcome = QVRenderOutcome::TimedOut;
        if (complention_) complention_(stale);
        complention_ = nullptr;
        return;
    }
    if (complention_) complention_(frame);
    // Frees what the callback captured, even while handlers still hold this report.
    complention_ = nullptr;
}

void QVRenderFrameReport::finishAfterDevice()
{
    // Only saves a pass; a picture arriving after this test is settled by answer().
    if (answered_.load()) return;
    auto buffer = QVMetalShared::sharedDevice()->newCommandQueue()->commandBuffer();
    auto self = shared_from_this();
    buffer->addCompletedHandler([self](const std::shared_ptr<gpu::CommandBuffer>&) {
        self->refuse(QVRenderOutcome::NoPicture);
    });
    buffer->commit();
}
