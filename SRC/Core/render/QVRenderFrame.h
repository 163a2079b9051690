#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <optional>

#include "foundation/QVError.h"
#include "gpu/GPUTypes.h"
#include "metal/QVMetalImageOutputProtocal.h"

namespace gpu {
class Texture;
}
class PixelBuffer;
class QVMetalImageRGB2YUVFilter;

// How a frame request of the compositor ended. Every request ends exactly once with one of these.
enum class QVRenderOutcome {
    Picture = 0,   // the graph finished the picture: node and texture are set
    Throttled = 1, // a display or preview request came sooner than the refresh limit allows
    Busy = 2,      // another request, update or screenshot was being carried out (encoder requests wait first)
    NoPicture = 3, // the graph was built and pushed but no source delivered a picture (nothing visible)
    Released = 4,  // the compositor was gone before the request could run
    // A source's picture was not decoded within its bound: node and texture hold the picture composed with
    // the last picture that source had (none when nothing came). A display may show it, knowing it is old;
    // an export must not take it for the picture of this time.
    TimedOut = 5,
};

// The 4:2:0 planes of a YUV export picture: R8 textures, luma of the render size and chroma of
// ceil(w / 2) x ceil(h / 2), written with `encoding` (matrix and range), showing project time `time` in
// seconds. The textures are the compositor's own and are reused for its next picture: valid during the
// frame's call only.
struct QVRenderPlanes {
    std::shared_ptr<gpu::Texture> y;
    std::shared_ptr<gpu::Texture> u;
    std::shared_ptr<gpu::Texture> v;
    gpu::YCbCrEncoding encoding{gpu::YCbCrMatrix::BT601, false};
    double time = 0;
    // The buffer the three planes lie in, when they lie in one that is never written again (the mix's pool):
    // it may be kept and handed on without a copy.
    std::shared_ptr<PixelBuffer> picture;
};

// What a frame request reports: the node that produced the final picture and its texture (valid during the
// call only; copy what you keep), the request time in seconds, and the outcome. A YUV export request that
// ends with a picture also carries the planes (the mix node's, complete when the call runs).
struct QVRenderFrame {
    QVMetalImageNode node;
    std::shared_ptr<gpu::Texture> texture; // null for plane outputs
    double time = 0;
    QVRenderOutcome outcome = QVRenderOutcome::Picture;
    std::optional<QVRenderPlanes> planes;

    bool hasPicture() const { return outcome == QVRenderOutcome::Picture; }
    // A picture of an earlier moment stands in for one source (TimedOut with a picture).
    bool hasStalePicture() const { return outcome == QVRenderOutcome::TimedOut && node; }
    // Domain "QVProjectRender", code = the outcome's number; none for a picture.
    QVError error() const;
};

// The frame completion of compositor requests and updates. Runs once per request: on the device's
// completion thread for pictures, on the caller's thread for refusals; callers move work to their queue.
using QVRenderComplention = std::function<void(const QVRenderFrame& frame)>;

// Holds one request's completion and lets it run at most once: the first picture the graph reports, or a
// refusal; a request marked timed out reports TimedOut in place of Picture and NoPicture. finishAfterDevice() guarantees the report: once all work committed so far has completed and its
// handlers have run, a request that has not been answered yet ends with NoPicture. Shared by the handlers
// of the request's pushes; any thread.
class QVRenderFrameReport : public std::enable_shared_from_this<QVRenderFrameReport> {
public:
    QVRenderFrameReport(QVRenderComplention complention, double time);
    static std::shared_ptr<QVRenderFrameReport> make(QVRenderComplention complention, double time)
    {
        return std::make_shared<QVRenderFrameReport>(std::move(complention), time);
    }

    // The graph's handler for this request's pushes (the first call reports the picture).
    QVMetalImageHander hander();
    void deliver(const QVMetalImageNode& node, const std::shared_ptr<gpu::Texture>& texture);
    // The plane node of a YUV request: when it delivers, its planes go with the frame. Set before the
    // request's first push.
    void setPlanesNode(std::shared_ptr<QVMetalImageRGB2YUVFilter> node) { planesNode_ = std::move(node); }
    void refuse(QVRenderOutcome outcome);
    // One source answered with an older picture than the one of this time: the request ends TimedOut (with
    // whatever picture the graph reports). Call before the push whose picture it concerns.
    void markTimedOut() { timedOut_.store(true); }
    bool timedOut() const { return timedOut_.load(); }
    // Commits an empty device pass whose completion (after every earlier pass and handler, in commit order)
    // refuses with NoPicture when nothing was delivered.
    void finishAfterDevice();
    bool answered() const { return answered_.load(); }

private:
    void answer(const QVRenderFrame& frame);

    QVRenderComplention complention_;
    const double time_;
    std::shared_ptr<QVMetalImageRGB2YUVFilter> planesNode_;
    std::atomic<bool> answered_{false};
    std::atomic<bool> timedOut_{false};
};
