/*
 * Turns an image name into a file in the resources folder and loads it as a path, image, pixmap or
 * icon. Names pass through resolve(), which strips the extension and scale suffix, turns away
 * anything that could leave the folder, and falls back from the 2x file to the 1x file. image()
 * decodes the file on each call, while pixmap() puts Qt's cache in front of it, and icon() and
 * pointSize() build on pixmap(). The application icon takes its own route through the icon theme
 * folders and uses the named images only as a fallback.
 */
#include "controls/theme/ControlImages.h"

#include <mutex>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>

#include "controls/theme/ControlImageNames.h"
#include "foundation/Paths.h"

Q_LOGGING_CATEGORY(lcControlImages, "quellix.controls.images")

namespace {

// The extensions a caller may append to a name (or pass as its type) for a picture we keep as PNG.
bool isImageExtension(const QString& ext)
{
    static const QStringList kKnown{QStringLiteral("png"), QStringLiteral("pdf"), QStringLiteral("jpg"),
                                    QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("tif"),
                                    QStringLiteral("icns"), QStringLiteral("gif")};
    return kKnown.contains(ext.toLower());
}

QString baseName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 && isImageExtension(name.mid(dot + 1)) ? name.left(dot) : name;
    if (base.endsWith(QLatin1String("@2x"))) base.chop(3);
    return base;
}

// A name is a file name inside the images folder, never a path.
bool acceptableName(const QString& base)
{
    return !base.isEmpty() && !base.contains(QLatin1Char('/')) && base != QLatin1String(".") &&
           base != QLatin1String("..");
}

QString fileFor(const QString& base, int scale)
{
    const QString file = base + (scale >= 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
    const QString path = Paths::resourcePath(QStringLiteral("images/") + file);
    return QFileInfo(path).isFile() ? path : QString();
}

void warnMissingOnce(const QString& name)
{
    static std::mutex mutex;
    static QSet<QString> warned; // guarded by mutex
    {
        // The set is updated under the lock and the message is logged after its release, so a slow
        // log handler does not hold up other threads.
        std::scoped_lock lock(mutex);
        if (warned.contains(name)) return;
        warned.insert(name);
    }
    qCWarning(lcControlImages) << "no image named" << name;
}

QString resolve(const QString& name, int scale)
{
    const QString base = baseName(name);
    if (!acceptableName(base)) {
        warnMissingOnce(name);
        return {};
    }
    QString path = fileFor(base, scale);
    if (path.isEmpty() && scale >= 2) path = fileFor(base, 1);
    // Warns under the stripped name, so "a", "a.png" and "a@2x" share one warning.
    if (path.isEmpty()) warnMissingOnce(base);
    return path;
}

} // namespace

QString ControlImages::pathForName(const QString& name, int scale, const QString& /*type*/)
{
    return resolve(name, scale);
}

bool ControlImages::exists(const QString& name, const QString& /*type*/)
{
    const QString base = baseName(name);
    // Looks for the 1x file alone and logs nothing, so it suits probing for a name that may be
    // absent.
    return acceptableName(base) && !fileFor(base, 1).isEmpty();
}

QImage ControlImages::image(const QString& name, int scale, const QString& type)
{
    const QString path = pathForName(name, scale, type);
    if (path.isEmpty()) return {};
    QImage image(path);
    if (image.isNull()) {
        qCWarning(lcControlImages) << "unreadable image" << path;
        return {};
    }
    // A 2x request answered by the 1x file keeps ratio 1.
    image.setDevicePixelRatio(path.endsWith(QLatin1String("@2x.png")) ? 2.0 : 1.0);
    return image;
}

QPixmap ControlImages::pixmap(const QString& name, qreal devicePixelRatio, const QString& type)
{
    // Fractional ratios use the 2x file too: 1.25 gives scale 2.
    const int scale = devicePixelRatio > 1.0 ? 2 : 1;
    const QString path = pathForName(name, scale, type);
    if (path.isEmpty()) return {};
    // Views repaint often: each file is read once and kept in Qt's pixmap cache.
    const QString key = QStringLiteral("quellix-image:") + path;
    QPixmap cached;
    // The key is the resolved path, not the name and scale, so a 2x request that fell back to the
    // 1x file shares that file's entry.
    if (QPixmapCache::find(key, &cached)) return cached;
    const QPixmap pm = QPixmap::fromImage(image(name, scale, type));
    // A null pixmap is not cached, so an unreadable file is tried again on the next call.
    if (!pm.isNull()) QPixmapCache::insert(key, pm);
    return pm;
}

QIcon ControlImages::icon(const QString& name, const QString& type)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        const QPixmap pm = pixmap(name, scale, type);
        if (!pm.isNull()) icon.addPixmap(pm);
    }
    return icon;
}

QIcon ControlImages::appIcon()
{
    QIcon icon;
    for (int size : kAppIconSizes) {
        // Both %1 marks take the size, so 16 gives icons/hicolor/16x16/apps/quellix-converter.png.
        const QString file = Paths::resourcePath(
            QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(kAppIconThemeName)));
        if (QFileInfo::exists(file)) icon.addFile(file, QSize(size, size));
    }
    if (icon.isNull()) icon = ControlImages::icon(QStringLiteral("app_icon"));
    return icon;
}

QSize ControlImages::pointSize(const QString& name, const QString& type)
{
    // Read through the pixmap cache: the size is asked for each time a view is given an image.
    const QPixmap one = pixmap(name, 1.0, type);
    return one.isNull() ? QSize() : one.size();
}

qreal ControlImages::paintDevicePixelRatio(const QPainter& painter)
{
    // The engine's device comes first because painter.device() names the widget even while its
    // painting is redirected elsewhere. A painter that is not active has neither, which gives 1.0.
    if (const QPaintEngine* engine = painter.paintEngine())
        if (const QPaintDevice* device = engine->paintDevice()) return device->devicePixelRatioF();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}
