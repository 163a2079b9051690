/*
 * Sizes and places windows within the free area of their screen. fitWindow gives a window its size
 * and centres it, keepInside pulls back one that sticks out, and cascade steps a window away from
 * visible ones at nearly the same place. All three ask availableArea first, and an empty area
 * switches their limits off.
 */
#include "controls/widgets/ScreenFit.h"

#include <algorithm>
#include <cstdlib>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// How far each cascaded window moves from the one before, in points: clear of the earlier window's title bar.
constexpr int kCascadeStep = 32;
} // namespace

QRect ScreenFit::availableArea(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void ScreenFit::fitWindow(QWidget& window, const QSize& preferred, const QSize& minimum)
{
    const QRect area = availableArea(window);
    if (area.isEmpty()) {
        window.setMinimumSize(minimum);
        window.resize(preferred);
        return;
    }
    window.setMinimumSize(minimum.boundedTo(area.size()));
    window.resize(preferred.boundedTo(area.size()));
    QRect frame(QPoint(), window.size());
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

void ScreenFit::keepInside(QWidget& window)
{
    const QRect area = availableArea(window);
    if (area.isEmpty()) return;
    // The minimum comes down first, since Qt does not let a window shrink below it.
    window.setMinimumSize(window.minimumSize().boundedTo(area.size()));
    if (window.width() > area.width() || window.height() > area.height())
        window.resize(window.size().boundedTo(area.size()));
    const QRect frame = window.frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1: in an area from 0 to 1919, a frame 500
    // wide at 1700 moves to 1420. The inner max keeps the upper bound from falling below the lower
    // one, so a frame wider than the area starts at its left edge.
    const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.x() || y != frame.y()) window.move(window.pos() + QPoint(x - frame.x(), y - frame.y()));
}

void ScreenFit::cascade(QWidget& window, const QList<const QWidget*>& others)
{
    const QRect area = availableArea(window);
    const auto taken = [&](const QPoint& place) {
        for (const QWidget* other : others) {
            if (other == &window || !other->isVisible()) continue;
            const QPoint d = other->pos() - place;
            // Closer than 16 points on both axes counts as the same place; a window a full step of
            // 32 away does not.
            if (std::abs(d.x()) < kCascadeStep / 2 && std::abs(d.y()) < kCascadeStep / 2) return true;
        }
        return false;
    };
    QPoint place = window.pos();
    // Bounded: at most one step per other window, plus the wrap.
    for (qsizetype step = 0; step <= others.size() && taken(place); ++step) {
        place += QPoint(kCascadeStep, kCascadeStep);
        // A place where the window would pass the right or bottom edge is replaced by the area's
        // top left corner, which the loop then tests like any other.
        if (!area.isEmpty() && (place.x() + window.width() > area.right() + 1 ||
                                place.y() + window.height() > area.bottom() + 1))
            place = area.topLeft();
    }
    window.move(place);
}
