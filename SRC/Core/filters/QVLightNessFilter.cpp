/*
 * Builds the node's values: the reset first, then the current lightness.
 */
#include "filters/QVLightNessFilter.h"

#include "filters/detail/EffectClipKeys.h"

QVFilterNodeValues QVLightNessFilter::nodeValues() const
{
    using namespace effect_keys;
    return {{kReset, QVariant()}, {kAdjustBrightness, lightness()}};
}
