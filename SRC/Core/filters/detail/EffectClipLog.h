#pragma once

#include <QLoggingCategory>

// The logging category of the effect clips and the effect name tables ("quellix.filters.effects").
Q_DECLARE_LOGGING_CATEGORY(lcEffectClips)
