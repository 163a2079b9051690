/*
 * Supplies the handle model for text clips.
 */
#include "app/player/QVTextHandleView.h"

namespace {

class TextHandleModel : public QVSourceViewModel {
public:
    void setSource(std::shared_ptr<QVSource> source) override
    {
        QVSourceViewModel::setSource(std::move(source));
        setRotationPostionType(2);
    }
    void update() override
    {
        // The base update runs first, then the placement is read again at the current time, so the
        // frame follows the updated clip.
        QVSourceViewModel::update();
        updateWithTime(currentTime());
    }
};

} // namespace

QVTextHandleView::QVTextHandleView(QWidget* parent) : QVSourceView(std::make_unique<TextHandleModel>(), parent) {}
