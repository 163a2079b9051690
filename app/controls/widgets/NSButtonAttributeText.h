#pragma once

#include <optional>

#include <QColor>

class QAbstractButton;

// A button's title redrawn in a colour; the title text itself stays. Main thread.
class NSButtonAttributeText {
public:
    // The title in the colour (none: the theme's text colour), with the button's font and alignment. Set as
    // the button's own style, so it wins over the application's style sheet.
    static void updateTitleWithTextColor(QAbstractButton& button, const std::optional<QColor>& color);
};
