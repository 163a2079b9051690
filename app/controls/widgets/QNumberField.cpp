#include "controls/widgets/QNumberField.h"

#include <QEvent>

#include "controls/rules/QOnlyIntegerValueFormatter.h"

QNumberField::QNumberField(QWidget* parent) : QLineEdit(parent)
{
    setup();
}

void QNumberField::setup()
{
    formatter_ = new QOnlyIntegerValueFormatter(this);
    QLineEdit::setValidator(formatter_);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    // Each edit is judged against the text it starts from.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { formatter_->setOriginal(text); });
}

quint64 QNumberField::max() const
{
    return formatter_->max();
}

void QNumberField::setMax(quint64 max)
{
    formatter_->setMax(max);
}

bool QNumberField::event(QEvent* event)
{
    // QLineEdit::setValidator is not virtual: a call through a base pointer replaces the rule. Every key,
    // input-method, drop and context-menu edit passes here first, so the rule is back before it applies.
    if (validator() != formatter_) QLineEdit::setValidator(formatter_);
    return QLineEdit::event(event);
}
