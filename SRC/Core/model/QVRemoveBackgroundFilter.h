/*
 * Keeps the settings for keying out a clip's background as a filter source that adds no image step
 * of its own. Each value sits in its own guarded field, and customParameters describes the five
 * numeric ones with their ranges. Copying rests on two overrides: makeInstance supplies an object
 * of this class and copyFieldsTo fills it. The setters clamp nothing, so a value outside a
 * described range is stored as given.
 */
#pragma once

#include <QColor>

#include "model/QVFilterSource.h"

// The keying settings of a clip's picture settings. They are not stored, and they build no node: the fetch
// gives the last node unchanged (none). A copy carries offset, tolerance, edges and alpha, not the colour.
class QVRemoveBackgroundFilter : public QVFilterSource {
public:
    std::shared_ptr<QVMetalImageOutput> fetchFilterObject() override { return filterObj(); }
    // "offset", "tolerance" (-1..1), "edgeThickNess", "edgeFeather", "alphaChannel" (0..1).
    QVariantList customParameters() const override
    {
        // The switch is given as 1 or 0 to fit the same numeric form as the others.
        return {parameterDescription("offset", -1, 1, offset()), parameterDescription("tolerance", -1, 1, tolerance()),
                parameterDescription("edgeThickNess", 0, 1, edgeThickNess()),
                parameterDescription("edgeFeather", 0, 1, edgeFeather()),
                parameterDescription("alphaChannel", 0, 1, alphaChannel() ? 1 : 0)};
    }

    static std::shared_ptr<QVRemoveBackgroundFilter> create() { return QVSource::create<QVRemoveBackgroundFilter>(); }

    QColor color() const { return color_.get(); }
    void setColor(const QColor& v) { color_.set(v); }
    float offset() const { return offset_.get(); }
    void setOffset(float v) { offset_.set(v); }
    float tolerance() const { return tolerance_.get(); }
    void setTolerance(float v) { tolerance_.set(v); }
    float edgeThickNess() const { return edgeThickNess_.get(); }
    void setEdgeThickNess(float v) { edgeThickNess_.set(v); }
    float edgeFeather() const { return edgeFeather_.get(); }
    void setEdgeFeather(float v) { edgeFeather_.set(v); }
    bool alphaChannel() const { return alphaChannel_.get(); }
    void setAlphaChannel(bool v) { alphaChannel_.set(v); }

protected:
    // Must return this class, since copyFieldsTo casts to it.
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    void copyFieldsTo(QVSource& copy) const override
    {
        QVFilterSource::copyFieldsTo(copy);
        // The cast is unchecked: `copy` has to be a QVRemoveBackgroundFilter. A new setting that
        // copies should carry needs a line here.
        auto& c = static_cast<QVRemoveBackgroundFilter&>(copy);
        c.setOffset(offset());
        c.setTolerance(tolerance());
        c.setEdgeThickNess(edgeThickNess());
        c.setEdgeFeather(edgeFeather());
        c.setAlphaChannel(alphaChannel());
    }

private:
    QVGuarded<QColor> color_;
    QVGuarded<float> offset_;
    QVGuarded<float> tolerance_;
    QVGuarded<float> edgeThickNess_;
    QVGuarded<float> edgeFeather_;
    QVGuarded<bool> alphaChannel_;
};
