#pragma once

#include <QFont>
#include <QString>

// The editor's font set: nine named faces at fixed sizes. A face that is not installed gives the system font of
// the same size. One shared instance (config()); fonts are read on the main thread (a GUI application is needed
// to look faces up; without one the plain default font of the size is returned).
class QVFontConfig {
public:
    static QVFontConfig& config();

    QFont title1() const { return fontWithName(QStringLiteral("SFProText-Bold"), 13); }
    QFont title2() const { return fontWithName(QStringLiteral("SFProText-Bold"), 12); }
    QFont title3() const { return fontWithName(QStringLiteral("SFProText-Bold"), 11); }
    QFont title4() const { return fontWithName(QStringLiteral("SFProText-Medium"), 13); }
    QFont title5() const { return fontWithName(QStringLiteral("SFProText-Medium"), 12); }
    QFont title6() const { return fontWithName(QStringLiteral("SFProText-Medium"), 11); }
    QFont subTitle1() const { return fontWithName(QStringLiteral("SFProText-Regular"), 13); }
    QFont subTitle2() const { return fontWithName(QStringLiteral("SFProText-Regular"), 12); }
    QFont subTitle3() const { return fontWithName(QStringLiteral("SFProText-Regular"), 11); }

    // The face named by its PostScript-style name ("Family-Style") at the size in points, or the system font.
    static QFont fontWithName(const QString& name, double pointSize);

private:
    QVFontConfig() = default;
};
