#include "WidgetGrab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace QVTest {

namespace {

QImage renderAt(QWidget& widget, qreal ratio)
{
    QPixmap pixmap(widget.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    // A window, or a widget that fills its own ground, brings its background; any other widget is grabbed over
    // a transparent ground, so its own pixels can be compared.
    QWidget::RenderFlags flags = QWidget::DrawChildren;
    if (widget.isWindow() || widget.autoFillBackground()) flags |= QWidget::DrawWindowBackground;
    widget.render(&pixmap, QPoint(), QRegion(), flags);
    QImage image = pixmap.toImage();
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

QColor brightestPixel(const QImage& grab, const QRect& rect)
{
    const qreal ratio = grab.devicePixelRatio();
    const QRect area = QRect(QPoint(qRound(rect.x() * ratio), qRound(rect.y() * ratio)),
                             QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)))
                           .intersected(grab.rect());
    QColor best;
    int bestSum = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor drawn = grab.pixelColor(x, y);
            const double a = drawn.alphaF(); // a see-through pixel counts as drawn over black
            const QColor c(qRound(drawn.red() * a), qRound(drawn.green() * a), qRound(drawn.blue() * a));
            const int sum = c.red() + c.green() + c.blue();
            if (sum > bestSum) {
                bestSum = sum;
                best = c;
            }
        }
    return best;
}

QRect rectIn(const QWidget& widget, const QWidget& grabbed)
{
    return QRect(widget.mapTo(&grabbed, QPoint(0, 0)), widget.size());
}

QString screenshotFolder(const QString& suite)
{
    return QDir(QStringLiteral(QUELLIX_SCREENSHOTS_DIR)).filePath(suite);
}

WidgetGrab grabWidget(QWidget& widget, const QString& suite, const QString& name)
{
    WidgetGrab grab;
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized))
        widget.resize(widget.sizeHint().expandedTo(QSize(1, 1)));
    if (!widget.isVisible()) {
        QWidget* window = widget.window();
        if (!window->isVisible()) {
            window->setAttribute(Qt::WA_DontShowOnScreen);
            window->show();
        }
        widget.show();
    }
    widget.ensurePolished();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const QString folder = screenshotFolder(suite);
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "cannot make " << qPrintable(folder);
        return {};
    }
    grab.at1x = renderAt(widget, 1.0);
    grab.at2x = renderAt(widget, 2.0);
    grab.path1x = QDir(folder).filePath(name + QStringLiteral("@1x.png"));
    grab.path2x = QDir(folder).filePath(name + QStringLiteral("@2x.png"));
    if (!grab.at1x.save(grab.path1x, "PNG") || !grab.at2x.save(grab.path2x, "PNG")) {
        ADD_FAILURE() << "cannot write " << qPrintable(grab.path1x) << " or its @2x";
        return {};
    }
    return grab;
}

} // namespace QVTest
