#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

// One colour of the theme: a hex text as the controls name it, with an alpha applied on top.
struct ThemeColor {
    const char* hex;
    double alpha = 1.0;
    QColor color() const;
    // "rgba(...)" for a style sheet.
    QString css() const;
};

// The application's one dark look: the named colours every control takes, the palette (which alone gives text
// colours, so a control's own secondary or coloured text is drawn as set) and the style sheet (grounds, fields,
// buttons, scroll bars, tables, menus, tool tips), installed once by runQuellixApplication. Controls never spell a
// hex text of their own. Stateless; the palette and style sheet are plain values (any thread), install() main only.
class DarkTheme {
public:
    // Window background; alert windows; the segmented control's ground.
    static constexpr ThemeColor kWindowBackground{"#36343D"};
    // Accent: done buttons, active tips, links, the selected segment's frame.
    static constexpr ThemeColor kAccent{"#0DCCBC"};
    // Menus and popovers, popover rows, the scroll bars' ground.
    static constexpr ThemeColor kPopoverBackground{"#3F3D47"};
    // A hovered row; selected rows take it at 0.4.
    static constexpr ThemeColor kRowHover{"#09B2A4"};
    static constexpr ThemeColor kRowSelected{"#09B2A4", 0.4};
    static constexpr ThemeColor kProgressPanel{"#323232"};
    // Secondary (cancel) areas: a faint fill inside a 1-point border.
    static constexpr ThemeColor kSecondaryArea{"#23CDCC", 0.1};
    static constexpr ThemeColor kSecondaryAreaBorder{"#23CDCC"};
    // Drop-down boxes and text fields.
    static constexpr ThemeColor kDropDownBox{"#2D2C33"};
    static constexpr ThemeColor kDropDownBorder{"#1A1A1A", 0.87};
    static constexpr ThemeColor kCloseButton{"#FF6157"};
    static constexpr ThemeColor kCloseButtonBorder{"#E24640"};
    static constexpr ThemeColor kDeleteConfirm{"0DD4C3"};
    static constexpr ThemeColor kPositionField{"#29272E"};
    static constexpr ThemeColor kOverlayCorner{"#3B99FC"};
    // The placement overlays' selection frame: a black line under white dashes.
    static constexpr ThemeColor kSelectionFrameUnder{"#000000"};
    static constexpr ThemeColor kSelectionFrameDash{"#FFFFFF"};
    static constexpr ThemeColor kPopoverFrame{"#000000", 0.19};
    static constexpr ThemeColor kTitleBar{"#000000", 0.87};
    // Text: plain, secondary (placeholders, disabled) and the progress view's parts.
    static constexpr ThemeColor kText{"#FFFFFF"};
    static constexpr ThemeColor kSecondaryText{"#FFFFFF", 0.5};
    static constexpr ThemeColor kProgressParts{"#FFFFFF", 0.87};
    // The scroll bar's knob, at rest and under the pointer.
    static constexpr ThemeColor kScrollKnob{"#FFFFFF", 0.3};
    static constexpr ThemeColor kScrollKnobHover{"#FFFFFF", 0.5};
    // Frames of segments and table grid lines.
    static constexpr ThemeColor kFrameLine{"#FFFFFF", 0.16};
    // The translucent dark fill standing for the vibrancy backdrop.
    static constexpr ThemeColor kVibrancyFill{"#1B1A1F", 0.86};

    // The size of the application's default font, in points.
    static constexpr double kSystemFontPoints = 13;

    static QPalette palette();
    static QString styleSheet();
    // Sets the Fusion style (which honours the palette everywhere), the palette, the default font (the system
    // font's stand-in) and the style sheet.
    static void install(QApplication& app);
};
