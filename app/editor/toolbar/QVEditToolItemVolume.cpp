#include "app/editor/toolbar/QVEditToolItemVolume.h"

#include <QPointer>

#include "app/editor/timeline/QVVolumeButton.h"
#include "app/editor/toolbar/QVEditToolItem.h"

QVEditToolItemVolume::QVEditToolItemVolume(std::shared_ptr<QVEditToolItem> item, QWidget* parent)
    : QVEditToolItemView(std::move(item), parent)
{
    button_ = new QVVolumeButton(this);
    button_->setFocusPolicy(Qt::NoFocus);
    if (const auto* model = dynamic_cast<const QVEditToolVolumeItem*>(this->item().get())) {
        button_->setNormalImage(model->image());
        button_->setMuteImage(model->muteImage());
        button_->setVolume(model->volume());
        button_->setAccessibleName(model->name());
    }
    QPointer<QVEditToolItemVolume> self(this);
    button_->valueHander = [self](int state, float value) {
        if (self && self->didChange) self->didChange(self, state, double(value));
    };
    layoutControl();
}

void QVEditToolItemVolume::layoutControl()
{
    button_->setGeometry(rect());
}
