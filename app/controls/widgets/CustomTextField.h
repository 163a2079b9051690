#pragma once

#include <QLineEdit>

class CustomTextField;

// Told when a click starts editing a CustomTextField. The owner clears the field's delegate before it goes.
class CustomTextFieldDelegate {
public:
    virtual ~CustomTextFieldDelegate() = default;
    virtual void customTextFieldWillBeginEditing(CustomTextField* field) = 0;
};

// A text field that tells its delegate about the click that starts editing it (a press that gives it the
// focus). Owned by its Qt parent; main thread.
class CustomTextField : public QLineEdit {
public:
    explicit CustomTextField(QWidget* parent = nullptr);

    CustomTextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(CustomTextFieldDelegate* delegate) { delegate_ = delegate; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CustomTextFieldDelegate* delegate_ = nullptr;
    bool focusedByPress_ = false; // the focus came with the press being handled

};
