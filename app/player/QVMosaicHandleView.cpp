/*
 * Ties the handle of a mosaic clip to the rectangle stored in its filter. Both a new source and
 * each refresh of the shown frame end in baseFrameToMosaicRect, which turns the clip's unrotated
 * frame into the filter's start point and size.
 */
#include "app/player/QVMosaicHandleView.h"

#include <cmath>

#include "filters/QVMosaicFilter.h"
#include "model/KeyValuesModel.h"
#include "model/QVProject.h"

namespace {

class MosaicHandleModel : public QVSourceViewModel {
public:
    void setSource(std::shared_ptr<QVSource> source) override
    {
        // The base takes the source first, because the steps below read it back through source().
        QVSourceViewModel::setSource(std::move(source));
        baseFrameToMosaicRect();
        setAvailableOperateType(kNoRotateMask);
    }
    void updateWithTime(double) override {}
    void updateShowFrame() override
    {
        QVSourceViewModel::updateShowFrame();
        baseFrameToMosaicRect();
    }

private:
    void baseFrameToMosaicRect()
    {
        auto* mosaic = dynamic_cast<QVMosaicFilter*>(source().get());
        // An empty preview rectangle gives no size to take fractions of, so the stored settings
        // stay as they are.
        if (!mosaic || !isEditing() || previewRect().isEmpty()) return;
        const QRectF r = KeyValuesModel::fetchBeforeRotatePointWithSource(mosaic, clipTime(), true);
        const QRectF m = mosaicRectForFrame(r, s(), previewRect().size());
        // One NaN or infinite value drops the whole rectangle, so the filter never gets a
        // half-valid one.
        if (!std::isfinite(m.x()) || !std::isfinite(m.y()) || !std::isfinite(m.width()) ||
            !std::isfinite(m.height()))
            return;
        const QRectF now(mosaic->startX(), mosaic->startY(), mosaic->width(), mosaic->height());
        // An equal rectangle ends here, so a refresh that moves nothing asks for no new snapshot.
        if (now == m) return;
        mosaic->setWidth(static_cast<float>(m.width()));
        mosaic->setHeight(static_cast<float>(m.height()));
        mosaic->setStartX(static_cast<float>(m.x()));
        mosaic->setStartY(static_cast<float>(m.y()));
        if (const auto project = mosaic->project()) project->setNeedsSnapshot();
    }
};

} // namespace

QVMosaicHandleView::QVMosaicHandleView(QWidget* parent)
    : QVSourceView(std::make_unique<MosaicHandleModel>(), parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}
