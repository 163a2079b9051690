#pragma once

#include <QLineEdit>

class QOnlyIntegerValueFormatter;
class QValidator;

// A text field for whole numbers up to a maximum (2^63 - 1 until set): typing and pasting take digits only
// and never pass the maximum; deleting always works. Its input-method hints ask for digits and Latin input.
// The integer rule cannot be replaced: setFormatter does nothing, and a validator set through QLineEdit is
// put back to the rule before the next event the field handles (so every user edit meets the rule). Owned
// by its Qt parent; main thread.
class QNumberField : public QLineEdit {
public:
    explicit QNumberField(QWidget* parent = nullptr);

    quint64 max() const;
    void setMax(quint64 max);
    QOnlyIntegerValueFormatter* formatter() const { return formatter_; }
    void setFormatter(QValidator*) {}

protected:
    bool event(QEvent* event) override;

private:
    void setup();

    QOnlyIntegerValueFormatter* formatter_ = nullptr;
};
