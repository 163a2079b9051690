#pragma once

#include <functional>

#include "app/editor/toolbar/QVEditToolItemView.h"

class QVBaseButton;

// A button item's view: a QVBaseButton showing the model's `image`, or its `selectImage` while selected. A click
// flips the selected state and then calls `didSelect`; nothing resets it, so the button is a toggle. Owned by
// its Qt parent; main thread.
class QVEditToolItemButton : public QVEditToolItemView {
public:
    explicit QVEditToolItemButton(std::shared_ptr<QVEditToolItem> item, QWidget* parent = nullptr);

    QVBaseButton* button() const { return button_; }
    // The button's click action.
    void buttonAction();

    std::function<void(QVEditToolItemButton*)> didSelect;

protected:
    void layoutControl() override;

private:
    QVBaseButton* button_ = nullptr;
};
