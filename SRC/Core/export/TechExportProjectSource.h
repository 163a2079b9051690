#pragma once

// The export job's frame source over the project compositor: one compositor per export, rendering into a
// plain output node of the export's render size.

#include <memory>
#include <optional>

#include <QSizeF>

#include "export/TechVideoExport.h"
#include "gpu/GPUTypes.h"

class QVMetalImageOutputProtocal;
class QVProjectRender;

// Made per export by factory(); the job calls it from its frame loop thread.
class TechExportProjectSource : public TechExportFrameSource {
public:
    // Null when the output node cannot be made.
    static std::shared_ptr<TechExportProjectSource> make(const std::shared_ptr<QVProject>& project, QSizeF renderSize,
                                                         float fps);
    // The factory of every job's source: a straight clip source (TechExportClipSource) for a project that is
    // one untouched clip, make() for any other; and its registration as every job's default (called once at
    // start-up).
    static TechExportFrameSourceFactory factory();
    static void installAsDefault();

    void encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark, bool isNeedYUV,
                        FrameCompletion completion) override;
    void previewForTime(double seconds, std::function<void()> completion) override;
    // Before the first request. The compositor makes its planes node with its first YUV request, so that
    // request is made twice: once to find the node and set its encoding, once for the picture.
    void setPlaneEncoding(ColorMatrix matrix, bool fullRange) override;

    // The longest the first YUV request waits for the node it looks for; then the planes keep the node's
    // own encoding (tagged, so the encoder converts them).
    static constexpr double kFindNodeTimeout = 10.0;

    std::shared_ptr<QVProjectRender> render() const { return render_; }

private:
    void setEncodingOfPlanesNode(double seconds, const std::shared_ptr<QVWaterMark>& waterMark);

    std::shared_ptr<QVMetalImageOutputProtocal> output_;
    std::shared_ptr<QVProjectRender> render_;
    // Frame loop thread only (set before the loop starts).
    std::optional<gpu::YCbCrEncoding> planeEncoding_;
    bool planeEncodingSet_ = false;
};
