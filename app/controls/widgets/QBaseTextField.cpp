/*
 * Recolours the field on each focus gain through the palette's text role, which the typed text and
 * the caret share.
 */
#include "controls/widgets/QBaseTextField.h"

QBaseTextField::QBaseTextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
}

QColor QBaseTextField::insertionPointColor()
{
    QColor c(0xFF, 0xFF, 0xFF);
    c.setAlphaF(0.87f);
    return c;
}

void QBaseTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    QPalette p = palette();
    p.setColor(QPalette::Text, insertionPointColor());
    setPalette(p);
}
