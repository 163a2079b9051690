/*
 * Turns the kern and alignment number of a text's attributes into their Qt forms.
 */
#include "model/QVTextAttributes.h"

QFont QVTextAttributes::drawingFont() const
{
    QFont f = font;
    // A kern of 0 leaves the font's own letter spacing alone.
    if (kern != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    return f;
}

Qt::Alignment QVTextAttributes::qtAlignment() const
{
    switch (alignment) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    case 3: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}
