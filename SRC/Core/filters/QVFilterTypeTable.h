#pragma once

#include <QString>
#include <QVector>

// The filter-type table of the effect clips: which node class the base filter builds for a filter type, what
// it sets after building, and by which rule a node built for an earlier frame is taken again. Fixed tables;
// any thread.
class QVFilterTypeTable {
public:
    // What the base filter sets on a node it has just built.
    enum class Settings {
        kNone,
        kIntensity,            // the filter's intensity
        kLookupImageIntensity, // the type's lookup table, then the intensity
    };
    // When an offered node of an earlier frame is taken (it must be of the row's class, subclasses included).
    enum class Reuse {
        kAnyNode,         // any node, unchanged
        kSameClass,       // unchanged
        kIntensity,       // with the filter's intensity
        kKindValues,      // with the values of the filter's kind (blur, mask, lightness)
        kLookupPath,      // a lookup node of the same table file, with the intensity
        kKindValuesFetch, // never taken: the offered node gets the kind's values, then the filter's own node
        kFetch,           // never taken
    };

    // The class name of the node the base filter builds for the type; empty for a type without one (0, 40 to
    // 46, 52 and above, negative types).
    static QString nodeClassName(qint32 filterType);
    // The class name of the node a kind of the type keeps (types 23, 24, 25, 28, 39, 46 and 47 to 51), or of
    // the base's node; empty for none.
    static QString kindNodeClassName(qint32 filterType);
    static Settings settings(qint32 filterType);
    static Reuse reuse(qint32 filterType);
    // The name of the lookup table of types 11 to 20 ("Licorice" ... "Thames"; type 17's is "BlueVelvet");
    // empty for other types.
    static QString lookupName(qint32 filterType);
    // The node classes whose nodes take the filter's intensity when the base filter refreshes its node.
    static const QVector<QString>& intensityNodeClasses();
    // Every filter type (0 to 51) whose node class is not registered yet.
    static QVector<qint32> unwiredTypes();
};
