#include "controls/widgets/CustomTextField.h"

#include <utility>

#include <QFocusEvent>

CustomTextField::CustomTextField(QWidget* parent) : QLineEdit(parent) {}

void CustomTextField::focusInEvent(QFocusEvent* event)
{
    // Qt gives the focus before it delivers the press that took it.
    focusedByPress_ = event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(event);
}

void CustomTextField::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    const bool started = std::exchange(focusedByPress_, false);
    if (started && delegate_) delegate_->customTextFieldWillBeginEditing(this);
}
