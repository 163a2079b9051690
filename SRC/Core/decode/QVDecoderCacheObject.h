#pragma once

#include <memory>

#include <QString>

class QVAudioSourceDecoder;

// One entry of the audio decoder pool: an idle decoder filed under a file path and an output rate.
// Owned by QVAudioSourceDecoderCache; plain value holder.
class QVDecoderCacheObject {
public:
    // None when the decoder or the path is missing or the rate is 0.
    static std::shared_ptr<QVDecoderCacheObject> objectWithDecoder(std::shared_ptr<QVAudioSourceDecoder> decoder,
                                                                   int sampleRate, const QString& path);

    const std::shared_ptr<QVAudioSourceDecoder>& decoder() const { return decoder_; }
    int sampleRate() const { return sampleRate_; }
    const QString& path() const { return path_; }

private:
    std::shared_ptr<QVAudioSourceDecoder> decoder_;
    int sampleRate_ = 0;
    QString path_;
};
