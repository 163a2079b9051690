/*
 * Defines the single lcAudio category object that the header only declares.
 */
#include "Core/audio/AudioLogging.h"

Q_LOGGING_CATEGORY(lcAudio, "quellix.audio")
