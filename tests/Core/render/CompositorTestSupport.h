#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include "render/QVRenderFrame.h"

class QVProject;
class QVSource;
class QVTransition;

namespace CompositorTest {

// A project of the given canvas with a colour background; tracks are added with addTrack.
std::shared_ptr<QVProject> project(QSizeF videoSize, const QColor& background);
// Appends a track of `type` holding the clips (their track index is set to the new track's).
void addTrack(QVProject& project, qint64 type, const QList<std::shared_ptr<QVSource>>& clips);
// Clips. Placement: `frame` on the canvas.
std::shared_ptr<QVSource> videoClip(const QString& path, double start, double duration, QRectF frame);
std::shared_ptr<QVSource> imageClip(const QString& path, double start, double duration, QRectF frame);
// A text clip whose whole rectangle is filled with `field` (and a blank text).
std::shared_ptr<QVSource> textClip(double start, double duration, QRectF frame, const QColor& field);
std::shared_ptr<QVTransition> transition(qint32 type, double duration, qint64 locationType = 0, bool hidden = false);
void setTransitions(QVSource& clip, std::shared_ptr<QVTransition> head, std::shared_ptr<QVTransition> tail);

// Collects what one request reported; the picture (also a stale one) is copied during the call.
struct Result {
    std::atomic<bool> done{false};
    QVRenderOutcome outcome = QVRenderOutcome::NoPicture; // written before `done`
    QImage image;
    QVMetalImageNode node;
    QByteArray yPlane;
    int calls = 0;
    std::mutex lock;
    QVRenderComplention complention();
    // Pumps the main queue until the request ended (bounded).
    bool wait();
};

// The colour at a point, and whether two colours are within `tolerance` per channel.
QColor at(const QImage& image, double fx, double fy);
bool near(const QColor& a, const QColor& b, int tolerance = 12);

} // namespace CompositorTest
