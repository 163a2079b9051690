/*
 * Supplies the handle model for stickers, which refreshes by reading the placement again at the
 * current time.
 */
#include "app/player/QVStickerHandleView.h"

#include "model/QVSource.h"

namespace {

class StickerHandleModel : public QVSourceViewModel {
public:
    void setSource(std::shared_ptr<QVSource> source) override
    {
        // Passed as a copy because the pointer is used again below; a null clip skips the reload.
        QVSourceViewModel::setSource(source);
        setRotationPostionType(2);
        if (source) source->resetData();
    }
    void update() override { updateWithTime(currentTime()); }
    void resetSource() override { updateWithTime(currentTime()); }
};

} // namespace

QVStickerHandleView::QVStickerHandleView(QWidget* parent)
    : QVSourceView(std::make_unique<StickerHandleModel>(), parent)
{
}
