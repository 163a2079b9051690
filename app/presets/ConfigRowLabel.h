#pragma once

#include <QLabel>

#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"

namespace presets_detail {

// A text of a settings row: the system font at `points`, in `color`, letting the pointer through to the row.
inline QLabel* makeRowLabel(QWidget* parent, double points, const ThemeColor& color)
{
    auto* label = new QLabel(parent);
    label->setFont(TextMeasurer::systemFont(points));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.css()));
    return label;
}

} // namespace presets_detail
