// quellix_control_images <folder>: draws every named control image at 1x and 2x into <folder> as
// <name>.png and <name>@2x.png. Run by the build; exits non-zero when an image cannot be drawn or written.
#include <cstdio>
#include <functional>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include "app/editor/images/CenterToolImageDrawings.h"
#include "app/editor/images/CenterToolImageNames.h"
#include "app/editor/preview/images/PreviewImageDrawings.h"
#include "app/editor/preview/images/PreviewImageNames.h"
#include "app/editor/timeline/images/EditorImageDrawings.h"
#include "app/editor/timeline/images/EditorImageNames.h"
#include "app/editor/timeline/images/TimelineImageDrawings.h"
#include "app/editor/timeline/images/TimelineImageNames.h"
#include "app/editor/timeline/images/TransitionImageDrawings.h"
#include "app/editor/timeline/images/TransitionImageNames.h"
#include "controls/theme/ControlImageNames.h"
#include "images/ControlImageDrawings.h"
#include "images/ShellImageDrawings.h"

namespace {

// Draws and writes each name of a list at 1x and 2x; false (with a line on stderr) at the first failure.
template <typename Names>
bool writeImages(const QString& folder, const Names& names, const std::function<QImage(const QString&, int)>& draw)
{
    for (const ControlImageName& entry : names) {
        for (int scale : {1, 2}) {
            const QString name = QString::fromLatin1(entry.name);
            const QImage image = draw(name, scale);
            const QString file = QDir(folder).filePath(name + (scale == 1 ? QString() : QStringLiteral("@2x")) +
                                                       QStringLiteral(".png"));
            if (image.isNull() || !image.save(file, "PNG")) {
                std::fprintf(stderr, "cannot draw or write %s\n", qPrintable(file));
                return false;
            }
        }
    }
    return true;
}

// The application's icon in the desktop's icon theme layout: <root>/hicolor/<N>x<N>/apps/quellix-converter.png,
// beside which the build copies the scalable drawing.
bool writeThemeIcons(const QString& root)
{
    for (int size : kAppIconSizes) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
        const QString file = dir + QStringLiteral("/quellix-converter.png");
        if (!QDir().mkpath(dir) || !drawAppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot draw or write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

} // namespace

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
    const bool written = writeImages(folder, kControlImageNames, drawControlImage) &&
                         writeImages(folder, kRowImageNames, drawControlImage) &&
                         writeImages(folder, kPlayerImageNames, drawControlImage) &&
                         writeImages(folder, kDownloadImageNames, drawControlImage) &&
                         writeImages(folder, kShellImageNames, drawControlImage) &&
                         writeImages(folder, kEditorImageNames, drawEditorImage) && // the editor timeline's images
                         writeImages(folder, kPreviewImageNames, drawPreviewImage) && // the clip preview's images
                         writeImages(folder, kTimelineImageNames, drawTimelineImage) && // the timeline panel's
                         writeImages(folder, kTransitionImageNames, drawTransitionImage) && // transition buttons
                         writeImages(folder, kCenterToolImageNames, drawCenterToolImage) && // the centre strip's
                         writeThemeIcons(QDir(folder).filePath(QStringLiteral("../icons")));
    return written ? 0 : 1;
}
