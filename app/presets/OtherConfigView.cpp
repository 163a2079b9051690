/*
 * Gives the page an opaque ground by filling it with the theme's window colour through its
 * palette.
 */
#include "presets/OtherConfigView.h"

#include "controls/theme/DarkTheme.h"

OtherConfigView::OtherConfigView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OtherConfigView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DarkTheme::kWindowBackground.color());
    setPalette(pal);
}
