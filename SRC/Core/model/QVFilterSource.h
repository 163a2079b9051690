#pragma once

#include <functional>
#include <memory>

#include <QVariantMap>

#include "model/QVSource.h"

class QVMetalImageOutput;

// An effect clip on a track, or one filter of a clip's picture settings: the data side of the filters
// subsystem, which registers its classes by filter type and gives them their GPU behaviour (the node
// operations below are defined there, in filters/QVFilterSourceNodes.cpp). Shared like every source; changed
// on the main thread, read from any thread; its node is built and refreshed on the chain builder's render
// queue.
class QVFilterSource : public QVSource {
public:
    using Maker = std::function<std::shared_ptr<QVFilterSource>()>;
    // Registers the class that serves a filter type (23 radial blur, 24 linear blur, 25 mask, 28 mosaic, ...);
    // `make` returns the class's init. Thread-safe.
    static void registerFilterClass(qint32 filterType, Maker make);
    static void unregisterFilterClass(qint32 filterType);

    static std::shared_ptr<QVFilterSource> create() { return QVSource::create<QVFilterSource>(); }
    // A filter of the class that serves the dictionary's "filterType" (the plain class for other types), with
    // the type, start, duration (single precision), track, intensity, aspect and hidden flag of the dictionary
    // (a missing key reads 0, so no "intensity" gives 0) and sub-type 8 for type 28. Never none: a value that
    // is not a dictionary reads as an empty one.
    static std::shared_ptr<QVFilterSource> filterWithParameter(const QVariant& dictionary);
    // A filter of the class that serves the type, with that type.
    static std::shared_ptr<QVFilterSource> filterWithType(qint32 filterType);

    // `copy` as a filter (every filter class replaces makeInstance, so the copy keeps the class).
    std::shared_ptr<QVFilterSource> copyFilter() const
    {
        return std::dynamic_pointer_cast<QVFilterSource>(copy());
    }
    // A number that no other filter made in this run has, never reused once the filter is gone. A copy gets a
    // number of its own; snapshotCopy() keeps the original's, so that the chain builder knows one filter by one
    // number across project snapshots.
    quint64 filterIdentity() const { return filterIdentity_.get(); }
    // copyFilter() that answers this filter's identity: the private copy a project snapshot holds.
    std::shared_ptr<QVFilterSource> snapshotCopy() const;

    // "filterType", "startTime", "duration", "trackIndex", "intensity", "aspectRatio", "filterHidden" and the
    // subclass's own keys.
    virtual QVariantMap filterParameter() const;
    QVariantMap dictionaryOfParameter() override { return filterParameter(); }

    // The node of this filter for the current frame: the node built for an earlier frame (`reuseFilter`) when
    // the filter type's rule takes it, refreshed; else this filter's own fetchFilterObject. None for none.
    static std::shared_ptr<QVMetalImageOutput> filterForFilterSource(const std::shared_ptr<QVFilterSource>& source,
                                                                     const std::shared_ptr<QVMetalImageOutput>& reuseFilter);
    // Builds or refreshes this filter's node by its filter type; none for a type without a node (the last
    // node then comes back unchanged). The kinds of the filters subsystem replace it.
    virtual std::shared_ptr<QVMetalImageOutput> fetchFilterObject();
    // The node fetchFilterObject built last; a copy starts without one.
    std::shared_ptr<QVMetalImageOutput> filterObj() const { return filterObj_.get(); }

    // Parameter descriptions ("parameter", "minValue", "maxValue", "currentValue"); the kinds describe their
    // own. A base filter with descriptions builds a new node on every fetch.
    virtual QVariantList customParameters() const { return customParameters_.get(); }
    void setCustomParameters(const QVariantList& v) { customParameters_.set(v); }
    // One parameter description: {"parameter": name, "minValue", "maxValue", "currentValue"}.
    static QVariantMap parameterDescription(const char* name, double minValue, double maxValue, double currentValue)
    {
        return {{QStringLiteral("parameter"), QString::fromLatin1(name)},
                {QStringLiteral("minValue"), minValue},
                {QStringLiteral("maxValue"), maxValue},
                {QStringLiteral("currentValue"), currentValue}};
    }
    // The video effects' progress setter; the base stores nothing.
    virtual void updateVideoEffectAspectRatio(float) {}
    // Stored only (seconds).
    float effectDuration() const { return effectDuration_.get(); }
    void setEffectDuration(float v) { effectDuration_.set(v); }

    qint32 sourceType() const override { return kSourceTypeFilter; }
    qint32 filterType() const { return filterType_.get(); }
    void setFilterType(qint32 v) { filterType_.set(v); }
    float intensity() const { return intensity_.get(); }
    void setIntensity(float v) { intensity_.set(v); }
    float aspectRatio() const { return aspectRatio_.get(); }
    void setAspectRatio(float v) { aspectRatio_.set(v); }
    bool filterHidden() const { return filterHidden_.get(); }
    void setFilterHidden(bool v) { filterHidden_.set(v); }

protected:
    void setup() override;
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    // A filter's copy carries its timing, track, type, intensity, aspect and hidden flag (not the base
    // clip's records); subclasses add their fields.
    void copyFieldsTo(QVSource& copy) const override;
    // Reads the subclass's own keys of a filter dictionary.
    virtual void readFilterParameter(const QVariantMap&) {}
    void setFilterObj(std::shared_ptr<QVMetalImageOutput> v) { filterObj_.set(std::move(v)); }

private:
    QVGuarded<qint32> filterType_;
    QVGuarded<float> intensity_;
    QVGuarded<float> aspectRatio_;
    QVGuarded<bool> filterHidden_;
    QVGuarded<float> effectDuration_;
    QVGuarded<QVariantList> customParameters_;
    QVGuarded<std::shared_ptr<QVMetalImageOutput>> filterObj_;
    QVGuarded<quint64> filterIdentity_{nextFilterIdentity()};

    static quint64 nextFilterIdentity();
};
