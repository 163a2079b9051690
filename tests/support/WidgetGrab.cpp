#include "WidgetGrab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace QVTest {

namespace {

// Every graphics effect of a widget tree, switched off for the life of the scope.
class EffectsOff {
public:
    explicit EffectsOff(QWidget& root)
    {
        QList<QWidget*> tree = root.findChildren<QWidget*>();
        tree.prepend(&root);
        for (QWidget* w : tree)
            if (QGraphicsEffect* e = w->graphicsEffect(); e && e->isEnabled()) {
                e->setEnabled(false);
                off_.append(e);
            }
    }
    ~EffectsOff()
    {
        for (const QPointer<QGraphicsEffect>& e : off_)
            if (e) e->setEnabled(true);
    }
    // Whether the effect was on before the scope switched it off.
    bool wasOn(const QGraphicsEffect* e) const { return off_.contains(const_cast<QGraphicsEffect*>(e)); }

private:
    QList<QPointer<QGraphicsEffect>> off_;
};

// Qt's own recursive render draws a child that has a graphics effect (the rows' fade) through the effect at
// twice its offset from the grabbed widget, so each widget is painted here on its own, children in stacking
// order and clipped to their parents, with the effects switched off for the grab: an opacity effect's
// subtree is painted into a layer drawn at that opacity; other effects (the lyric's text shadow) are left out.
class TreePainter {
public:
    TreePainter(qreal ratio, const EffectsOff& effects) : ratio_(ratio), effects_(effects) {}

    // Paints `w` with its top left at `at` in `target`, within `clip` (target coordinates).
    void paint(QPaintDevice& target, QWidget& w, const QPoint& at, const QRect& clip, bool root) const
    {
        const QRect box = QRect(at, w.size()) & clip;
        if (box.isEmpty()) return;
        const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(w.graphicsEffect());
        const double opacity = fade && effects_.wasOn(fade) ? fade->opacity() : 1.0;
        if (opacity <= 0) return;
        if (opacity < 1) {
            QPixmap layer(box.size() * ratio_);
            layer.setDevicePixelRatio(ratio_);
            layer.fill(Qt::transparent);
            paintOpaque(layer, w, at - box.topLeft(), QRect(QPoint(), box.size()), root);
            QPainter painter(&target);
            painter.setOpacity(opacity);
            painter.drawPixmap(box.topLeft(), layer);
            return;
        }
        paintOpaque(target, w, at, box, root);
    }

private:
    void paintOpaque(QPaintDevice& target, QWidget& w, const QPoint& at, const QRect& box, bool root) const
    {
        // A window, or a widget that fills its own ground, brings its background; any other grabbed widget is
        // drawn over a transparent ground, so its own pixels can be compared.
        QWidget::RenderFlags flags;
        if (root && (w.isWindow() || w.autoFillBackground())) flags |= QWidget::DrawWindowBackground;
        const QRect own = box.translated(-at); // in w's coordinates
        // render() puts the top left of the region's bounding box at the offset it is given.
        w.render(&target, at + own.topLeft(), QRegion(own), flags);
        for (QObject* object : w.children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || child->isHidden()) continue;
            paint(target, *child, at + child->pos(), box, false);
        }
    }

    qreal ratio_;
    const EffectsOff& effects_;
};

QImage renderAt(QWidget& widget, qreal ratio)
{
    QPixmap pixmap(widget.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        const EffectsOff effects(widget);
        TreePainter(ratio, effects).paint(pixmap, widget, QPoint(), QRect(QPoint(), widget.size()), true);
    }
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
