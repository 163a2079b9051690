/*
 * Recolours a button's title through its palette and its own style sheet, falling back to the
 * theme's text colour when the given colour is absent or invalid.
 */
#include "controls/widgets/NSButtonAttributeText.h"

#include <QAbstractButton>

#include "controls/services/NSColorHexString.h"
#include "controls/theme/DarkTheme.h"

void NSButtonAttributeText::updateTitleWithTextColor(QAbstractButton& button, const std::optional<QColor>& color)
{
    const QColor c = color && color->isValid() ? *color : DarkTheme::kText.color();
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, c);
    palette.setColor(QPalette::WindowText, c);
    button.setPalette(palette);
    // Replaces any style sheet set on this button before.
    button.setStyleSheet(QStringLiteral("color: %1;").arg(NSColorHexString::styleSheetColor(c)));
}
