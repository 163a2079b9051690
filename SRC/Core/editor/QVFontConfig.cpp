/*
 * Turns a "Family-Style" name into an installed font, falling back to the system font when the
 * family or style is missing.
 */
#include "Core/editor/QVFontConfig.h"

#include <QFontDatabase>
#include <QGuiApplication>

QVFontConfig& QVFontConfig::config() {
    static QVFontConfig* instance = new QVFontConfig;  // lives for the process
    return *instance;
}

QFont QVFontConfig::fontWithName(const QString& name, double pointSize) {
    QFont font;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Splits at the first dash: "SFProText-Bold" gives family "SFProText" and style "Bold".
        const qsizetype dash = name.indexOf(QLatin1Char('-'));
        const QString family = dash < 0 ? name : name.left(dash);
        const QString style = dash < 0 ? QString() : name.mid(dash + 1);
        if (QFontDatabase::hasFamily(family) && (style.isEmpty() || QFontDatabase::styles(family).contains(style)))
            font = QFontDatabase::font(family, style, qRound(pointSize));
        else
            font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    // The lookup takes whole points, so 12.5 was rounded there; this sets the exact size on every
    // path.
    font.setPointSizeF(pointSize);
    return font;
}
