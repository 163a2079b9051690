#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QVector>

class QVAudioRenderParameter;

// The engine's effect vocabulary: the names under which filter effects, transitions, mosaic styles, clip
// animations and equaliser presets are offered, and the numbers the models and filters know them by. Every
// answer comes from fixed tables; names compare exactly (case-sensitive) and an unknown or empty name gives 0.
// One shared instance without state: any thread.
class QVEffectManager {
public:
    enum EffectGroup : qint32 {
        kGroupFilter = 1,
        kGroupTransition = 2,
        kGroupMosaic = 3,
        kGroupAnimation = 5,
        kGroupEqualizer = 6,
    };

    static QVEffectManager& defaultManager();

    // The names of a group, in their offered order: 1 filters (37), 2 transitions (58), 3 mosaic styles (4),
    // 5 clip animations (26), 6 equaliser presets (12); any other group, an empty list.
    QStringList supportedEffectWithType(qint32 group) const;
    // "Wipe Down", "Wipe Right", "Vertical Open", "Shaking", "Closing".
    QStringList supportedVideoAnimationTypesWithName() const;
    // YES for the video-effect filter types 47 to 51.
    bool isSupportVideioAnimationWithType(qint32 filterType) const;
    // The filter type of a filter name (logs the name first); 0 for a name without one.
    qint32 videoTypeFilterWithName(const QString& name) const;
    // The name of a filter type; "None" for a type without one.
    QString filterNameFromFilterType(qint32 filterType) const;
    qint32 transitionTypeWithName(const QString& name) const;
    // "Pixel" 0, "Round" 1, "Hexagon" 2, "Grainy" 4.
    qint32 mosaicTypeWithName(const QString& name) const;
    // Entrance/exit, cycle and scroll-direction animation numbers.
    qint64 basicTypeWithName(const QString& name) const;
    qint64 cycleTypeWithName(const QString& name) const;
    qint64 directionTypeWithName(const QString& name) const;
    // The equaliser preset number of a preset name.
    qint32 effectTypeWithName(const QString& name) const;
    // New sound settings carrying the preset number and its ten band gains (all 0 outside 1 to 11).
    std::shared_ptr<QVAudioRenderParameter> paramsWithEffectType(qint32 preset) const;
    // The filter types that take an intensity: 1 to 8, 10, 46, 11 to 20.
    QVector<qint32> supportIntensityArray() const;

private:
    QVEffectManager() = default;
};
