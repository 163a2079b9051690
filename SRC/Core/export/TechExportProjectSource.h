#pragma once

// The export job's frame source over the project compositor: one compositor per export, rendering into a
// plain output node of the export's render size.

#include <memory>
#include <optional>

#include <QSizeF>

#include "export/TechVideoExport.h"

class QVMetalImageOutputProtocal;
class QVProjectRender;

// Made per export by factory(), which whoever makes an export job hands to it; the job calls it from its
// frame loop thread.
class TechExportProjectSource : public TechExportFrameSource {
public:
    // Null when the output node cannot be made.
    static std::shared_ptr<TechExportProjectSource> make(const std::shared_ptr<QVProject>& project, QSizeF renderSize,
                                                         float fps);
    // The factory of a job's source: a straight clip source (TechExportClipSource) for a project that is one
    // untouched clip, make() for any other.
    static TechExportFrameSourceFactory factory();

    void encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark, bool isNeedYUV,
                        FrameCompletion completion) override;
    void previewForTime(double seconds, std::function<void()> completion) override;
    // Before the first request: the compositor writes its planes with it.
    void setPlaneEncoding(ColorMatrix matrix, bool fullRange) override;

    std::shared_ptr<QVProjectRender> render() const { return render_; }

private:
    std::shared_ptr<QVMetalImageOutputProtocal> output_;
    std::shared_ptr<QVProjectRender> render_;
};
