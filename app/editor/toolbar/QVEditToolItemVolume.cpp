/*
 * Wraps a QVVolumeButton that fills the view: the constructor loads it from the volume model and
 * passes its reports on through didChange, widened to double.
 */
#include "app/editor/toolbar/QVEditToolItemVolume.h"


#include "app/editor/timeline/QVVolumeButton.h"
#include "app/editor/toolbar/QVEditToolItem.h"

QVEditToolItemVolume::QVEditToolItemVolume(std::shared_ptr<QVEditToolItem> item, QWidget* parent)
    : QVEditToolItemView(std::move(item), parent)
{
    button_ = new QVVolumeButton(this);
    button_->setFocusPolicy(Qt::NoFocus);
    // A model of another class, or none, leaves the button's own defaults in place.
    if (const auto* model = dynamic_cast<const QVEditToolVolumeItem*>(this->item().get())) {
        button_->setNormalImage(model->image());
        button_->setMuteImage(model->muteImage());
        button_->setVolume(model->volume());
        button_->setAccessibleName(model->name());
    }
    const DispatchLifetime::Watch alive = lifetime_.watch();
    button_->valueHander = [this, alive](int state, float value) {
        if (!alive.expired() && didChange) didChange(this, state, double(value));
    };
    // Needs button_ to exist, since layoutControl uses it unchecked.
    layoutControl();
}

void QVEditToolItemVolume::layoutControl()
{
    button_->setGeometry(rect());
}
