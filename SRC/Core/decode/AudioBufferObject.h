#pragma once

#include <memory>

class SampleBuffer;

// One block of sound on its way to the encoder, held with a reference of its own. Shared (std::shared_ptr);
// no locks: filled on one thread, then handed over.
class AudioBufferObject {
public:
    static std::shared_ptr<AudioBufferObject> objectForSampleBuffer(std::shared_ptr<SampleBuffer> buffer);

    const std::shared_ptr<SampleBuffer>& sampleBuffer() const { return sampleBuffer_; }
    // Nothing for the buffer already held; otherwise drops the old one and holds the new one.
    void setSampleBuffer(std::shared_ptr<SampleBuffer> buffer);
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }

private:
    std::shared_ptr<SampleBuffer> sampleBuffer_;
    double duration_ = 0;
};
