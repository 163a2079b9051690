#pragma once

#include <functional>

#include "app/editor/toolbar/QVEditToolItemView.h"
#include "foundation/DispatchLifetime.h"

class QVVolumeButton;

// A volume item's view: the editor's volume button with the model's images and starting volume. Each change the
// button reports (state 1 pressed, 2 dragged, 3 released, and the volume) calls `didChange`. Owned by its Qt
// parent; main thread.
class QVEditToolItemVolume : public QVEditToolItemView {
public:
    explicit QVEditToolItemVolume(std::shared_ptr<QVEditToolItem> item, QWidget* parent = nullptr);

    QVVolumeButton* button() const { return button_; }

    std::function<void(QVEditToolItemVolume*, qint64 state, double value)> didChange;

protected:
    void layoutControl() override;

private:
    QVVolumeButton* button_ = nullptr;
    DispatchLifetime lifetime_;
};
