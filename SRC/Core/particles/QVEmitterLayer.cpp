/*
 * Simulates and draws the particles of an emitter layer. advanceToParentTime converts the parent's
 * time to the layer's clock and cuts the elapsed span into short steps; a step moves and ages the
 * living particles, removes the expired ones, then adds the children and the layer's own births.
 * render draws the resulting state without changing it, apart from filling the cache of tinted
 * pictures. Births are fractional and carried between steps in accumulators, so slow rates work
 * with short steps.
 */
#include "particles/QVEmitterLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include <QPainter>
#include <QTransform>

#include "foundation/MathConstants.h"

namespace {

// Tinted pictures are kept per cell for colours quantised to this many levels per channel.
constexpr int kTintLevels = 16;
// At most this many tinted pictures per cell (about 4096 colours exist; particles rarely use many).
constexpr size_t kMaxTintedPerCell = 512;

struct Particle {
    std::shared_ptr<QVEmitterCell> cell;
    double x = 0, y = 0, vx = 0, vy = 0;
    double age = 0, life = 0;
    double scale = 1, angle = 0, spin = 0;
    float color[4] = {1, 1, 1, 1};
    std::vector<double> births; // birth accumulators of the cell's own cells
};

} // namespace

struct QVEmitterLayer::Impl {
    // The fixed seed makes a run repeatable for the same cells and the same sequence of steps.
    std::mt19937 random{0x51ce5eed};
    std::vector<Particle> particles;
    // Keyed by the cells themselves (held here, so an address is never reused while it is a key).
    std::map<std::shared_ptr<QVEmitterCell>, double> births; // the layer's birth accumulators per cell
    std::map<std::shared_ptr<QVEmitterCell>, std::unordered_map<uint32_t, QImage>> tinted;
    // NaN marks a clock that has not started; the first advance replaces it.
    double local = std::nan("");

    // Uniform in [-1, 1].
    double unit() { return std::uniform_real_distribution<double>(-1.0, 1.0)(random); }
    // A zero range draws no random number, so giving a value a range shifts the later draws of the
    // sequence.
    double varied(double value, double range) { return range == 0 ? value : value + unit() * range; }

    QPointF birthPlace(const QVEmitterLayer& layer)
    {
        const QPointF c = layer.emitterPosition;
        const double w = layer.emitterSize.width(), h = layer.emitterSize.height();
        const QString& shape = layer.emitterShape;
        const QString& mode = layer.emitterMode;
        const bool outline = mode == QLatin1String(kQVEmitterLayerOutline);
        const bool points = mode == QLatin1String(kQVEmitterLayerPoints);
        if (shape == QLatin1String(kQVEmitterLayerLine)) {
            if (points) return QPointF(c.x() + (unit() < 0 ? -w : w) / 2, c.y());
            return QPointF(c.x() + unit() * w / 2, c.y());
        }
        if (shape == QLatin1String(kQVEmitterLayerRectangle)) {
            if (points) return QPointF(c.x() + (unit() < 0 ? -w : w) / 2, c.y() + (unit() < 0 ? -h : h) / 2);
            if (outline) {
                // A distance along the perimeter picks the point, so longer sides get
                // proportionally more births. With w 4 and h 2 the perimeter is 12, and a distance
                // of 5 lies 1 along the second side, at x + 2 and y + 0 from the centre.
                const double along = (unit() + 1) / 2 * 2 * (w + h);
                if (along < w) return QPointF(c.x() - w / 2 + along, c.y() - h / 2);
                if (along < w + h) return QPointF(c.x() + w / 2, c.y() - h / 2 + (along - w));
                if (along < 2 * w + h) return QPointF(c.x() + w / 2 - (along - w - h), c.y() + h / 2);
                return QPointF(c.x() - w / 2, c.y() + h / 2 - (along - 2 * w - h));
            }
            return QPointF(c.x() + unit() * w / 2, c.y() + unit() * h / 2);
        }
        if (shape == QLatin1String(kQVEmitterLayerCircle)) {
            const double a = unit() * kPi;
            // The square root spreads births evenly over the area: a draw of 0.25 gives radius
            // 0.5, which encloses a quarter of the disc. Without it they would crowd the centre.
            const double r = outline || points ? 1.0 : std::sqrt((unit() + 1) / 2);
            return QPointF(c.x() + std::cos(a) * r * w / 2, c.y() + std::sin(a) * r * h / 2);
        }
        return c;
    }

    // A particle of a cell; one born of another particle takes its colour times the parent's.
    void spawn(const std::shared_ptr<QVEmitterCell>& cell, QPointF at, const float* parentColor = nullptr)
    {
        if (particles.size() >= kMaxParticles) return;
        Particle p;
        p.cell = cell;
        p.x = at.x();
        p.y = at.y();
        // The emission range is the full width of the cone, so it is halved here, unlike the
        // ranges passed to varied, which apply in full to both sides.
        const double direction = cell->emissionLongitude + unit() * cell->emissionRange / 2;
        const double v = varied(cell->velocity, cell->velocityRange);
        p.vx = std::cos(direction) * v;
        p.vy = std::sin(direction) * v;
        p.life = std::max(0.0, varied(cell->lifetime, cell->lifetimeRange));
        p.scale = varied(cell->scale, cell->scaleRange);
        p.spin = varied(cell->spin, cell->spinRange);
        const float ranges[4] = {cell->redRange, cell->greenRange, cell->blueRange, cell->alphaRange};
        for (int i = 0; i < 4; ++i) {
            p.color[i] = std::clamp(float(varied(cell->color[i], ranges[i])), 0.0f, 1.0f);
            if (parentColor) p.color[i] *= parentColor[i];
        }
        p.births.assign(cell->emitterCells.size(), 0.0);
        // A lifetime range wider than the lifetime can give a negative life, which was clamped to
        // 0 above; such a particle is dropped here.
        if (p.life > 0) particles.push_back(std::move(p));
    }

    // Births of `cell` over `dt` seconds of its parent's clock into `accumulator`; calls born() per particle.
    template <class Born>
    static void emitBirths(const QVEmitterCell& cell, double dt, double& accumulator, Born&& born)
    {
        if (!(cell.birthRate > 0) || !(cell.speed > 0)) return;
        // A rate of 30 at speed 1 over 0.05 seconds adds 1.5: one birth now, with 0.5 carried to
        // the next step.
        accumulator += double(cell.birthRate) * double(cell.speed) * dt;
        // A bounded number per step: a huge rate cannot stall the step.
        for (int n = 0; accumulator >= 1 && n < int(kMaxParticles); ++n, accumulator -= 1) born();
        // Drops whole births left over when the loop hit its bound, so no backlog builds up.
        accumulator = std::fmod(accumulator, 1.0);
    }

    void step(const QVEmitterLayer& layer, double dt)
    {
        // Move, age and colour the living particles; they emit their own cells where they are.
        struct Child {
            std::shared_ptr<QVEmitterCell> cell;
            QPointF at;
            std::array<float, 4> color;
        };
        // Children wait in their own list because adding to particles inside the loop could
        // reallocate it and invalidate the references in use.
        std::vector<Child> children;
        for (Particle& p : particles) {
            const QVEmitterCell& c = *p.cell;
            const double t = dt * double(c.speed);
            p.age += t;
            // Velocity changes before position, so the path depends slightly on the step length;
            // advanceToParentTime therefore limits it.
            p.vx += c.xAcceleration * t;
            p.vy += c.yAcceleration * t;
            p.x += p.vx * t;
            p.y += p.vy * t;
            p.scale += c.scaleSpeed * t;
            p.angle += p.spin * t;
            const float speeds[4] = {c.redSpeed, c.greenSpeed, c.blueSpeed, c.alphaSpeed};
            for (int i = 0; i < 4; ++i) p.color[i] = std::clamp(p.color[i] + float(speeds[i] * t), 0.0f, 1.0f);
            // The time passed down is already scaled by the parent's speed, and emitBirths applies
            // the child's too: speeds 2 and 3 give six times the birth rate. A cell added to the
            // list after this particle's birth has no accumulator and is passed over.
            for (size_t k = 0; k < c.emitterCells.size() && k < p.births.size(); ++k)
                emitBirths(*c.emitterCells[k], t, p.births[k], [&] {
                    if (particles.size() + children.size() < kMaxParticles)
                        children.push_back({c.emitterCells[k], QPointF(p.x, p.y), {p.color[0], p.color[1], p.color[2], p.color[3]}});
                });
        }
        // Removal follows emission, so a particle still emits in the step in which it expires, and
        // its place is free for the births below.
        particles.erase(std::remove_if(particles.begin(), particles.end(), [](const Particle& p) { return p.age >= p.life; }),
                        particles.end());
        for (const Child& child : children) spawn(child.cell, child.at, child.color.data());
        for (const auto& cell : layer.emitterCells) {
            if (!cell) continue;
            emitBirths(*cell, dt, births[cell], [&] { spawn(cell, birthPlace(layer)); });
        }
    }

    // Returns the cell's picture multiplied by the colour, leaving alpha to the painter's opacity.
    // The reference may point into the cache, which a later call can clear, so it has to be used
    // before the next call.
    const QImage& tint(const std::shared_ptr<QVEmitterCell>& shared, const float color[4])
    {
        const QVEmitterCell& cell = *shared;
        auto level = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * (kTintLevels - 1))); };
        const uint32_t r = level(color[0]), g = level(color[1]), b = level(color[2]);
        const uint32_t white = kTintLevels - 1;
        if (r == white && g == white && b == white) return cell.contents;
        auto& cache = tinted[shared];
        // Levels run from 0 to 15, so each channel fits in four bits and different colours cannot
        // share a key.
        const uint32_t key = (r << 8) | (g << 4) | b;
        if (auto it = cache.find(key); it != cache.end()) return it->second;
        if (cache.size() >= kMaxTintedPerCell) cache.clear();
        QImage image = cell.contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A colour value of 0.5 becomes level 8 and factor 136, which turns a channel of 200 into
        // 106. Factors stay within 255, so the premultiplied channels never exceed their alpha.
        const uint32_t factor[3] = {r * 255 / white, g * 255 / white, b * 255 / white};
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                line[x] = qRgba(int(qRed(p) * factor[0] / 255), int(qGreen(p) * factor[1] / 255),
                                int(qBlue(p) * factor[2] / 255), qAlpha(p));
            }
        }
        return cache.emplace(key, std::move(image)).first->second;
    }
};

QVEmitterLayer::QVEmitterLayer() : d_(std::make_unique<Impl>()) {}

QVEmitterLayer::~QVEmitterLayer() = default;

void QVEmitterLayer::advanceToParentTime(double parentTime)
{
    const double target = convertTime(parentTime);
    // Storing a NaN would make the clock look unstarted again.
    if (!std::isfinite(target)) return;
    // The first call sets the clock without simulating, so the layer starts empty however late its
    // time is.
    if (std::isnan(d_->local)) {
        d_->local = target;
        return;
    }
    double remaining = target - d_->local;
    if (remaining <= 0) return; // a paused layer stands still; time never runs back
    // After a long gap at most kMaxCatchUp seconds are simulated; the clock still jumps to the
    // target below, so the rest is skipped, not owed.
    remaining = std::min(remaining, kMaxCatchUp);
    // The small threshold ends the loop when nothing but rounding residue is left.
    while (remaining > 1e-9) {
        const double dt = std::min(remaining, kMaxStep);
        d_->step(*this, dt);
        remaining -= dt;
    }
    d_->local = target;
}

void QVEmitterLayer::render(QPainter& painter)
{
    painter.save();
    if (renderMode == QLatin1String(kQVEmitterLayerAdditive)) painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QTransform base = painter.transform();
    for (const Particle& p : d_->particles) {
        const QVEmitterCell& cell = *p.cell;
        // Scale can fall to zero or below through scaleSpeed; such particles stay alive but are
        // not drawn.
        if (cell.contents.isNull() || p.color[3] <= 0 || !(p.scale > 0)) continue;
        const QImage& picture = d_->tint(p.cell, p.color);
        QTransform t;
        t.translate(p.x, p.y);
        t.rotate(p.angle * 180.0 / kPi);
        t.scale(p.scale, -p.scale); // pictures stay upright in the y-up space
        // setTransform replaces the painter's matrix, so the caller's transform is multiplied in
        // again for every particle. A point is scaled, rotated and moved to the particle before
        // that transform applies.
        painter.setTransform(t * base);
        painter.setOpacity(p.color[3]);
        // Centring the picture on the origin makes it spin and scale about the particle's
        // position.
        painter.drawImage(QPointF(-picture.width() / 2.0, -picture.height() / 2.0), picture);
    }
    painter.restore();
}

size_t QVEmitterLayer::particleCount() const
{
    return d_->particles.size();
}

double QVEmitterLayer::localTime() const
{
    // NaN until the first successful advance, so callers have to allow for it in comparisons.
    return d_->local;
}
