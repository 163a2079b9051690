#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

class QPainter;

// Images by name from the resources' "images" folder: <name>.png at 1x and <name>@2x.png at 2x, our own
// drawings (see ControlImageNames.h). A name is found with or without an extension, and a type the caller
// names ("pdf", "png", "") is ignored beyond that: "edit_ic_right_white" asked for as "pdf" is the PNG pair.
// A name with no file gives an empty image and one warning per name. Stateless lookups; image() and
// pathForName() on any thread, icon() and pixmap() on the main thread (Qt's pixmap rules).
class ControlImages {
public:
    // The file of the name at a scale (1 or 2); empty when there is none. Scale 2 falls back to the 1x file.
    static QString pathForName(const QString& name, int scale = 1, const QString& type = QString());
    static bool exists(const QString& name, const QString& type = QString());
    // The picture at the scale, tagged with its device pixel ratio (so its size in points is the same at both
    // scales); null when missing.
    static QImage image(const QString& name, int scale = 1, const QString& type = QString());
    // The pixmap for a device pixel ratio: the @2x file above 1, else the 1x file. Null when missing.
    static QPixmap pixmap(const QString& name, qreal devicePixelRatio, const QString& type = QString());
    // Both files in one icon, for Qt's own controls. Null when missing.
    static QIcon icon(const QString& name, const QString& type = QString());
    // The application's icon at every size of the icon theme set (16 to 512 px), named after the desktop
    // entry's icon so that a desktop can take its own theme's copy. Falls back to "app_icon".
    static QIcon appIcon();
    // The name's size in points (its 1x file's pixel size); empty when missing.
    static QSize pointSize(const QString& name, const QString& type = QString());

    // The device pixel ratio a painter really draws at: that of the device behind any redirection (a widget
    // rendered into a 2x pixmap paints at 2 although the widget's own ratio is 1).
    static qreal paintDevicePixelRatio(const QPainter& painter);
};
