/*
 * Hands each pull to the project render with rate 0, the render's own, and without a render
 * reports 0 frames and leaves the buffer untouched.
 */
#include "Core/audio/QVAudioProjectRenderSource.h"

#include "Core/audio/QVAudioProjectRender.h"

long QVAudioProjectRenderSource::fillFloatAudioData(float* data, long frames, int channels)
{
    return render_ ? static_cast<long>(render_->readFloatSamples(data, frames, channels, 0)) : 0;
}

long QVAudioProjectRenderSource::fillAudioData(int16_t* data, long frames, int channels)
{
    return render_ ? static_cast<long>(render_->readShortSamples(data, frames, channels, 0)) : 0;
}
