#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The shell's named images: the tray item's four looks ("top_ic_logo", "_dark", "_convert", "_convert_dark"),
// the tab buttons' icons ("home_ic_convert", "home_ic_download", "home_ic_toolbox", each with "_select") and
// "home_ic_editVideo". An installed resource image of the name wins; otherwise the shell draws its own. Main
// thread.
class ShellImages {
public:
    ShellImages() = delete;

    static bool isShellImage(const QString& name);
    static QPixmap pixmap(const QString& name, qreal devicePixelRatio);
    static QIcon icon(const QString& name);
};
