/*
 * Fills a tool strip item's place with one toggle button. The constructor copies images and name
 * from the model once, so later model changes do not reach the button.
 */
#include "app/editor/toolbar/QVEditToolItemButton.h"

#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/toolbar/QVEditToolItem.h"

QVEditToolItemButton::QVEditToolItemButton(std::shared_ptr<QVEditToolItem> item, QWidget* parent)
    : QVEditToolItemView(std::move(item), parent)
{
    button_ = new QVBaseButton(this);
    button_->setFocusPolicy(Qt::NoFocus);
    if (const auto& model = this->item()) {
        button_->setSelectedImage(model->selectImage());
        button_->setNormalImage(model->image());
        button_->setAccessibleName(model->name());
    }
    button_->setIsSelected(false);
    button_->onClick = [this](QVBaseButton&) { buttonAction(); };
    layoutControl();
}

void QVEditToolItemButton::buttonAction()
{
    // Flips before reporting, so didSelect already sees the new state; the model's select flag is
    // untouched.
    button_->setIsSelected(!button_->isSelected());
    if (didSelect) didSelect(this);
}

void QVEditToolItemButton::layoutControl()
{
    button_->setGeometry(rect());
}
