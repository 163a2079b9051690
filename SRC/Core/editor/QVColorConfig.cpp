/*
 * Supplies the fixed values behind the editor's numbered colours and a check for a dark window
 * palette. The role colours in the header are built from these numbered ones, so a value changed
 * here shows up in every role that reads it. Nothing is cached: each call builds its colour again
 * from constants.
 */
#include "Core/editor/QVColorConfig.h"

#include <QGuiApplication>
#include <QPalette>

#include "model/QVColorHexString.h"


QVColorConfig& QVColorConfig::config() {
    // The instance is never deleted, so colours can still be read while other static objects are
    // destroyed at exit.
    static QVColorConfig* instance = new QVColorConfig;  // lives for the process
    return *instance;
}

QColor QVColorConfig::mainColor() const { return QVColorHexString::colorWithHexLiteral("#C04CF8"); }
QColor QVColorConfig::mainBackgroundColor() const { return QVColorHexString::colorWithHexLiteral("#171717"); }
QColor QVColorConfig::backgroundColor1() const { return QColor(29, 29, 29); }
QColor QVColorConfig::backgroundColor2() const { return QColor(34, 34, 34); }
QColor QVColorConfig::backgroundColor3() const { return QColor(38, 38, 38); }
QColor QVColorConfig::backgroundColor4() const { return QColor(148, 76, 248); }
QColor QVColorConfig::backgroundColor5() const { return QColor(28, 89, 76); }
QColor QVColorConfig::backgroundColor6() const { return QColor(107, 74, 55); }
// Read by both trackEffectBG and trackStickerBG, so a change recolours the two together.
QColor QVColorConfig::backgroundColor7() const { return QColor(55, 107, 92); }
QColor QVColorConfig::backgroundColor8() const { return QColor(107, 95, 55); }
QColor QVColorConfig::backgroundColor9() const { return QVColorHexString::colorWithHexLiteral("#000000", 0.7); }
QColor QVColorConfig::backgroundColor11() const { return QColor(42, 71, 107); }
QColor QVColorConfig::backgroundColor12() const { return QVColorHexString::colorWithHexLiteral("#FF4A68", 0.3); }
QColor QVColorConfig::backgroundColor13() const { return QVColorHexString::colorWithHexLiteral("#505050"); }

// The header's line roles pick their colour by this number, so renumbering a case recolours tracks
// without any compile error.
QColor QVColorConfig::lineColor(int n) const {
    switch (n) {
    case 1: return QColor(49, 49, 49);
    // White at 0.87 opacity, an alpha of about 222 out of 255.
    case 2: return withAlpha(QColor(255, 255, 255), 0.87);
    case 3: return QVColorHexString::colorWithHexLiteral("#944CF8");
    case 4: return QVColorHexString::colorWithHexLiteral("#17E6BC");
    case 5: return QVColorHexString::colorWithHexLiteral("#FF9552");
    case 6: return QVColorHexString::colorWithHexLiteral("#52C8FF");
    case 7: return QVColorHexString::colorWithHexLiteral("#FFDA52");
    case 8: return QVColorHexString::colorWithHexLiteral("#5A27A0");
    case 9: return QVColorHexString::colorWithHexLiteral("#29DBB7");
    case 10: return QVColorHexString::colorWithHexLiteral("#52FFCE");
    case 11: return QVColorHexString::colorWithHexLiteral("#2785FF");
    case 12: return QVColorHexString::colorWithHexLiteral("#FF4A68");
    case 13: return QVColorHexString::colorWithHexLiteral("#363636");
    case 14: return QVColorHexString::colorWithHexLiteral("#696677");
    // A default QColor is invalid; callers can tell an unknown number by isValid().
    default: return QColor();
    }
}

// Also the base of the translucent roles, which change only its alpha, for example 0.49 for
// progressViewBackgroundColor.
QColor QVColorConfig::titleColor1() const { return QVColorHexString::colorWithHexLiteral("#FFFFFF"); }
QColor QVColorConfig::titleColor2() const { return QVColorHexString::colorWithHexLiteral("#FFBB55"); }
QColor QVColorConfig::titleColor3() const { return QColor(125, 125, 125); }
QColor QVColorConfig::trackSpecialFilterLine() const { return QVColorHexString::colorWithHexLiteral("#766AFF"); }
QColor QVColorConfig::trackSelectedColor() const { return QVColorHexString::colorWithHexLiteral("#2F2F2F"); }

bool QVColorConfig::isDarkMode() const {
    // The cast gives null both without an application and with a console one; the palette below
    // needs a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Lightness runs from 0 to 255: a window grey of 30 counts as dark, one of 240 does not.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
