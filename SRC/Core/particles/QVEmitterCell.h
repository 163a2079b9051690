#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QString>

// One kind of particle of an emitter layer (QVEmitterLayer): its picture, birth rate, lifetime, motion,
// scale, spin and colour, each with its random range, and the cells its particles emit in turn. Units:
// angles in radians, rates in particles per second, times in seconds, velocities in points per second,
// accelerations in points per second squared, scales as factors of the picture's pixel size, colours
// and their ranges and speeds per channel on the 0 to 1 scale. A value's particles take value +- range,
// uniformly. Cells are shared by the layers and cells that hold them; plain fields, set before the layer
// runs, on the thread that owns the layer.
class QVEmitterCell {
public:
    static std::shared_ptr<QVEmitterCell> emitterCell() { return std::make_shared<QVEmitterCell>(); }

    QString name;
    QImage contents; // null: the particles are invisible
    float birthRate = 0;
    float lifetime = 0;
    float lifetimeRange = 0;
    double velocity = 0;
    double velocityRange = 0;
    double xAcceleration = 0;
    double yAcceleration = 0;
    double emissionLongitude = 0;
    double emissionRange = 0;
    double spin = 0;
    double spinRange = 0;
    double scale = 1;
    double scaleRange = 0;
    double scaleSpeed = 0;
    // The cell's clock runs this many times faster than its layer's (births, motion and ageing).
    float speed = 1;
    // (red, green, blue, alpha)
    float color[4] = {1, 1, 1, 1};
    float redRange = 0, greenRange = 0, blueRange = 0, alphaRange = 0;
    float redSpeed = 0, greenSpeed = 0, blueSpeed = 0, alphaSpeed = 0;
    std::vector<std::shared_ptr<QVEmitterCell>> emitterCells;
};
