#pragma once

#include <memory>

#include "Platform/audio/QVAudioOutput.h"

class QVAudioProjectRender;

// Feeds an audio output from a project render: each pull is a position read of the render (float, or 16-bit
// in the output's 16-bit mode). Holds the render; called on the output's mix thread (the render's own lock
// orders it with the main thread's updates and seeks).
class QVAudioProjectRenderSource final : public QVAudioOutputDataSource {
public:
    explicit QVAudioProjectRenderSource(std::shared_ptr<QVAudioProjectRender> render) : render_(std::move(render)) {}
    long fillFloatAudioData(float* data, long frames, int channels) override;
    long fillAudioData(int16_t* data, long frames, int channels) override;

private:
    const std::shared_ptr<QVAudioProjectRender> render_;
};
