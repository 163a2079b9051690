/*
 * Stores the font of each cue line and derives that line's bold and italic flags from it,
 * replacing earlier values.
 */
#include "subtitle/IVSubtitleItemASS.h"

void IVSubtitleItemASS::setTextFont(const IVFont& font)
{
    textFont_ = font;
    bold = !font.isNull() && font.isBoldName();
    italic = !font.isNull() && font.isItalicName();
}

void IVSubtitleItemASS::setSubTextFont(const IVFont& font)
{
    subTextFont_ = font;
    subBold = !font.isNull() && font.isBoldName();
    subItalic = !font.isNull() && font.isItalicName();
}
