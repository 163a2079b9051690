#pragma once

#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "particles/QVEmitterCell.h"

class QPainter;

// Emitter shapes, modes and render modes (the texts stored in emitterShape, emitterMode, renderMode).
inline constexpr const char* kQVEmitterLayerPoint = "point";
inline constexpr const char* kQVEmitterLayerLine = "line";
inline constexpr const char* kQVEmitterLayerRectangle = "rectangle";
inline constexpr const char* kQVEmitterLayerCircle = "circle";
inline constexpr const char* kQVEmitterLayerPoints = "points";
inline constexpr const char* kQVEmitterLayerOutline = "outline";
inline constexpr const char* kQVEmitterLayerSurface = "surface";
inline constexpr const char* kQVEmitterLayerVolume = "volume";
inline constexpr const char* kQVEmitterLayerUnordered = "unordered";
inline constexpr const char* kQVEmitterLayerAdditive = "additive";

// A particle emitter: where particles are born (a point, line, rectangle or circle at emitterPosition, of
// emitterSize, from its outline, surface or corner points), the cells that say what is born, and our own
// simulation and drawing of the particles (particles born of particles take the colour of their cell times
// their parent's). Coordinates are the layer's own: origin at the bottom left, y growing upwards; `frame`
// places the layer in its view.
//
// Time: the layer's local time is (parent time - beginTime) x speed + timeOffset. advanceToParentTime()
// runs the particles forward to the local time of a parent time (a paused layer, speed 0, stands still);
// the first call only sets the starting time. The simulation steps at most kMaxStep seconds and simulates
// at most kMaxCatchUp seconds in one call; at most kMaxParticles particles live at once. Random values come
// from a generator of fixed seed, so a run is repeatable.
//
// Shared by its view; belongs to the thread that owns the view (the main thread on screen, the export's
// queue in an export).
class QVEmitterLayer {
public:
    static constexpr double kMaxStep = 1.0 / 50;
    static constexpr double kMaxCatchUp = 20.0;
    static constexpr size_t kMaxParticles = 20000;

    static std::shared_ptr<QVEmitterLayer> layer() { return std::make_shared<QVEmitterLayer>(); }
    QVEmitterLayer();
    ~QVEmitterLayer();

    // ---- properties (plain fields) ----
    QRectF frame;
    QPointF emitterPosition;
    QSizeF emitterSize;
    QString emitterShape = QString::fromLatin1(kQVEmitterLayerPoint);
    QString emitterMode = QString::fromLatin1(kQVEmitterLayerVolume);
    QString renderMode = QString::fromLatin1(kQVEmitterLayerUnordered);
    std::vector<std::shared_ptr<QVEmitterCell>> emitterCells;
    // A shadow of opacity 1, radius 0 and offset (0, 0) lies exactly under the particles it follows.
    float shadowOpacity = 0;
    double shadowRadius = 3;
    QSizeF shadowOffset{0, -3};
    QColor shadowColor{Qt::black};
    float speed = 1;
    double timeOffset = 0;
    double beginTime = 0;

    double convertTime(double parentTime) const { return (parentTime - beginTime) * speed + timeOffset; }
    // Marks the layer for redrawing; displayIfNeeded() clears the mark (the next drawing shows the change).
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeeded() { needsDisplay_ = false; }

    // ---- simulation and drawing ----
    void advanceToParentTime(double parentTime);
    // Draws the living particles with `painter` set up in the layer's coordinates (y up).
    void render(QPainter& painter);
    size_t particleCount() const;
    double localTime() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    bool needsDisplay_ = false;
};
