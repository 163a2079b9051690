// quellix_control_images <folder>: draws every named control image at 1x and 2x into <folder> as
// <name>.png and <name>@2x.png. Run by the build; exits non-zero when an image cannot be drawn or written.
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include "controls/ControlImageNames.h"
#include "images/ControlImageDrawings.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    for (const ControlImageName& entry : kControlImageNames) {
        for (int scale : {1, 2}) {
            const QString name = QString::fromLatin1(entry.name);
            const QImage image = drawControlImage(name, scale);
            const QString file = QDir(folder).filePath(name + (scale == 1 ? QString() : QStringLiteral("@2x")) +
                                                       QStringLiteral(".png"));
            if (image.isNull() || !image.save(file, "PNG")) {
                std::fprintf(stderr, "cannot draw or write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    for (const ControlImageName& entry : kRowImageNames) {
        for (int scale : {1, 2}) {
            const QString name = QString::fromLatin1(entry.name);
            const QImage image = drawControlImage(name, scale);
            const QString file = QDir(folder).filePath(name + (scale == 1 ? QString() : QStringLiteral("@2x")) +
                                                       QStringLiteral(".png"));
            if (image.isNull() || !image.save(file, "PNG")) {
                std::fprintf(stderr, "cannot draw or write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    for (const ControlImageName& entry : kDownloadImageNames) {
        for (int scale : {1, 2}) {
            const QString name = QString::fromLatin1(entry.name);
            const QImage image = drawControlImage(name, scale);
            const QString file = QDir(folder).filePath(name + (scale == 1 ? QString() : QStringLiteral("@2x")) +
                                                       QStringLiteral(".png"));
            if (image.isNull() || !image.save(file, "PNG")) {
                std::fprintf(stderr, "cannot draw or write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
