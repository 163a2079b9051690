/*
 * Starts an effect clip at progress 0 and hands its current progress to the node.
 */
#include "filters/QVVideoEffectFilters.h"

#include "filters/detail/EffectClipKeys.h"

void QVVideoEffectFilter::setup()
{
    QVEffectFilterKind::setup();
    setAspectRatio(0);
}

QVFilterNodeValues QVVideoEffectFilter::nodeValues() const
{
    return {{effect_keys::kAspectRatio, aspectRatio()}};
}
