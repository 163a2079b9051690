#pragma once

#include <QColor>
#include <QLineEdit>

// The flat text field of the dark kit: while it has the focus its caret (which Qt draws in the text
// colour) is white at 0.87. Owned by its Qt parent; main thread.
class QBaseTextField : public QLineEdit {
public:
    explicit QBaseTextField(QWidget* parent = nullptr);

    static QColor insertionPointColor();

protected:
    void focusInEvent(QFocusEvent* event) override;
};
