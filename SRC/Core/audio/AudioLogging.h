#pragma once

#include <QLoggingCategory>

// Logging category of the engine's audio ("quellix.audio").
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
