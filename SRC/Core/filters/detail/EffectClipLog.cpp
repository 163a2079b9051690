/*
 * Defines the one category object that the header's declaration refers to.
 */
#include "filters/detail/EffectClipLog.h"

Q_LOGGING_CATEGORY(lcEffectClips, "quellix.filters.effects")
