#pragma once

// The two implementations of AudioOutput, for its factory only.

#include <memory>

#include "Platform/audio/AudioOutput.h"

namespace audio_detail {

// Null when SDL cannot open a sound device.
std::unique_ptr<AudioOutput> makeSDLOutput(const AudioOutputFormat& format,
                                           std::weak_ptr<AudioOutputDataSource> source);
std::unique_ptr<AudioOutput> makeNullOutput(const AudioOutputFormat& format,
                                            std::weak_ptr<AudioOutputDataSource> source);

} // namespace audio_detail
